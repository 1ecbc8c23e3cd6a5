#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "RunBinary.h"

namespace fs = std::filesystem;

namespace {

struct TapCase {
    const char* name;
    int framesLate; // every tap this many 60 Hz frames after its click
    int offsetMs;
};

// The player opens the audio offset from the options and taps along to the metronome; the
// median error of the taps is stored on this device.
TEST(AudioOffsetE2E, TapsAlongToTheMetronomeSetTheOffset) {
    const TapCase cases[] = {
        {"on the click", 0, 0},
        {"two frames late", 2, 33},
        {"one frame early", -1, -17},
    };
    for (const TapCase& c : cases) {
        char buf[] = "/tmp/vorlen-e2e-offset-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        const std::string root = buf;
        ASSERT_EQ(SeedSeenIntro(root + "/data", root + "/cloud"), "");
        const std::string script = root + "/taps.txt";
        {
            std::ofstream s(script);
            s << "0 wait UI/Menu_MainMenu/Content/OptionsButton\n30 tap UI/Menu_MainMenu/Content/OptionsButton\n"
              << "0 wait UI/Popup_Options/Window/AudioOffsetButton\n60 tap UI/Popup_Options/Window/AudioOffsetButton\n"
              << "0 wait UI/Popup_AudioOffset/Window/TapButton\n60 tap UI/Popup_AudioOffset/Window/TapButton\n";
            // The metronome starts with the button's release; a click every 0.6 s (36 frames),
            // four to listen to, then sixteen to tap.
            for (int k = 4; k < 20; ++k) s << (61 + 36 * k + c.framesLate) << " tap UI/Popup_AudioOffset/Window/TapArea\n";
        }
        const std::vector<std::string> dirs = {"--data-dir", root + "/data", "--cloud-dir", root + "/cloud"};
        std::vector<std::string> args = {"--headless", "--frames", "1400", "--script", script};
        args.insert(args.end(), dirs.begin(), dirs.end());
        const BinaryRun run = RunVorlen(args);
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.err;
        std::vector<std::string> dump = {"--headless", "--dump-prefs"};
        dump.insert(dump.end(), dirs.begin(), dirs.end());
        const BinaryRun prefs = RunVorlen(dump);
        const auto j = nlohmann::json::parse(prefs.LastLine(), nullptr, false);
        ASSERT_TRUE(j.is_object()) << prefs.out;
        EXPECT_EQ(j["local"].value("playerSettings_audioOffset", -999), c.offsetMs) << c.name;
        EXPECT_FALSE(j["cloud"].contains("playerSettings_audioOffset")) << "the offset belongs to this device";
        fs::remove_all(root);
    }
}

} // namespace
