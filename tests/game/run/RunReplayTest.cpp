/*
 * Plays whole runs of the test level from input scripts through the real app loop and compares
 * what happened, frame by frame. Play rebuilds the world and the fakes, loads the start-up scene,
 * attaches the script, starts the run and collects beats, states, checkpoints, deaths and player
 * moves as lines of text. Two runs count as equal when their traces match exactly. The tests use
 * this to show that a script repeats itself, that a run without input dies at the obstacle, and
 * that keys and controller buttons play the same run as the swipes they replace.
 */
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunRig.h"
#include "engine/input/InputScript.h"
#include "engine/resources/Resources.h"
#include "engine/input/ScriptedInput.h"
#include "game/persistence/PlayerStats.h"
#include "platform/fake/FakeAnalytics.h"
#include "platform/fake/FakeCloudStore.h"
#include "platform/fake/FakeLocalization.h"
#include "platform/fake/FakeNotifications.h"
#include "platform/fake/FakePrefs.h"

using S = GameplayState;

namespace {

// What one run showed, frame by frame: beats, states, the end.
struct RunTrace {
    // Each line begins with the frame number, so the same events one frame later make a different
    // trace.
    std::vector<std::string> events;
    std::string finalState;
    float percentage = 0;
    int frames = 0;
    // Compares every field, the percentage without tolerance: a repeated run must match to the
    // last bit.
    bool operator==(const RunTrace&) const = default;
};

// GoogleTest prints traces with this when a comparison fails, and the tests also search the
// printed text for events.
std::ostream& operator<<(std::ostream& os, const RunTrace& t) {
    os << t.finalState << " " << t.percentage << " after " << t.frames << " frames:";
    for (const auto& e : t.events) os << "\n  " << e;
    return os;
}

// The shipped start-up scene with the test level, every outside kind faked, played from a
// script through the real app loop.
class RunReplayTest : public ::testing::Test {
protected:
    // The fakes are owned here, while Platform holds plain pointers to them.
    std::unique_ptr<FakePrefs> prefs;
    std::unique_ptr<FakeCloudStore> cloud;
    std::unique_ptr<FakeLocalization> localization;
    std::unique_ptr<FakeAnalytics> analytics;
    std::unique_ptr<FakeAudioPlayer> audio;
    std::unique_ptr<FakeNotifications> notifications;

    void TearDown() override {
        // The world goes first, while the fakes it may still call exist; then the fakes are
        // destroyed and the Platform pointers become null.
        runrig::ResetWorld();
        InstallFakes(false);
        engine::Trace::SetListener(nullptr);
        engine::Log::SetSink(nullptr);
    }

    void InstallFakes(bool on) {
        // Assigning destroys the previous fake before Platform gets its new pointer, so the world
        // using it has to be reset before this call.
        prefs = on ? std::make_unique<FakePrefs>() : nullptr;
        cloud = on ? std::make_unique<FakeCloudStore>() : nullptr;
        localization = on ? std::make_unique<FakeLocalization>() : nullptr;
        analytics = on ? std::make_unique<FakeAnalytics>() : nullptr;
        audio = on ? std::make_unique<FakeAudioPlayer>() : nullptr;
        notifications = on ? std::make_unique<FakeNotifications>() : nullptr;
        Platform::prefs = prefs.get();
        Platform::cloud = cloud.get();
        Platform::localization = localization.get();
        Platform::analytics = analytics.get();
        Platform::audio = audio.get();
        Platform::notifications = notifications.get();
    }

