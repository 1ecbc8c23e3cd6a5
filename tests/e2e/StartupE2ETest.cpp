/*
 * Starts the binary once on an unused data folder and checks the order of its start-up from the
 * trace it prints. TraceLines keeps the JSON events in printed order, and Find turns an event into
 * its index there, so "happened before" becomes a comparison of indices. Those indices are
 * positions in the trace, not frame numbers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunBinary.h"

namespace {

// The order is itself under test: the same sequence must appear once for initialization and again
// for start.
const char* const kManagerOrder[] = {"DebugManager", "CloudManager", "MenuMusic",   "SoundManager",
                                     "PoolManager",  "GameManager",  "GameplayManager", "LevelManager",
                                     "BeatManager",  "UIManager",    "PushManager", "GameServiceManager"};

std::vector<nlohmann::json> TraceLines(const std::string& out) {
    std::vector<nlohmann::json> events;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("event")) events.push_back(std::move(j));
    }
    return events;
}

// Index of the first event of this kind and name at or after `from`; -1 when none.
int Find(const std::vector<nlohmann::json>& ev, const std::string& event, const std::string& name, int from = 0) {
    for (int i = from; i < static_cast<int>(ev.size()); ++i)
        if (ev[static_cast<std::size_t>(i)]["event"] == event && ev[static_cast<std::size_t>(i)]["name"] == name) return i;
    return -1;
}

class StartupE2E : public testing::Test {
protected:
    void SetUp() override {
        char buf[] = "/tmp/vorlen-e2e-startup-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root = buf;
        // Only the path is set here; nothing is seeded into it, which is what makes the run a
        // first start.
        dataDir = root + "/data";
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string root, dataDir;
};

TEST_F(StartupE2E, FirstStartGoesFromSplashThroughEveryManagerToTheIntro) {
    BinaryRun r = RunVorlen({"--headless", "--frames", "600", "--trace", "--data-dir", dataDir});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto ev = TraceLines(r.out);

    const int splash = Find(ev, "sceneLoaded", "Splash");
    // Stops the test here because Find's -1 would otherwise be used as a search start and, cast to
    // size_t, as a huge index.
    ASSERT_GE(splash, 0) << r.out;
    const int startup = Find(ev, "sceneLoaded", "Startup", splash);
    ASSERT_GT(startup, splash) << r.out;
    EXPECT_EQ(ev[static_cast<std::size_t>(startup)]["mode"], "Single");
    EXPECT_GE(Find(ev, "sceneUnloaded", "Splash"), 0);

    // Every Initialize, in order, before any Startup; then every Startup in order.
    int at = 0;
    // `at` is not reset between the two kinds, so the first start is searched for only after the
    // last initialization.
    for (const char* kind : {"managerInitialized", "managerStarted"}) {
        for (const char* m : kManagerOrder) {
            const int i = Find(ev, kind, m, at);
            ASSERT_GE(i, at) << kind << " " << m << "\n" << r.out;
            // Moving one past the match forces strict order: if DebugManager is found at index 5,
            // CloudManager is looked for from 6 on.
            at = i + 1;
        }
    }
    // Searches from the beginning again, which catches a DebugManager start that came too early;
    // the loop only looks forward and would pass over it.
    EXPECT_LT(Find(ev, "managerInitialized", "GameServiceManager"), Find(ev, "managerStarted", "DebugManager"));

    const int intro = Find(ev, "sceneLoaded", "Level_Intro");
    ASSERT_GT(intro, startup) << r.out;
    EXPECT_EQ(ev[static_cast<std::size_t>(intro)]["mode"], "Additive");
    // The search covers the whole trace, so -1 means the main menu was not pushed at any point in
    // the 600 frames.
    EXPECT_EQ(Find(ev, "menuPushed", "MENU_MAINMENU"), -1) << "the first start shows the intro, not the menu";
    EXPECT_GT(Find(ev, "splashDone", "Splash"), startup);

    // The last line is the run's summary; without exceptions, a malformed one fails the object
    // check and is printed.
    const auto result = nlohmann::json::parse(r.LastLine(), nullptr, false);
    ASSERT_TRUE(result.is_object()) << r.LastLine();
    EXPECT_EQ(result["frames"], 600);
}

} // namespace
