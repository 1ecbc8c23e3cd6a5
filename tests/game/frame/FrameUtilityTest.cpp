/*
 * Checks two small helpers: SetLayerRecursively, which sets a layer on a whole object tree by
 * number or by name, and DebugManager, which filters its debug switches and toggles the HUD
 * canvases. Every test starts from an empty scene with cleared manager slots. Layer names and the
 * log sink are global, so they are put back after use.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ManagerSlots.h"

#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "game/frame/DebugManager.h"
#include "game/frame/LayerUtility.h"

using engine::GameObject;

namespace {

class FrameUtilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Startup"));
        ClearManagerSlots();
    }
    // The objects go first and the manager slots are cleared after them. ResetSettings drops the
    // layer name that a test may have registered.
    void TearDown() override {
        engine::SceneRuntime::Reset();
        ClearManagerSlots();
        engine::Physics::ResetSettings();
    }

    // root ─ a (inactive) ─ a1
    //      └ b
    std::vector<GameObject*> MakeTree() {
        GameObject* root = GameObject::Create("root");
        GameObject* a = GameObject::Create("a");
        GameObject* a1 = GameObject::Create("a1");
        GameObject* b = GameObject::Create("b");
        a->transform()->SetParent(root->transform());
        a1->transform()->SetParent(a->transform());
        b->transform()->SetParent(root->transform());
        // Deactivated after the tree is linked, so a1 is itself active but sits below an inactive
        // parent. A walk that visited active objects alone would miss both.
        a->SetActive(false);
        return {root, a, a1, b};
    }
};

TEST_F(FrameUtilityTest, LayerReachesInactiveDescendants) {
    engine::Physics::SetLayerName(9, "Level Objects");
    // The lambdas capture nothing, so they convert to plain function pointers and one table can
    // cover both overloads.
    struct Case {
        const char* name;
        void (*apply)(GameObject*);
        int expected;
    };
    const Case cases[] = {
        {"number", [](GameObject* g) { SetLayerRecursively(g, 7); }, 7},
        {"name", [](GameObject* g) { SetLayerRecursively(g, std::string_view("Level Objects")); }, 9},
        {"built-in name", [](GameObject* g) { SetLayerRecursively(g, std::string_view("UI")); }, 5},
    };
    for (const auto& c : cases) {
        // A new tree for each case, so a layer left by the previous case cannot make this one
        // pass.
        auto tree = MakeTree();
        c.apply(tree[0]);
        for (GameObject* g : tree) EXPECT_EQ(g->layer, c.expected) << c.name << " " << g->name;
    }
}

TEST_F(FrameUtilityTest, UnknownLayerNameAndNullObjectChangeNothing) {
    std::vector<std::string> lines;
    // The sink writes to a local vector by reference and must be removed before that vector goes
    // out of scope.
    engine::Log::SetSink([&](engine::LogLevel, std::string_view s) { lines.emplace_back(s); });
    auto tree = MakeTree();
    // Layer 3 differs from the 4 and the "UI" layer used in the null calls, so any stray change
    // would show.
    SetLayerRecursively(tree[0], 3);
    SetLayerRecursively(tree[0], std::string_view("No Such Layer"));
    SetLayerRecursively(nullptr, 4);
    SetLayerRecursively(nullptr, std::string_view("UI"));
    engine::Log::SetSink(nullptr);
    for (GameObject* g : tree) EXPECT_EQ(g->layer, 3) << g->name;
    // One line for three ineffective calls: the unknown name is reported, while the null objects
    // are passed over silently.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("No Such Layer"), std::string::npos);
}

// Input switches and what is left of them after Initialize: with debug mode off both end up false,
// with it on both keep their values.
struct DebugCase {
    bool enable, pause, spectator;
    bool expectPause, expectSpectator;
};

TEST_F(FrameUtilityTest, DebugSwitchesNeedDebugMode) {
    const DebugCase cases[] = {
        {false, true, true, false, false},
        {false, false, true, false, false},
        {true, true, false, true, false},
        {true, false, true, false, true},
        {true, true, true, true, true},
    };
    for (const auto& c : cases) {
        auto* d = GameObject::Create("Debug")->AddComponent<DebugManager>();
        d->enableDebugMode = c.enable;
        d->disablePauseIngame = c.pause;
        d->spectatorMode = c.spectator;
        d->Initialize();
        // Managers from earlier passes still exist, so this also checks that the latest one
        // initialised takes over the slot.
        EXPECT_EQ(DebugManager::Instance, d);
        EXPECT_EQ(d->enableDebugMode, c.enable);
        EXPECT_EQ(d->disablePauseIngame, c.expectPause) << c.enable << c.pause << c.spectator;
        EXPECT_EQ(d->spectatorMode, c.expectSpectator) << c.enable << c.pause << c.spectator;
    }
}

TEST_F(FrameUtilityTest, ToggleHudFlipsEachCanvas) {
    GameObject* shown = GameObject::Create("HudA");
    GameObject* hidden = GameObject::Create("HudB");
    hidden->SetActive(false);
    GameObject* gone = GameObject::Create("HudC");
    auto* d = GameObject::Create("Debug")->AddComponent<DebugManager>();
    d->hudCanvases = {shown, hidden, gone};
    // The list still holds an entry for the destroyed canvas. ToggleHUD has to step over it and
    // still flip the others.
    engine::Object::DestroyImmediate(gone);
    d->ToggleHUD();
    EXPECT_FALSE(shown->activeSelf());
    EXPECT_TRUE(hidden->activeSelf());
    // A second toggle restores the mixed start, which shows that each canvas is flipped by itself
    // rather than all being set to one state.
    d->ToggleHUD();
    EXPECT_TRUE(shown->activeSelf());
    EXPECT_FALSE(hidden->activeSelf());
}

} // namespace
