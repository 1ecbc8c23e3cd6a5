#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunBinary.h"
#include "SessionOutput.h"

namespace {

// Level 1, frames counted from the one in which the in-game menu has moved in: a swipe up
// starts the run, a pause and a resume with its countdown, two lane changes pass the first
// blocks (tile 8) and the gap beside the middle lane (tile 20), the run passes the checkpoint
// at tile 32 and meets the spikes across the track at tile 37.
const char* const kRun[] = {
    "47 down 0 540 500",  "48 move 0 540 600",  "49 move 0 540 750",  "50 up 0 540 800",
    "97 tap UI/Menu_Ingame/Top/PauseButton", "157 tap UI/Menu_Ingame/PausePanel/Content/ResumeButton",
    "410 down 0 400 900", "411 move 0 500 900", "412 move 0 650 900", "413 up 0 700 900",
    "770 down 0 700 900", "771 move 0 600 900", "772 move 0 450 900", "773 up 0 400 900",
};
const std::string kUseButton = "UI/Popups/Popup_Checkpoint/Window/UseButton";

class CheckpointE2E : public testing::Test {
protected:
    std::string root;
    int shown = 0;

    void SetUp() override {
        char buf[] = "/tmp/vorlen-e2e-checkpoint-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root = buf;
        ASSERT_EQ(SeedSeenIntro(root + "/seed", root + "/cloud"), "");
        std::ofstream(root + "/none.txt") << "# no input\n";
        Output probe = Play(400, "none.txt");
        shown = Traced(probe, "menuShown", "MENU_INGAME");
        ASSERT_GT(shown, 0) << probe.run.out;
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Writes the run's script, shifted to the in-game menu's frame, plus `extra` absolute lines.
    void WriteScript(const std::string& name, const std::vector<std::string>& extra) {
        std::ofstream out(root + "/" + name);
        out << "# run into the block past the checkpoint\n";
        for (const char* line : kRun) {
            std::istringstream in(line);
            int frame = 0;
            in >> frame;
            std::string rest;
            std::getline(in, rest);
            out << (shown + frame) << rest << '\n';
        }
        for (const auto& line : extra) out << line << '\n';
    }

    Output Play(int frames, const std::string& script) {
        const std::string data = root + "/run" + std::to_string(frames) + script;
        std::filesystem::copy(root + "/seed", data, std::filesystem::copy_options::recursive);
        return ParseOutput(RunVorlen({"--headless", "--level", "1", "--frames", std::to_string(frames), "--trace", "--dump-ui",
                                      "--script", root + "/" + script, "--data-dir", data, "--cloud-dir", data + "-cloud"}));
    }
};

TEST_F(CheckpointE2E, DeathAfterTheCheckpointShowsThePopupAndItsUseButtonContinuesFromThere) {
    // The death presentation ends in the checkpoint popup, shown once, with its use button up.
    WriteScript("die.txt", {});
    Output died = Play(shown + 1600, "die.txt");
    ASSERT_EQ(died.run.exitCode, 0) << died.run.err;
    const int death = Traced(died, "state", "died");
    ASSERT_GT(death, shown) << died.run.out;
    const int popup = Traced(died, "popupShown", "POPUP_CHECKPOINT");
    EXPECT_GT(popup, death + 30) << "the popup follows the kill animation";
    EXPECT_LT(popup, death + 90);
    EXPECT_EQ(Count(died, "popupShown", "POPUP_CHECKPOINT"), 1);
    EXPECT_EQ(died.result["state"]["state"], "died");
    EXPECT_EQ(died.result["state"]["checkpointReached"], 1);
    EXPECT_EQ(Traced(died, "menuPushed", "MENU_ENDSCREEN"), -1);
    ASSERT_TRUE(died.ui.contains(kUseButton)) << died.run.out;
    EXPECT_TRUE(died.ui[kUseButton].value("hitTestable", false));
    const double percentAtDeath = died.result["state"]["percentageCompleted"];
    // The trace names what killed the runner and where, on the frame of the death.
    const std::vector<nlohmann::json> deaths = Events(died, "death");
    ASSERT_EQ(deaths.size(), 1u) << died.run.out;
    EXPECT_EQ(deaths[0]["frame"], death);
    EXPECT_FALSE(deaths[0].value("object", "").empty()) << deaths[0].dump();
    EXPECT_GT(deaths[0].value("tile", 0), 0) << deaths[0].dump();
    ASSERT_EQ(Events(died, "checkpoint").size(), 1u);
    EXPECT_LT(Events(died, "checkpoint")[0].value("frame", 0), death);

    // Its use button puts the run back at the checkpoint; a swipe up goes on from there.
    const int tap = popup + 60, swipe = popup + 240;
    WriteScript("use.txt", {std::to_string(tap) + " tap " + kUseButton, std::to_string(swipe) + " down 0 540 500",
                            std::to_string(swipe + 1) + " move 0 540 600", std::to_string(swipe + 2) + " move 0 540 750",
                            std::to_string(swipe + 3) + " up 0 540 800"});
    Output used = Play(swipe + 30, "use.txt");
    ASSERT_EQ(used.run.exitCode, 0) << used.run.err;
    const int useFrame = Traced(used, "state", "useCheckpoint", death);
    EXPECT_GE(useFrame, tap);
    EXPECT_LE(useFrame, tap + 2) << "a tap is a press and a release";
    EXPECT_EQ(Traced(used, "popupClosed", "POPUP_CHECKPOINT", tap), Traced(used, "popupClosed", "POPUP_CHECKPOINT"));
    EXPECT_GE(Traced(used, "popupClosed", "POPUP_CHECKPOINT"), tap);
    ASSERT_EQ(Events(used, "continue").size(), 1u);
    EXPECT_EQ(Events(used, "continue")[0]["frame"], useFrame);
    const int resumed = Traced(used, "state", "playing", useFrame);
    EXPECT_GE(resumed, swipe) << used.run.out;
    EXPECT_EQ(used.result["state"]["state"], "playing");
    EXPECT_EQ(used.result["state"]["hasUsedCheckpoint"], true);
    EXPECT_EQ(Count(used, "popupShown", "POPUP_CHECKPOINT"), 1);
    EXPECT_EQ(Traced(used, "menuPushed", "MENU_ENDSCREEN"), -1);
    const double percent = used.result["state"]["percentageCompleted"];
    EXPECT_LT(percent, percentAtDeath) << "back at the checkpoint, before the block";
    EXPECT_GT(percent, 0.1);
}

} // namespace