    // Loads everything afresh, starts the run at `startFrame` and plays the script until the
    // run has ended or `limit` frames have passed.
    RunTrace Play(const std::string& scriptText, std::int64_t startFrame, int limit = 1500) {
        runrig::ResetWorld();
        InstallFakes(true);
        prefs->SetInt(PlayerStats::hasSeenIntroKey, 1); // straight to the menu, no intro level
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        RunTrace trace;
        engine::Trace::SetListener([&](const nlohmann::json& j) {
            // Other trace events are ignored; beats, checkpoints and deaths come from the
            // subscriptions below.
            if (j["event"] == "state") trace.events.push_back(std::to_string(j["frame"].get<long long>()) + " state " + j["name"].get<std::string>());
        });
        runrig::StartLoop();
        engine::Scene startup = engine::SceneManager::LoadScene("Startup");
        EXPECT_TRUE(startup.IsValid());
        LevelManager* lm = LevelManager::Instance;
        GameplayManager* gp = GameplayManager::Instance;
        BeatManager* bm = BeatManager::Instance;
        EXPECT_TRUE(lm && gp && bm);
        // The expectation above does not stop the function, so it returns an empty trace here
        // instead of using a null manager.
        if (!lm || !gp || !bm) return trace;
        EXPECT_TRUE(lm->player) << "the rig is wired to the level runtime";
        bm->Beat.Subscribe([&](BeatManager::BeatType b) {
            trace.events.push_back(std::to_string(engine::Time::frameCount) + " beat " + std::to_string(static_cast<int>(b)));
        });
        gp->ReachedCheckpoint.Subscribe([&](float p) {
            trace.events.push_back(std::to_string(engine::Time::frameCount) + " checkpoint " + std::to_string(p));
        });
        gp->PlayerDied.Subscribe([&] {
            const engine::Vector3 p = lm->player->playerNode->position();
            char buf[96];
            // Four decimals keep the position readable and precise enough to compare; a death in
            // the middle lane starts with 0.0000.
            std::snprintf(buf, sizeof buf, " died at %.4f %.4f %.4f", p.x, p.y, p.z);
            trace.events.push_back(std::to_string(engine::Time::frameCount) + buf);
        });

        // An empty text is a valid script with no input, which the run without swipes relies on.
        engine::InputScript script;
        std::string error;
        EXPECT_TRUE(engine::InputScript::Parse(scriptText, "replay", script, error)) << error;
        engine::ScriptedInput input(script);
        input.Attach();

        lm->CheckLoadedLevel("Level_Test");
        bool started = false;
        int frames = 0;
        // Last frame's values. The player has no event for its moves, so they are found by
        // comparing with these.
        int lane = 0;
        float jump = 0, glide = 0;
        for (; frames < limit; ++frames) {
            engine::Application::RunFrame();
            // What the player did with the input: a lane change, the start of a jump or glide.
            const Player& p = *lm->player;
            const std::string at = std::to_string(engine::Time::frameCount);
            if (p.currentLane != lane) trace.events.push_back(at + " lane " + std::to_string(p.currentLane));
            // The timer counts down during a jump, so a rise means a new one began, including one
            // that starts before the last has ended.
            if (p.jumpTimer > jump) trace.events.push_back(at + " jump");
            if (p.slideTimer > glide) trace.events.push_back(at + " glide");
            lane = p.currentLane;
            jump = p.jumpTimer;
            glide = p.slideTimer;
            // Checked after a frame has run, hence the 1: with startFrame 10 the run is started
            // once input frame 9 is done. The level must have finished loading by then.
            if (!started && engine::Input::frame() + 1 >= startFrame) {
                EXPECT_EQ(lm->loadedLevelScene.name(), "Level_Test");
                gp->PlaySelectedLevel();
                started = true;
            } else if (started && gp->GetGameplayState() != S::playing) {
                // Leaves before the counter goes up, so the frame that ended the run is not
                // counted. A count equal to the limit means the run had not ended.
                break;
            }
        }
        trace.frames = frames;
        trace.finalState = GameplayStateName(gp->GetGameplayState());
        trace.percentage = gp->GetPercentCompleted();
        return trace;
    }

    static std::string ReadFixture(const char* name) {
        std::string text;
        // A failed read marks the test as failed but does not stop it.
        EXPECT_TRUE(engine::Resources::ReadFile(std::string(VORLEN_TEST_FIXTURES) + "/levels/" + name, text)) << name;
        return text;
    }
};

// Plays the perfect script twice from a fresh world, then checks that the run really was perfect,
// since two equally broken runs would match as well.
TEST_F(RunReplayTest, SameScriptGivesTheSameRun) {
    const std::string script = ReadFixture("LevelTest_perfect.script");
    const RunTrace first = Play(script, 10);
    const RunTrace second = Play(script, 10);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.finalState, "waiting");
    EXPECT_FLOAT_EQ(first.percentage, 1) << first;
    int beats = 0, deaths = 0;
    for (const auto& e : first.events) {
        // The spaces around the word keep the search to the event name within the line.
        beats += e.find(" beat ") != std::string::npos ? 1 : 0;
        deaths += e.find(" died ") != std::string::npos ? 1 : 0;
    }
    EXPECT_GE(beats, 16) << "a beat at every tile of the level";
    EXPECT_EQ(deaths, 0) << "a perfect run ends at the portal, not in a death";
    const std::string all = ::testing::PrintToString(first);
    // Tile 10 of 16 is 0.625. The event prints it as 0.625000, which this shorter text still
    // finds.
    EXPECT_NE(all.find(" checkpoint 0.625"), std::string::npos) << "the checkpoint on tile 10 of 16";
    EXPECT_EQ(all.find("state died"), std::string::npos);
    EXPECT_NE(all.find("state gameOver"), std::string::npos);
    ASSERT_FALSE(first.events.empty());
    // The loop stops after the first frame that does not end in playing, so gameOver and waiting
    // both have to come within that last frame.
    EXPECT_NE(first.events.back().find("state waiting"), std::string::npos) << first;
}

