/*
 * Steps a SaveNotice through scripted histories of failing saves and checks which of its two
 * notices is active after each update. A row of the table tells the fake stores whether to fail
 * before a frame, and the letters gathered after the frames are compared with the expected string.
 * The fixture plugs the fakes into the global Platform and resets scene and time around each case.
 */
#include "game/ui/SaveNotice.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "platform/Platform.h"
#include "platform/fake/FakeCloudStore.h"
#include "platform/fake/FakePrefs.h"

namespace {

// Frame by frame, which store cannot write ('p' prefs, 'c' cloud, '.' none) and which notice
// shows after the frame ('F' failing, 'S' saved again, '-' none), one second a frame.
struct NoticeCase {
    const char* name;
    const char* stores;
    const char* shown;
};

// In the last row the failure passes from prefs to cloud without a gap, so no second F run starts
// and S waits for frame five, when both stores work.
const NoticeCase kCases[] = {
    {"NothingFailsNothingShows", "......", "------"},
    {"FailingPrefsAreToldOnceForAWhile", "..pppppp", "--FF----"},
    {"FailingCloudIsToldToo", "cc....", "FFS---"},
    {"RecoveryIsToldOnceAfterTheFailure", "pp.....", "FFS----"},
    {"AFlappingDiskIsNotToldAgain", "p.p.p.pp..", "FS--------"},
    {"BothFailingIsOneNotice", "ppcc..", "FF--S-"},
};

class SaveNoticeTest : public ::testing::TestWithParam<NoticeCase> {
protected:
    FakePrefs prefs;
    FakeCloudStore cloud;

    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Startup"));
        Platform::prefs = &prefs;
        Platform::cloud = &cloud;
    }
    void TearDown() override {
        // Platform holds plain pointers to the fixture's members, so they are cleared before those
        // are destroyed.
        Platform::prefs = nullptr;
        Platform::cloud = nullptr;
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
    }
};

TEST_P(SaveNoticeTest, ShowsWhatTheStoresTell) {
    const NoticeCase& c = GetParam();
    SaveNotice* notice = engine::GameObject::Create("SaveNotice")->AddComponent<SaveNotice>();
    engine::GameObject* failing = engine::GameObject::Create("Failing");
    engine::GameObject* saved = engine::GameObject::Create("Saved");
    notice->failingNotice = failing;
    notice->savedNotice = saved;
    // At one second a frame this makes a full F run two letters long and an S run one.
    notice->failingSeconds = 2;
    notice->savedSeconds = 1;
    notice->Start();
    EXPECT_FALSE(failing->activeSelf());
    EXPECT_FALSE(saved->activeSelf());
    engine::Time::unscaledDeltaTime = 1;
    std::string shown;
    for (const char* s = c.stores; *s; ++s) {
        prefs.failSave = *s == 'p';
        cloud.failSynchronize = *s == 'c';
        notice->Update();
        // The letter below tests failing first, so both showing at once would pass as a plain F
        // without this check.
        EXPECT_FALSE(failing->activeSelf() && saved->activeSelf());
        shown += failing->activeSelf() ? 'F' : saved->activeSelf() ? 'S' : '-';
    }
    EXPECT_EQ(shown, c.shown) << c.stores;
}

INSTANTIATE_TEST_SUITE_P(Histories, SaveNoticeTest, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
