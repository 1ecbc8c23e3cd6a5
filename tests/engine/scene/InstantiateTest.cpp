/*
 * Exercises Object::Instantiate with a loaded prefab, a parsed one and a live object as its
 * source. LoaderProbe holds references, plain values and a runtime field, so the probe on a copy
 * shows what is copied, what is pointed anew and what is left alone. LogCapture collects the lines
 * logged, since a refused field, a null source and unreadable prefab text must each give exactly
 * one.
 */
#include "engine/scene/LoaderProbe.h"
#include "engine/scene/Prefab.h"
#include "engine/scene/SceneTestSupport.h"

namespace engine::test {
namespace {

class InstantiateTest : public SceneTest {};

TEST_F(InstantiateTest, PrefabCopiesAreIndependentAndWiredInside) {
    auto prefab = Resources::Load<Prefab>("prefabs/Hammer");
    ASSERT_NE(prefab, nullptr);
    EXPECT_EQ(Resources::Load<Prefab>("prefabs/Hammer"), prefab) << "parsed once, then cached";
    Transform* pool = GameObject::Create("Pool")->transform();
    GameObject* a = Object::Instantiate(prefab, pool);
    GameObject* b = Object::Instantiate(*prefab, Vector3(0, 0, 3), Quaternion::identity());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->transform()->parent(), pool);
    EXPECT_EQ(b->transform()->position(), Vector3(0, 0, 3));
    auto* pa = a->GetComponent<LoaderProbe>();
    auto* pb = b->GetComponent<LoaderProbe>();
    // The field's default is 0, so the 4 has to come from the prefab file.
    EXPECT_EQ(pa->speed, 4.0f);
    EXPECT_EQ(pa->target.get(), a->transform()->Find("Head")->gameObject());
    EXPECT_EQ(pb->target.get(), b->transform()->Find("Head")->gameObject());
    EXPECT_EQ(pa->player, a->transform()->Find("Head")->gameObject()->GetComponent<LoaderProbe>());
    // References are wired before Awake runs, so a component may use them there.
    EXPECT_TRUE(pa->targetSetInAwake);
    EXPECT_EQ(pa->awakeCount, 1);
}

// The rule for references: those that lead into the copied tree are moved to the matching object
// of the copy, and those that lead out keep their target. Here child lies inside and turns into
// copyChild, while outside and its probe stay shared by both.
TEST_F(InstantiateTest, CopyOfALiveObjectRemapsInsideReferencesOnly) {
    GameObject* outside = GameObject::Create("Outside");
    auto* outsideProbe = outside->AddComponent<LoaderProbe>();
    GameObject* original = GameObject::Create("Original");
    GameObject* child = GameObject::Create("Child");
    child->transform()->SetParent(original->transform(), false);
    child->transform()->localPosition = {0, 2, 0};
    child->SetActive(false);
    auto* p = original->AddComponent<LoaderProbe>();
    p->speed = 5;
    p->mode = LoaderProbe::Mode::Hard;
    p->levels = {{"L", 3}};
    p->target = child;
    p->player = outsideProbe;
    p->transforms = {Ref<Transform>(child->transform()), Ref<Transform>(outside->transform())};
    p->text = Resources::Load<TextAsset>("texts/hello");
    p->SetEnabled(false);
    p->elapsed = 1.5f;

    GameObject* copy = Object::Instantiate(original);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, original);
    auto* c = copy->GetComponent<LoaderProbe>();
    ASSERT_NE(c, nullptr);
    // Found by name although it is inactive; this Find does not skip inactive children as
    // GameObject::Find does.
    GameObject* copyChild = copy->transform()->Find("Child")->gameObject();
    EXPECT_NE(copyChild, child);
    EXPECT_FALSE(copyChild->activeSelf());
    EXPECT_EQ(copyChild->transform()->localPosition, Vector3(0, 2, 0));
    EXPECT_EQ(c->speed, 5.0f);
    EXPECT_EQ(c->mode, LoaderProbe::Mode::Hard);
    ASSERT_EQ(c->levels.size(), 1u);
    EXPECT_EQ(c->levels[0].tiles, 3);
    EXPECT_EQ(c->target.get(), copyChild);
    EXPECT_EQ(c->player, outsideProbe);
    ASSERT_EQ(c->transforms.size(), 2u);
    EXPECT_EQ(c->transforms[0].get(), copyChild->transform());
    EXPECT_EQ(c->transforms[1].get(), outside->transform());
    EXPECT_EQ(c->text, p->text);
    EXPECT_FALSE(c->enabled());
    EXPECT_EQ(c->elapsed, 1.5f) << "a copy carries runtime state";
}

TEST_F(InstantiateTest, PrefabSettingRuntimeStateIsReportedWithFileAndField) {
    // elapsed is registered as a runtime field, so the 9 is refused with a line and the field
    // keeps its default 0. The instance is still built, and count, read from the same component,
    // gets its 2.
    auto prefab = Prefab::Parse(R"({"name":"Timed","components":[{"type":"LoaderProbe","elapsed":9,"count":2}]})",
                                "prefabs/Timed.json");
    ASSERT_NE(prefab, nullptr);
    LogCapture log;
    GameObject* go = Object::Instantiate(prefab);
    ASSERT_NE(go, nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("prefabs/Timed.json"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("LoaderProbe.elapsed"), std::string::npos) << log.lines[0];
    auto* probe = go->GetComponent<LoaderProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->elapsed, 0.0f);
    EXPECT_EQ(probe->count, 2) << "the rest of the component loads";
}

TEST_F(InstantiateTest, NullOrDestroyedSourceGivesNullAndOneLine) {
    LogCapture log;
    EXPECT_EQ(Object::Instantiate(std::shared_ptr<Prefab>()), nullptr);
    GameObject* gone = GameObject::Create("Gone");
    Object::DestroyImmediate(gone);
    EXPECT_EQ(Object::Instantiate(static_cast<const GameObject*>(nullptr)), nullptr);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(InstantiateTest, BadPrefabTextIsRefusedWithItsName) {
    LogCapture log;
    // The first text breaks off where a value is due, and the second is valid JSON but an array,
    // not an object; both give null and a line.
    EXPECT_EQ(Prefab::Parse("{\"name\": ", "prefabs/Bad.json"), nullptr);
    EXPECT_EQ(Prefab::Parse("[1]", "prefabs/Bad.json"), nullptr);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[0].find("prefabs/Bad.json"), std::string::npos);
}

} // namespace
} // namespace engine::test