// Without input the player stays in the middle lane, so the death must be at x 0.0000, about 4 /
// 16 = 0.25 into the level.
TEST_F(RunReplayTest, StraightRunDiesAtTheObstacleAndDiesTheSameWayTwice) {
    const RunTrace first = Play("", 10);
    const RunTrace second = Play("", 10);
    EXPECT_EQ(first, second);
    int deaths = 0;
    for (const auto& e : first.events) deaths += e.find(" died at 0.0000 ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(deaths, 1) << first;
    EXPECT_NEAR(first.percentage, 4.0f / 16.0f, 0.05f) << "the obstacle stands on tile 4";
}

// The key is pressed in the frame of the swipe's move, not of its touch down: in the left rows the
// finger goes from 540 to 340 in frame 41, and the key comes in frame 41.
struct KeyRunCase {
    const char* name;
    const char* swipes;
    const char* keys;
    const char* shows; // what the player does, in the run of either
};

// Left lane past the obstacle and a jump over the gap, each once by finger and once by key or
// controller button at the frame the swipe reaches its length; and a right lane or a glide
// instead of the left lane.
const KeyRunCase kKeyRuns[] = {
    {"leftArrow", "40 down 0 540 900\n41 move 0 340 900\n42 up 0 340 900\n", "41 key LeftArrow\n", " lane -1"},
    {"a", "40 down 0 540 900\n41 move 0 340 900\n42 up 0 340 900\n", "41 key A\n", " lane -1"},
    {"padLeft", "40 down 0 540 900\n41 move 0 340 900\n42 up 0 340 900\n", "41 key GamepadLeft\n", " lane -1"},
    {"rightArrow", "40 down 0 540 900\n41 move 0 740 900\n42 up 0 740 900\n", "41 key RightArrow\n", " lane 1"},
    {"d", "40 down 0 540 900\n41 move 0 740 900\n42 up 0 740 900\n", "41 key D\n", " lane 1"},
    {"padRight", "40 down 0 540 900\n41 move 0 740 900\n42 up 0 740 900\n", "41 key GamepadRight\n", " lane 1"},
    {"upArrow", "171 down 0 540 900\n172 move 0 540 1100\n173 up 0 540 1100\n", "172 key UpArrow\n", " jump"},
    {"w", "171 down 0 540 900\n172 move 0 540 1100\n173 up 0 540 1100\n", "172 key W\n", " jump"},
    {"space", "171 down 0 540 900\n172 move 0 540 1100\n173 up 0 540 1100\n", "172 key Space\n", " jump"},
    {"padUp", "171 down 0 540 900\n172 move 0 540 1100\n173 up 0 540 1100\n", "172 key GamepadUp\n", " jump"},
    {"padA", "171 down 0 540 900\n172 move 0 540 1100\n173 up 0 540 1100\n", "172 key GamepadA\n", " jump"},
    {"downArrow", "40 down 0 540 900\n41 move 0 540 700\n42 up 0 540 700\n", "41 key DownArrow\n", " glide"},
    {"s", "40 down 0 540 900\n41 move 0 540 700\n42 up 0 540 700\n", "41 key S\n", " glide"},
    {"padDown", "40 down 0 540 900\n41 move 0 540 700\n42 up 0 540 700\n", "41 key GamepadDown\n", " glide"},
    {"padX", "40 down 0 540 900\n41 move 0 540 700\n42 up 0 540 700\n", "41 key GamepadX\n", " glide"},
};

// Plays each row with the key and compares it with the run of its swipe. The trace must also show
// the expected move, or two runs that both ignored their input would pass.
TEST_F(RunReplayTest, EachKeyPlaysTheRunOfTheSwipeItStandsFor) {
    const std::string perfect = ReadFixture("LevelTest_perfect.script");
    const std::string leftSwipe = "40 down 0 540 900\n41 move 0 340 900\n42 up 0 340 900\n";
    const std::string upSwipe = "171 down 0 540 900\n172 move 0 540 1100\n173 up 0 540 1100\n";
    // The 15 rows share four different swipes, so each swipe is played once and its trace kept for
    // the other rows.
    std::map<std::string, RunTrace> bySwipe;
    for (const KeyRunCase& c : kKeyRuns) {
        SCOPED_TRACE(c.name);
        // The other half of the perfect run stays a finger.
        const bool jumpRow = std::string(c.shows) == " jump";
        const std::string rest = jumpRow ? leftSwipe : upSwipe;
        // Puts the two halves in frame order: the moves at frame 40 come before the jump at frame
        // 171, whichever of them the row replaces.
        auto script = [&](const std::string& mine) { return jumpRow ? rest + mine : mine + rest; };
        // Adds an empty trace if this swipe is new; `fresh` then says that it still has to be
        // played.
        auto [it, fresh] = bySwipe.try_emplace(c.swipes);
        if (fresh) it->second = Play(script(c.swipes), 10);
        const RunTrace keyed = Play(script(c.keys), 10);
        EXPECT_EQ(keyed, it->second);
        // The leading space and the sign matter: " lane 1" does not match a line with " lane -1".
        EXPECT_NE(::testing::PrintToString(keyed).find(c.shows), std::string::npos) << keyed;
    }
    // The keys alone play the perfect run.
    EXPECT_EQ(Play("41 key A\n172 key Space\n", 10), Play(perfect, 10));
}

} // namespace
