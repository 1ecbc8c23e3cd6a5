/*
 * Tests script lines that wait for a UI element to be shown, first as parsed and then as played. A
 * wait closes a segment of the script, and the lines after it count their frames and seconds from
 * the frame in which it ends. Playback asks a visibility probe, a static hook that the fixture
 * installs and removes, whether the path is shown. Play runs a script for a number of frames and
 * leaves what it saw in the fixture's fields for the test to check.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "InputTestUtil.h"
#include "engine/core/Log.h"
#include "engine/input/InputScript.h"
#include "engine/input/ScriptedInput.h"

using engine::InputScript;
using engine::ScriptedInput;

namespace {

TEST(ScriptWaitParse, WaitLinesCarryTheirPathAndSplitTheScript) {
    InputScript s;
    std::string error;
    ASSERT_TRUE(InputScript::Parse("5 down 0 1 1\n9 wait UI/End/Next  # settles\n0 tap UI/End/Next\n@1 wait UI/Menu\n2 key escape\n",
                                   "w.txt", s, error))
        << error;
    ASSERT_EQ(s.events.size(), 6u);
    EXPECT_EQ(s.events[1].waitPath, "UI/End/Next");
    EXPECT_EQ(s.events[1].frame, 9);
    EXPECT_EQ(s.events[1].line, 2);
    EXPECT_TRUE(s.events[3].timed);
    EXPECT_EQ(s.events[3].waitPath, "UI/Menu");
    // A wait belongs to the segment it closes: event 1 is in segment 0, and the tap after it opens
    // segment 1. The key line gives the two events of segment 2.
    const int segments[] = {0, 0, 1, 1, 2, 2};
    for (std::size_t i = 0; i < s.events.size(); ++i) EXPECT_EQ(s.events[i].segment, segments[i]) << "event " << i;

    const std::pair<const char*, const char*> bad[] = {
        {"3 wait", "w.txt:1: 'wait' needs the scene path of a UI element"},
        {"3 wait A/B visible", "w.txt:1: unexpected 'visible' after the event"},
        {"wait A/B", "w.txt:1: expected a frame number or @seconds, got 'wait'"},
    };
    for (const auto& [text, want] : bad) {
        EXPECT_FALSE(InputScript::Parse(text, "w.txt", s, error)) << text;
        EXPECT_EQ(error, want);
    }
}

// A probe that shows "UI/Panel" from a given frame on; the frames at which each finger goes
// down and up are recorded.
class ScriptWait : public inputtest::InputFixture {
protected:
    std::optional<std::int64_t> shownFrom;
    std::map<std::string, std::int64_t> seen; // "<finger>B" / "<finger>E" -> frame
    std::vector<std::string> warnings;

    void SetUp() override {
        InputFixture::SetUp();
        // The probe is static and the lambda holds this, so TearDown must take it out before the
        // fixture is destroyed.
        ScriptedInput::SetVisibleProbe([this](std::string_view path) {
            return path == "UI/Panel" && shownFrom && engine::Input::frame() >= *shownFrom;
        });
        engine::Log::SetSink([this](engine::LogLevel level, std::string_view msg) {
            if (level == engine::LogLevel::warning) warnings.emplace_back(msg);
        });
    }
    void TearDown() override {
        ScriptedInput::SetVisibleProbe(nullptr);
        InputFixture::TearDown();
    }
    void Play(const std::string& text, int frames) {
        InputScript s;
        std::string error;
        // In a helper, ASSERT returns from Play alone; the calling test goes on.
        ASSERT_TRUE(InputScript::Parse(text, "wait.txt", s, error)) << error;
        ScriptedInput player(s);
        player.Attach();
        for (int i = 0; i < frames; ++i) {
            Step();
            for (const engine::Touch& t : engine::Input::touches()) {
                const char phase = t.phase == engine::TouchPhase::Began ? 'B' : t.phase == engine::TouchPhase::Ended ? 'E' : 0;
                // emplace keeps an existing entry, so the frame recorded is the first one for each
                // finger and phase.
                if (phase) seen.emplace(std::to_string(t.fingerId) + phase, engine::Input::frame());
            }
        }
        // The player is destroyed when Play returns, so its state is copied out here.
        finished = player.finished();
        waitingAt = player.waitingAtLine();
    }
    bool finished = false;
    int waitingAt = -1;
};

const char* const kScript =
    "0 down 1 10 10\n"
    "8 up 1 10 10        # before the wait: its own frame\n"
    "2 wait UI/Panel\n"
    "0 down 2 20 20      # the frame the wait ends\n"
    "3 up 2 20 20\n"
    "@0.05 down 3 30 30  # three frames of 1/60 s after it\n";

TEST_F(ScriptWait, LinesAfterAWaitCountFromTheFrameItEnds) {
    const struct {
        std::optional<std::int64_t> shownFrom;
        std::int64_t waitEnds; // -1: never
    } cases[] = {
        {0, 2},   // already shown when the wait starts
        {6, 6},   // shown later
        {2, 2},
        {std::nullopt, -1},
    };
    // Shown from frame 0, the wait due in frame 2 ends at once: finger 2 is down in 2 and up in 5,
    // and finger 3 goes down 3 frames after the wait, also in 5. Finger 1 belongs to the segment
    // before the wait and still lifts in frame 8.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownFrom ? "shown from frame " + std::to_string(*c.shownFrom) : std::string("never shown"));
        engine::Input::Reset();
        seen.clear();
        warnings.clear();
        shownFrom = c.shownFrom;
        Play(kScript, 20);
        EXPECT_EQ(seen["1B"], 0);
        EXPECT_EQ(seen["1E"], 8);
        if (c.waitEnds < 0) {
            EXPECT_FALSE(seen.count("2B") || seen.count("3B"));
            EXPECT_FALSE(finished);
            EXPECT_EQ(waitingAt, 3);
            ASSERT_EQ(warnings.size(), 1u);
            // The 4 are the wait itself and the three lines after it.
            EXPECT_EQ(warnings[0], "wait.txt:3: the run ended while waiting for 'UI/Panel' to be shown; 4 script events were not played");
        } else {
            EXPECT_EQ(seen["2B"], c.waitEnds);
            EXPECT_EQ(seen["2E"], c.waitEnds + 3);
            EXPECT_EQ(seen["3B"], c.waitEnds + 3);
            EXPECT_TRUE(finished);
            EXPECT_EQ(waitingAt, 0);
            EXPECT_TRUE(warnings.empty());
        }
    }
}

TEST_F(ScriptWait, ChainedWaitsEachStartFromTheEndOfTheLast) {
    // The second wait starts 4 frames (or 0.06 s, due in the frame at 0.15 s) after the first
    // ends in frame 5, and the panel is still shown then.
    const std::pair<const char*, std::int64_t> cases[] = {{"4", 5 + 4 + 1}, {"@0.06", 9 + 1}};
    // For @0.06: frame 5 is at 0.0833 s, so the second wait is due at 0.1433 s, after frame 8 at
    // 0.1333 s and before frame 9 at 0.15 s.
    for (const auto& [when, down] : cases) {
        SCOPED_TRACE(when);
        engine::Input::Reset();
        seen.clear();
        shownFrom = 5;
        Play(std::string("1 wait UI/Panel\n") + when + " wait UI/Panel\n1 down 4 1 1\n", 20);
        EXPECT_EQ(seen["4B"], down);
        EXPECT_TRUE(finished);
    }
}

TEST_F(ScriptWait, WithoutAProbeAWaitIsAnErrorNamingTheLine) {
    ScriptedInput::SetVisibleProbe(nullptr);
    InputScript s;
    std::string error;
    ASSERT_TRUE(InputScript::Parse("# menu\n1 wait UI/Panel\n", "w.txt", s, error)) << error;
    ScriptedInput player(s);
    player.Attach();
    // Frame 0 passes since the wait is due in frame 1; the second Step throws.
    Step();
    try {
        Step();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "w.txt:2: cannot wait for 'UI/Panel': no UI is installed to find it");
    }
}

} // namespace
