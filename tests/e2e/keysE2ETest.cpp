#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunBinary.h"
#include "SessionOutput.h"

namespace {

namespace fs = std::filesystem;

// A session played from the keyboard and a controller alone, from a main menu whose intro was
// seen: Enter shows the focus on Play and presses it, Space starts the run, the lane, jump and
// glide keys play it, Escape and the controller's Start and B pause it and resume it (and pause
// again during the countdown), and after the death the controller's B leaves the end screen.
// Script frames count from 0, the trace's from 1.
const char* const kKeys =
    "200 key Return\n201 key Return\n"
    "340 key Space\n"
    "380 key A\n420 key D\n460 key W\n500 key S\n530 key GamepadRight\n545 key GamepadLeft\n"
    "560 key Escape\n580 key GamepadStart\n600 key GamepadB\n620 key DownArrow\n640 key Escape\n"
    "1000 key GamepadB\n";
constexpr int kFrames = 1100;

class KeysE2E : public testing::Test {
protected:
    std::string root;
    void SetUp() override {
        char buf[] = "/tmp/vorlen-e2e-keys-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root = buf;
        ASSERT_EQ(SeedSeenIntro(root + "/seed", root + "/seed-cloud"), "");
    }
    void TearDown() override { fs::remove_all(root); }

    Output Session(const std::string& name, const std::string& script, std::vector<std::string> extra = {}) {
        fs::copy(root + "/seed", root + "/" + name, fs::copy_options::recursive);
        fs::copy(root + "/seed-cloud", root + "/" + name + "-cloud", fs::copy_options::recursive);
        std::vector<std::string> args = {"--headless", "--frames", std::to_string(kFrames), "--trace", "--script", script,
                                         "--data-dir", root + "/" + name, "--cloud-dir", root + "/" + name + "-cloud"};
        args.insert(args.end(), extra.begin(), extra.end());
        return ParseOutput(RunVorlen(args));
    }
};

} // namespace

TEST_F(KeysE2E, AKeyedSessionRecordsItsKeysAndReplaysIdentically) {
    const std::string keys = root + "/keys.txt", rec = root + "/keys.rec";
    { std::ofstream(keys) << kKeys; }
    const Output played = Session("played", keys, {"--record", rec});
    ASSERT_EQ(played.run.exitCode, 0) << played.run.err;

    // The keys did what they stand for.
    EXPECT_GE(Traced(played, "menuShown", "MENU_INGAME"), 202) << "Enter pressed the focused Play";
    EXPECT_EQ(Traced(played, "state", "playing"), 341);
    for (const char* sound : {"sfx_changelane", "sfx_jump", "sfx_glide"})
        EXPECT_GE(Traced(played, "sound", sound, 341), 341) << sound;
    EXPECT_EQ(Traced(played, "paused", "MENU_INGAME"), 561);
    EXPECT_EQ(Traced(played, "paused", "MENU_INGAME", 562), 601) << "B during the countdown pauses again";
    EXPECT_EQ(Traced(played, "resumed", "MENU_INGAME"), 762) << "the countdown after Escape on the panel";
    EXPECT_GT(Traced(played, "menuShown", "MENU_ENDSCREEN"), 762);
    EXPECT_GE(Traced(played, "menuShown", "MENU_MAINMENU", 1001), 1001) << "B left the end screen";
    // The recording holds the keys as pressed and released.
    std::ifstream in(rec);
    std::stringstream text;
    text << in.rdbuf();
    for (const char* line : {"200 keydown Return", "340 keydown Space", "380 keydown A", "530 keydown GamepadRight",
                             "560 keyup Escape", "580 keydown GamepadStart"})
        EXPECT_NE(text.str().find(line), std::string::npos) << line << " in\n" << text.str();

    const Output replayed = Session("replayed", rec);
    ASSERT_EQ(replayed.run.exitCode, 0) << replayed.run.err;
    ASSERT_EQ(replayed.trace.size(), played.trace.size());
    for (std::size_t i = 0; i < played.trace.size(); ++i) EXPECT_EQ(replayed.trace[i], played.trace[i]) << i;
    nlohmann::json a = played.result, b = replayed.result;
    a.erase("wallSeconds");
    b.erase("wallSeconds");
    EXPECT_EQ(a, b);
}
