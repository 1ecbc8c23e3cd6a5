/*
 * Checks that components can be inspected and driven through strings: type names, field paths such
 * as "offset.y" and method names. Two component classes, one derived from the other, are
 * registered at namespace scope by the macros, and the fixture puts a fresh Hero on a new object
 * for each test. Tests then write or call through the registry and look at the plain C++ members
 * to see what arrived. The last two tests also declare a type at run time, which a registry reset
 * must drop while the macro registrations stay.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneRuntime.h"

namespace engine::test {
namespace {

// Base of Hero, so that the tests can reach an inherited field and method through a derived
// object.
class Unit : public Behaviour {
public:
    int hp = 10;
    std::string lastHit;
    void Hit() { lastHit = "hit"; }
};

// Offers fields of different kinds and methods with different parameter types, so that each
// conversion has a target. The methods leave a trace in got, gotObject or reported, which the
// tests compare after a call by name.
class Hero : public Unit {
public:
    enum class Stance { Idle, Run, Jump };
    float speed = 1.5f;
    int count = 0;
    Stance stance = Stance::Idle;
    Vector3 offset{1, 2, 3};
    Color tint{0.5f, 0.5f, 0.5f, 1};
    Quaternion turn;
    std::string got;
    Object* gotObject = nullptr;

    void OnClickPlay() { got = "play"; }
    // Being const, this covers registration of a const member function; reported has to be mutable
    // for it to leave a trace.
    void Report(int v) const { reported = v; }
    mutable int reported = 0;
    void TakeInt(int v) { got = "int " + std::to_string(v); }
    void TakeFloat(float v) { got = "float " + std::to_string(v); }
    void TakeBool(bool v) { got = v ? "true" : "false"; }
    void TakeText(const std::string& v) { got = "text " + v; }
    // Stored as a plain Object*, so one member can hold either a game object or a transform.
    void TakeObject(GameObject* v) { gotObject = v; }
    void TakeTransform(Transform* v) { gotObject = v; }
};

// Has no macro registration on purpose: its type name falls back to "Component" until a test
// declares it.
class NotRegistered : public Component {};

} // namespace

// Registered in the opposite order of the chain on purpose: bases resolve when used.
ENGINE_COMPONENT(Hero) {
    // Only what is listed here can be reached by name; got, gotObject and reported are left out
    // and are read directly by the tests.
    type.Base<Unit>()
        .Field("speed", &Hero::speed)
        .Field("count", &Hero::count)
        .Field("stance", &Hero::stance)
        .Field("offset", &Hero::offset)
        .Field("tint", &Hero::tint)
        .Field("turn", &Hero::turn)
        .Method("OnClickPlay", &Hero::OnClickPlay)
        .Method("Report", &Hero::Report)
        .Method("TakeInt", &Hero::TakeInt)
        .Method("TakeFloat", &Hero::TakeFloat)
        .Method("TakeBool", &Hero::TakeBool)
        .Method("TakeText", &Hero::TakeText)
        .Method("TakeObject", &Hero::TakeObject)
        .Method("TakeTransform", &Hero::TakeTransform);
}
ENGINE_COMPONENT(Unit) { type.Base<Behaviour>().Field("hp", &Unit::hp).Method("Hit", &Unit::Hit); }
ENGINE_ENUM(Hero::Stance) { type.Value("Idle", Hero::Stance::Idle).Value("Run", Hero::Stance::Run).Value("Jump", Hero::Stance::Jump); }

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first because go and hero must belong to the new runtime state, not to
        // what an earlier test left.
        SceneRuntime::Reset();
        go = GameObject::Create("H");
        hero = go->AddComponent<Hero>();
    }
    void TearDown() override { SceneRuntime::Reset(); }
    GameObject* go = nullptr;
    Hero* hero = nullptr;
};

TEST_F(RegistryTest, TypeNamesComeFromTheRegistry) {
    EXPECT_STREQ(hero->TypeName(), "Hero");
    EXPECT_STREQ(go->transform()->TypeName(), "Transform");
    EXPECT_STREQ(Registry::TypeNameOf(go->AddComponent<NotRegistered>()), "Component");
    const TypeInfo* t = Registry::Find("Hero");
    ASSERT_NE(t, nullptr);
    // The base link must resolve even though Hero is registered above Unit.
    ASSERT_NE(t->base(), nullptr);
    EXPECT_EQ(t->base()->name(), "Unit");
    EXPECT_EQ(t->base()->base()->name(), "Behaviour");
}

// Values go in and come out as floats whatever the field's own type. A count set to 2.6 reads back
// as 3 because it is rounded to the nearest int, and a stance of 2 becomes Jump. The paths "hp"
// and "enabled" are not registered by Hero itself, so they show that lookup continues into the
// bases.
TEST_F(RegistryTest, FloatAccessByFieldPath) {
    struct Case {
        const char* path;
        float set;
        float readBack;
    } cases[] = {
        {"speed", 4.25f, 4.25f}, {"count", 2.6f, 3.0f}, {"stance", 2.0f, 2.0f}, {"offset.y", -1.0f, -1.0f},
        {"tint.a", 0.25f, 0.25f}, {"hp", 7.0f, 7.0f},  {"enabled", 0.0f, 0.0f}, {"turn.y", 90.0f, 90.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        ASSERT_TRUE(Registry::SetFloat(hero, k.path, k.set));
        // A start value that no case expects, so a getter that returns true without writing fails
        // the comparison.
        float v = -99;
        ASSERT_TRUE(Registry::GetFloat(hero, k.path, v));
        EXPECT_NEAR(v, k.readBack, 1e-4f);
    }
    EXPECT_EQ(hero->count, 3);
    EXPECT_EQ(hero->stance, Hero::Stance::Jump);
    EXPECT_EQ(hero->offset, Vector3(1, -1, 3));
    EXPECT_EQ(hero->hp, 7);
    EXPECT_FALSE(hero->enabled());
    float v;
    // Refused paths: an unknown name, a part of a plain float, parts that a vector or colour
    // lacks, a dot with nothing after it, and an empty path.
    for (const char* bad : {"nope", "speed.x", "offset.w", "offset.", "tint.q", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Registry::GetFloat(hero, bad, v));
        EXPECT_FALSE(Registry::SetFloat(hero, bad, 1));
    }
    // Neither value can be held by an int, so the write is refused and count keeps the 3 from the
    // table above.
    EXPECT_FALSE(Registry::SetFloat(hero, "count", 1e30f)) << "out of an int's range";
    EXPECT_FALSE(Registry::SetFloat(hero, "count", std::nanf("")));
    EXPECT_EQ(hero->count, 3);
    // Binding looks the path up once; the bound field then writes straight to this hero without
    // the string.
    BoundField bound = Registry::BindField(hero, "offset.z");
    ASSERT_TRUE(bound);
    bound.SetFloat(8);
    EXPECT_EQ(hero->offset.z, 8.0f);
}

TEST_F(RegistryTest, InvokeConvertsTheArgument) {
    GameObject* other = GameObject::Create("O");
    // Numbers convert between each other (2.6 becomes int 3, 2 becomes float 2), a missing
    // argument becomes 0, and an argument to a method without parameters is ignored. Text and
    // numbers do not convert into each other, so those calls fail.
    struct Case {
        const char* method;
        MethodArg arg;
        bool ok;
        std::string got;
    } cases[] = {
        {"OnClickPlay", {}, true, "play"},
        {"OnClickPlay", 3, true, "play"},
        {"TakeInt", 2.6f, true, "int 3"},
        {"TakeInt", {}, true, "int 0"},
        {"TakeFloat", 2, true, "float 2.000000"},
        {"TakeBool", true, true, "true"},
        {"TakeText", std::string("hi"), true, "text hi"},
        {"TakeText", 5, false, ""},
        {"TakeInt", std::string("5"), false, ""},
        {"Missing", {}, false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.method);
        // Cleared for each case, so a refused call must leave it empty rather than show the
        // previous case's text.
        hero->got.clear();
        EXPECT_EQ(Registry::Invoke(hero, k.method, k.arg), k.ok);
        EXPECT_EQ(hero->got, k.got);
    }
    EXPECT_TRUE(Registry::Invoke(hero, "Report", 4));
    EXPECT_EQ(hero->reported, 4);
    EXPECT_TRUE(Registry::Invoke(hero, "Hit"));
    EXPECT_EQ(hero->lastHit, "hit");
    // Object arguments are matched across the pair: a transform given to a GameObject parameter
    // arrives as its game object, and a game object given to a Transform parameter arrives as its
    // transform.
    EXPECT_TRUE(Registry::Invoke(hero, "TakeObject", static_cast<Object*>(other->transform())));
    EXPECT_EQ(hero->gotObject, other);
    EXPECT_TRUE(Registry::Invoke(hero, "TakeTransform", static_cast<Object*>(other)));
    EXPECT_EQ(hero->gotObject, other->transform());
    EXPECT_TRUE(Registry::HasMethod(hero, "Hit"));
    EXPECT_FALSE(Registry::HasMethod(hero, "Missing"));
}

TEST_F(RegistryTest, CreateByNameAndResetKeepsStaticRegistrations) {
    ASSERT_NE(go->AddComponentByName("Unit"), nullptr);
    EXPECT_NE(go->GetComponent<Unit>(), nullptr);
    {
        std::vector<std::string> lines;
        // The sink holds a reference to lines, so it has to be removed before this block ends and
        // lines is destroyed.
        Log::SetSink([&](LogLevel, std::string_view m) { lines.emplace_back(m); });
        EXPECT_EQ(go->AddComponentByName("Nope"), nullptr);
        Log::SetSink(nullptr);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("Nope"), std::string::npos);
    }
    // Declared at run time rather than by a macro, which is why the reset below forgets "Extra"
    // but keeps "Hero".
    TypeBuilder<NotRegistered>(Registry::DeclareComponent<NotRegistered>("Extra"));
    EXPECT_NE(Registry::Find("Extra"), nullptr);
    Registry::Reset();
    EXPECT_EQ(Registry::Find("Extra"), nullptr);
    EXPECT_NE(Registry::Find("Hero"), nullptr);
    EXPECT_NE(Registry::Find("Transform"), nullptr);
    // The hero was created before the reset, yet access by name must still work on it.
    EXPECT_TRUE(Registry::SetFloat(hero, "hp", 3));
    EXPECT_EQ(hero->hp, 3);
}

// The type of an object follows the declarations in force, however often it was asked before.
TEST_F(RegistryTest, TypeOfFollowsDeclarationsAndResets) {
    Component* extra = go->AddComponent<NotRegistered>();
    // Asked before the declaration on purpose: if this null answer were remembered, the check
    // after declaring "Extra" would fail.
    EXPECT_EQ(Registry::TypeOf(extra), nullptr);
    EXPECT_EQ(Registry::TypeOf(hero), Registry::Find("Hero"));
    TypeBuilder<NotRegistered>(Registry::DeclareComponent<NotRegistered>("Extra"));
    EXPECT_EQ(Registry::TypeOf(extra), Registry::Find("Extra"));
    ASSERT_NE(Registry::TypeOf(extra), nullptr);
    Registry::Reset();
    EXPECT_EQ(Registry::TypeOf(extra), nullptr);
    // Looked up again after the reset, so the comparison does not depend on a pointer obtained
    // before it.
    const TypeInfo* hero2 = Registry::Find("Hero");
    ASSERT_NE(hero2, nullptr);
    EXPECT_EQ(Registry::TypeOf(hero), hero2);
    EXPECT_EQ(Registry::TypeOf(hero)->name(), "Hero");
}

} // namespace
} // namespace engine::test
