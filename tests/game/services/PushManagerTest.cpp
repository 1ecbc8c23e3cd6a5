/*
 * Exercises the switch for local notifications against a fake notification platform and stored
 * preferences. Each test starts a PushManager through the fixture, then reads the fake's counters
 * and lists and the stored setting to see what was cancelled, cleared or registered. The managers
 * are reached through static Instance pointers, so the fixture sets up the platform first and
 * drops the pointers afterwards.
 */
#include <gtest/gtest.h>

#include "engine/scene/GameObject.h"
#include "engine/scene/SceneRuntime.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PersistenceFixture.h"
#include "game/run/GameplayManager.h"
#include "game/services/PushManager.h"
#include "platform/fake/FakeNotifications.h"

namespace {

class PushManagerTest : public PersistenceFixture {
protected:
    FakeNotifications notes;
    CloudManager* cm = nullptr;
    GameplayManager* gameplay = nullptr;

    void SetUp() override {
        PersistenceFixture::SetUp();
        Platform::notifications = &notes;
        auto* go = engine::GameObject::Create("Managers");
        cm = go->AddComponent<CloudManager>();
        cm->Initialize();
        gameplay = go->AddComponent<GameplayManager>();
        GameplayManager::Instance = gameplay;
        // One pending and one delivered note exist before the start, so cancelling and clearing
        // can be told apart.
        notes.pending.push_back({"old", "t", "left over", 1});
        notes.delivered.push_back({"seen", "t", "shown", 1});
    }
    // The static pointers would outlive the scene and the fake, which is a member of this fixture,
    // so they are reset before the base fixture cleans up.
    void TearDown() override {
        PushManager::Instance = nullptr;
        CloudManager::Instance = nullptr;
        GameplayManager::Instance = nullptr;
        engine::SceneRuntime::Reset();
        Platform::notifications = nullptr;
        PersistenceFixture::TearDown();
    }
    // Each call builds a new manager over the same preferences, so a second call stands for the
    // next launch of the game.
    PushManager* Start() {
        auto* pm = engine::GameObject::Create("Push")->AddComponent<PushManager>();
        pm->Initialize();
        pm->Startup();
        return pm;
    }
};

TEST_F(PushManagerTest, StartUpWithNotificationsOffCancelsPendingAndClearsNothing) {
    PushManager* pm = Start();
    EXPECT_FALSE(pm->GetIsPushActive());
    EXPECT_EQ(notes.cancelAllCount, 1);
    EXPECT_TRUE(notes.pending.empty());
    EXPECT_EQ(notes.clearDeliveredCount, 0);
    EXPECT_EQ(std::get<int>(prefs.values.at("push_pushEnabled")), 0);
}

TEST_F(PushManagerTest, SwitchingOnRegistersThreeTypesAndTheNextStartClearsDelivered) {
    PushManager* pm = Start();
    pm->EnableLocalPush();
    EXPECT_EQ(notes.registered,
              (std::vector<NotificationType>{NotificationType::badge, NotificationType::alert, NotificationType::sound}));
    EXPECT_EQ(std::get<int>(prefs.values.at("push_pushEnabled")), 1);
    EXPECT_TRUE(pm->GetIsPushActive());

    PushManager* next = Start();
    EXPECT_TRUE(next->GetIsPushActive());
    // The count is 1 after two starts because the first ran with notifications off and cleared
    // nothing.
    EXPECT_EQ(notes.clearDeliveredCount, 1);
    EXPECT_TRUE(notes.delivered.empty());
}

TEST_F(PushManagerTest, EveryRestartCancelsPendingWhateverTheSetting) {
    PushManager* pm = Start();
    for (bool enabled : {false, true}) {
        if (enabled) pm->EnableLocalPush();
        notes.pending.push_back({"x", "t", "later", 99});
        // Taken after the possible switch-on, so only the cancel caused by the restart is counted.
        const int before = notes.cancelAllCount;
        gameplay->RestartLevel.Invoke();
        EXPECT_EQ(notes.cancelAllCount, before + 1) << enabled;
        EXPECT_TRUE(notes.pending.empty());
    }
}

TEST_F(PushManagerTest, SwitchingOffStoresZeroAndCancels) {
    PushManager* pm = Start();
    pm->EnableLocalPush();
    const int before = notes.cancelAllCount;
    pm->DisableLocalPush();
    EXPECT_FALSE(pm->GetIsPushActive());
    EXPECT_EQ(std::get<int>(prefs.values.at("push_pushEnabled")), 0);
    EXPECT_EQ(notes.cancelAllCount, before + 1);
}

} // namespace
