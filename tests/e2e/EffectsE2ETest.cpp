#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <algorithm>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Pictures.h"
#include "RunBinary.h"
#include "TempFolderTest.h"

namespace {

namespace fs = std::filesystem;

// Runs of the real binary past the first start, looked at through their traces and pictures.
class EffectsE2E : public TempFolderTest {
protected:
    // A data folder whose player has seen the intro, after a first session long enough to count
    // (a later session keeps the stored quality).
    std::string Seeded(const std::string& name, int quality = 0) {
        const std::string data = dir + "/" + name;
        BinaryRun first = RunVorlen({"--headless", "--frames", "120", "--data-dir", data, "--cloud-dir", Cloud(name)});
        EXPECT_EQ(first.exitCode, 0) << first.err;
        EXPECT_EQ(StorePrefInt(data, "playerSettings_hasSeenIntro", 1), "");
        EXPECT_EQ(StorePrefInt(data, "playerSettings_qualitySetting", quality), "");
        return data;
    }
    std::string Cloud(const std::string& name) const { return dir + "/" + name + "-cloud"; }
    std::string Script(const std::string& name, const std::string& text) const {
        const std::string path = dir + "/" + name + ".script";
        std::ofstream(path) << text;
        return path;
    }
    // Play, then the swipe up: the runner runs straight into the first obstacle of level 1.
    std::string StraightRun(const std::string& extra = "") const {
        return Script("straight", "set mouse-as-touch off\n"
                                  "0 wait UI/Menu_MainMenu/Content/LevelInfo/PlayButton\n"
                                  "20 tap UI/Menu_MainMenu/Content/LevelInfo/PlayButton\n"
                                  "0 wait UI/Menu_Ingame/Shield/Content/ShieldButton\n" +
                                      extra +
                                      "30 down 0 540 960\n31 move 0 540 1136\n32 up 0 540 1136\n");
    }
    // One run of `args` with pictures at `frames`, on a fresh seeded player, optionally without
    // the scene objects at `without`.
    PictureRun Pictures(const std::string& name, std::vector<std::string> args, const std::vector<std::int64_t>& frames,
                        const std::string& without = "", int quality = 0) {
        const std::string data = Seeded(name, quality);
        args.insert(args.end(), {"--data-dir", data, "--cloud-dir", Cloud(name)});
        if (!without.empty()) args.insert(args.end(), {"--without", without});
        return RunForPictures(args, frames);
    }
};

// How much redder the second picture is than the first (mean red less the mean of green and blue).
double Reddening(const Picture& before, const Picture& after, const Region& r = Region::Whole()) {
    auto redness = [&](const Picture& p) {
        const Rgb c = MeanColour(p, r);
        return c.r - (c.g + c.b) / 2;
    };
    return redness(after) - redness(before);
}

const std::string kCamera = "Gameplay/PlayerRoot/FollowRoot/Player/CameraOffset/GameCamera";

// The frame of the first traced event `event` (named `name`, when given) of a run, or -1.
std::int64_t EventFrame(const std::string& out, const std::string& event, const std::string& name = "") {
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = std::min(out.find('\n', at), out.size());
        const nlohmann::json j = nlohmann::json::parse(out.substr(at, end - at), nullptr, false);
        if (!j.is_discarded() && j.is_object() && j.value("event", "") == event && (name.empty() || j.value("name", "") == name))
            return j.value("frame", std::int64_t{-1});
        at = end + 1;
    }
    return -1;
}

// The red flash of a death covers the screen; without its particle system the same frames
// redden far less (the end screen and the kill colour alone).
TEST_F(EffectsE2E, ADeathFlashesTheScreenRed) {
    const std::string traced = Seeded("flash-trace");
    const BinaryRun trace = RunVorlen({"--headless", "--trace", "--frames", "1500", "--script", StraightRun(), "--data-dir", traced,
                                       "--cloud-dir", Cloud("flash-trace")});
    const std::int64_t died = EventFrame(trace.out, "state", "died");
    ASSERT_GT(died, 10) << trace.err;
    const std::vector<std::int64_t> frames = {died - 3, died + 5};
    PictureRun on = Pictures("flash-on", {"--script", StraightRun()}, frames);
    PictureRun off = Pictures("flash-off", {"--script", StraightRun()}, frames, kCamera + "/ScreenEffects/RedSlow");
    ASSERT_TRUE(on.ok()) << on.error;
    ASSERT_TRUE(off.ok()) << off.error;
    const double withFlash = Reddening(on.at(frames[0]), on.at(frames[1]));
    const double without = Reddening(off.at(frames[0]), off.at(frames[1]));
    EXPECT_GT(withFlash, 90) << "the screen turns red";
    EXPECT_GT(withFlash - without, 30) << "the flash is what turns it red";
}

// The largest change of the mean brightness from one picture to the next, 0..255.
double LargestStep(const PictureRun& r, const std::vector<std::int64_t>& frames) {
    double largest = 0;
    for (std::size_t i = 1; i < frames.size(); ++i)
        largest = std::max(largest, std::fabs(MeanColour(r.at(frames[i])).luma() - MeanColour(r.at(frames[i - 1])).luma()));
    return largest;
}

// With reduced flashing and motion the same death changes the screen's brightness from frame
// to frame by at most half as much.
TEST_F(EffectsE2E, ReducedMotionHalvesTheLargestBrightnessStepOfADeath) {
    std::vector<std::int64_t> frames;
    for (std::int64_t f = 416; f <= 450; ++f) frames.push_back(f); // the straight run dies in frame 423
    PictureRun normal = Pictures("death-normal", {"--script", StraightRun()}, frames);
    const std::string data = Seeded("death-reduced");
    ASSERT_EQ(StorePrefInt(data, "playerSettings_reducedMotion", 1), "");
    PictureRun reduced = RunForPictures({"--script", StraightRun(), "--data-dir", data, "--cloud-dir", Cloud("death-reduced")}, frames);
    ASSERT_TRUE(normal.ok()) << normal.error;
    ASSERT_TRUE(reduced.ok()) << reduced.error;
    const double full = LargestStep(normal, frames), calm = LargestStep(reduced, frames);
    std::printf("largest brightness step of a death: %.1f normal, %.1f reduced\n", full, calm);
    EXPECT_GT(full, 10) << "the death is seen at all";
    EXPECT_LE(calm, full / 2);
}

// Switched on while the run waits, the hexagon dome fades in over the upper half of the view;
// without the dome the same frames stay as they were.
TEST_F(EffectsE2E, TheShieldDomeShowsWhenSwitchedOn) {
    const std::string script = Script("shield", "set mouse-as-touch off\n"
                                                "0 wait UI/Menu_MainMenu/Content/LevelInfo/PlayButton\n"
                                                "20 tap UI/Menu_MainMenu/Content/LevelInfo/PlayButton\n"
                                                "0 wait UI/Menu_Ingame/Shield/Content/ShieldButton\n"
                                                "10 tap UI/Menu_Ingame/Shield/Content/ShieldButton\n");
    const std::vector<std::int64_t> frames = {150, 260};
    PictureRun on = Pictures("shield-on", {"--script", script}, frames);
    PictureRun off = Pictures("shield-off", {"--script", script}, frames, "Gameplay/PlayerRoot/FollowRoot/Player/CameraOffset/ShieldEffect");
    ASSERT_TRUE(on.ok()) << on.error;
    ASSERT_TRUE(off.ok()) << off.error;
    EXPECT_GT(ChangedFraction(on.at(150), on.at(260), Region::Top(0.5)), 0.3);
    // The waiting view itself only stirs a little (the prompt, the idle runner).
    EXPECT_LT(ChangedFraction(off.at(150), off.at(260), Region::Top(0.5)), 0.06);
}

// The bot's level 1: its first pickup bursts around the runner, and the end portal fades the
// screen to light. The same run without the burst and the fade is the same picture before each
// event and a clearly different one after it. The events' frames come from a traced run.
TEST_F(EffectsE2E, APickupBurstsAndTheEndPortalFadesToLight) {
    const std::vector<std::string> args = {"--autoplay", "--level", "1", "--until", "gameOver"};
    const std::string traced = Seeded("bot-trace");
    std::vector<std::string> traceArgs = {"--headless", "--trace", "--data-dir", traced, "--cloud-dir", Cloud("bot-trace")};
    traceArgs.insert(traceArgs.end(), args.begin(), args.end());
    const BinaryRun trace = RunVorlen(traceArgs);
    const std::int64_t pickup = EventFrame(trace.out, "pickup"), portal = EventFrame(trace.out, "endPortal");
    ASSERT_GT(pickup, 20) << trace.err;
    ASSERT_GT(portal, pickup + 60) << trace.err;
    const std::vector<std::int64_t> frames = {pickup - 10, pickup + 6, portal - 10, portal + 30};
    PictureRun on = Pictures("bot-on", args, frames);
    PictureRun off = Pictures("bot-off", args, frames, kCamera + "/ScreenEffects/DiamondItem," + kCamera + "/ScreenFade");
    ASSERT_TRUE(on.ok()) << on.error;
    ASSERT_TRUE(off.ok()) << off.error;
    const Region aroundTheRunner{0.2, 0.35, 0.8, 0.75};
    EXPECT_LT(ChangedFraction(on.at(frames[0]), off.at(frames[0]), aroundTheRunner), 0.01) << "before the pickup";
    EXPECT_GT(ChangedFraction(on.at(frames[1]), off.at(frames[1]), aroundTheRunner), 0.08) << "the burst";
    EXPECT_NEAR(MeanColour(on.at(frames[2])).luma(), MeanColour(off.at(frames[2])).luma(), 1) << "before the portal";
    // Half a second in, the widening view brightens both; the fade adds a clear wash of light.
    EXPECT_GT(MeanColour(on.at(frames[3])).luma(), MeanColour(off.at(frames[3])).luma() + 30) << "the fade to light";
}

// Passing a checkpoint lights its ring, which closes round the runner: the ring's top corners of
// the view turn from the dark idle ring to light; without the ring the same frames stay dark.
TEST_F(EffectsE2E, ACheckpointLightsUpWhenPassed) {
    const std::vector<std::string> args = {"--autoplay", "--level", "1", "--until", "gameOver"};
    const std::string traced = Seeded("cp-trace");
    std::vector<std::string> traceArgs = {"--headless", "--trace", "--data-dir", traced, "--cloud-dir", Cloud("cp-trace")};
    traceArgs.insert(traceArgs.end(), args.begin(), args.end());
    const BinaryRun trace = RunVorlen(traceArgs);
    const std::int64_t passed = EventFrame(trace.out, "checkpoint");
    ASSERT_GT(passed, 20) << trace.err;
    const std::vector<std::int64_t> frames = {passed - 6, passed + 4};
    PictureRun on = Pictures("cp-on", args, frames);
    PictureRun off = Pictures("cp-off", args, frames, "Level/Track/Checkpoint_1/Arch");
    ASSERT_TRUE(on.ok()) << on.error;
    ASSERT_TRUE(off.ok()) << off.error;
    const Region corners{0, 0, 1, 0.03};
    const double lit = MeanColour(on.at(frames[1]), corners).luma() - MeanColour(on.at(frames[0]), corners).luma();
    const double bare = MeanColour(off.at(frames[1]), corners).luma() - MeanColour(off.at(frames[0]), corners).luma();
    EXPECT_GT(lit, 40);
    EXPECT_LT(bare, 10);
}

// Low quality drops the glare, the motes and the background shards and draws the lit materials
// with their cheap shader: the same frame differs from high, the glare's sky most of all.
TEST_F(EffectsE2E, LowAndHighQualityPicturesDiffer) {
    const std::vector<std::string> args = {"--autoplay", "--level", "1", "--until", "gameOver"};
    PictureRun high = Pictures("high", args, {900}, "", 0);
    PictureRun low = Pictures("low", args, {900}, "", 2);
    ASSERT_TRUE(high.ok()) << high.error;
    ASSERT_TRUE(low.ok()) << low.error;
    EXPECT_GT(ChangedFraction(high.at(900), low.at(900)), 0.02);
    EXPECT_GT(MeanDifference(high.at(900), low.at(900), Region::Top(0.4)), 1.0);
}

// The first-start intro flies the camera over the level as it lands: pictures five seconds
// apart are different views.
TEST_F(EffectsE2E, TheIntroCameraMoves) {
    PictureRun r = RunForPictures({"--cloud-dir", dir + "/intro-cloud"}, {420, 720});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_GT(ChangedFraction(r.at(420), r.at(720)), 0.3);
}

// The objects of a background scene drawn with one of its beat-pulsed materials, as
// --without paths.
std::string BeatPulsedObjects(const std::string& scene) {
    std::ifstream in(std::string(VORLEN_ASSETS_DIR) + "/scenes/" + scene + ".json");
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded()) return "";
    std::vector<std::string> pulsed;
    std::string paths;
    std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& o, const std::string& parent) {
        const std::string path = parent.empty() ? o.value("name", "") : parent + "/" + o.value("name", "");
        for (const auto& c : o.value("components", nlohmann::json::array())) {
            if (c.value("type", "") == "Background")
                for (const auto& b : c.value("beatMaterials", nlohmann::json::array())) pulsed.push_back(b.value("material", ""));
            for (const auto& m : c.value("sharedMaterials", nlohmann::json::array()))
                if (m.is_string() && std::find(pulsed.begin(), pulsed.end(), m.get<std::string>()) != pulsed.end())
                    paths += (paths.empty() ? "" : ",") + path;
        }
        for (const auto& child : o.value("children", nlohmann::json::array())) walk(child, path);
    };
    for (const auto& o : j.value("objects", nlohmann::json::array())) walk(o, "");
    return paths;
}

// The frames of the traced events `event` (named `name`, when given) of a run, in order.
std::vector<std::int64_t> EventFrames(const std::string& out, const std::string& event, const std::string& name = "") {
    std::vector<std::int64_t> frames;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = std::min(out.find('\n', at), out.size());
        const nlohmann::json j = nlohmann::json::parse(out.substr(at, end - at), nullptr, false);
        if (!j.is_discarded() && j.is_object() && j.value("event", "") == event && (name.empty() || j.value("name", "") == name))
            frames.push_back(j.value("frame", std::int64_t{-1}));
        at = end + 1;
    }
    return frames;
}

// Whether the world stands upright through the frames `from` to `to` of a run whose rotators
// started turning it at `turns`: each turn is undone by the next, so it is upright before the
// first and again a while after every second one. The sun's glare sits in its corner of the sky
// and the sky above the track only then.
bool Upright(const std::vector<std::int64_t>& turns, std::int64_t from, std::int64_t to) {
    constexpr std::int64_t kTurning = 120; // frames a turn takes to settle, with room to spare
    std::size_t before = 0;
    while (before < turns.size() && turns[before] <= from) ++before;
    if (before % 2 != 0) return false;
    if (before > 0 && from - turns[before - 1] < kTurning) return false;
    return before == turns.size() || turns[before] > to;
}

// On each beat the background's pillars and rings flare up and fade: a few frames after a beat
// the background is brighter than just before it. Without the pulsed objects the same frames
// (the view runs on the same way) barely brighten.
TEST_F(EffectsE2E, TheBackgroundPulsesOnTheBeat) {
    const std::vector<std::string> args = {"--autoplay", "--level", "1", "--until", "gameOver"};
    const std::string traced = Seeded("beat-trace");
    std::vector<std::string> traceArgs = {"--headless", "--trace", "--frames", "1200", "--data-dir", traced, "--cloud-dir", Cloud("beat-trace")};
    traceArgs.insert(traceArgs.end(), args.begin(), args.end());
    const BinaryRun trace = RunVorlen(traceArgs);
    const std::vector<std::int64_t> beats = EventFrames(trace.out, "beat");
    ASSERT_GT(beats.size(), 30u) << trace.err;
    const std::string pulsed = BeatPulsedObjects("Background_01");
    ASSERT_NE(pulsed.find("Background/"), std::string::npos) << "no object of Background_01 is beat-pulsed";
    // A whole bar: the pillars flare on two of its beats, the rings on all four.
    std::vector<std::int64_t> frames;
    for (std::size_t i = 20; i < 24; ++i) frames.insert(frames.end(), {beats[i] - 1, beats[i] + 4});
    PictureRun on = Pictures("beat-on", args, frames);
    PictureRun off = Pictures("beat-off", args, frames, pulsed);
    ASSERT_TRUE(on.ok()) << on.error;
    ASSERT_TRUE(off.ok()) << off.error;
    const Region background{0, 0.3, 1, 0.55};
    double strongest = 0, strongestBare = 0;
    for (std::size_t i = 0; i < frames.size(); i += 2) {
        const double pulse = MeanColour(on.at(frames[i + 1]), background).luma() - MeanColour(on.at(frames[i]), background).luma();
        const double bare = MeanColour(off.at(frames[i + 1]), background).luma() - MeanColour(off.at(frames[i]), background).luma();
        EXPECT_GT(pulse, bare + 0.5) << "the beat at frame " << frames[i] + 1;
        strongest = std::max(strongest, pulse);
        strongestBare = std::max(strongestBare, bare);
    }
    EXPECT_GT(strongest, 4) << "the pillars' flare";
    EXPECT_LT(strongestBare, 1.5);
}

// The sun's glare hides while something stands between it and the camera, and shows again
// when the way is clear. On high, in the glare's corner of the sky, a run and the same run
// without the glare differ clearly at one moment and not at all a little later, as something
// passes in front of the sun. The moment is the level's first hide of the glare while the world
// stands upright (the traced "glareHidden"); everything else in that corner is the same in both.
TEST_F(EffectsE2E, TheGlareHidesBehindWhatPassesInFrontOfIt) {
    const std::vector<std::string> args = {"--autoplay", "--level", "3", "--until", "gameOver"};
    const std::string traced = Seeded("glare-trace");
    std::vector<std::string> traceArgs = {"--headless", "--trace", "--data-dir", traced, "--cloud-dir", Cloud("glare-trace")};
    traceArgs.insert(traceArgs.end(), args.begin(), args.end());
    const BinaryRun trace = RunVorlen(traceArgs);
    const std::vector<std::int64_t> turns = EventFrames(trace.out, "soundQueued", "sfx_rotate");
    std::int64_t hide = -1;
    for (std::int64_t h : EventFrames(trace.out, "glareHidden"))
        if (Upright(turns, h - 90, h + 60)) {
            hide = h;
            break;
        }
    ASSERT_GT(hide, 90) << "level 3 never hides the glare while the world stands upright\n" << trace.err;
    // Every sixth frame around it, and every second one while the glare fades out and back.
    std::vector<std::int64_t> frames;
    for (std::int64_t f = hide - 84; f <= hide + 54; f += 6) frames.push_back(f);
    for (std::int64_t f = hide + 1; f <= hide + 29; f += 2) frames.push_back(f);
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    PictureRun on = Pictures("glare-on", args, frames);
    PictureRun off = Pictures("glare-off", args, frames, "Glare");
    ASSERT_TRUE(on.ok()) << on.error;
    ASSERT_TRUE(off.ok()) << off.error;
    const Region glare{0.55, 0.15, 1, 0.35};
    std::int64_t shown = -1, hidden = -1;
    double most = -1, least = 1e9;
    for (std::int64_t f : frames) {
        const double d = MeanDifference(on.at(f), off.at(f), glare);
        if (d > most) most = d, shown = f;
        if (d < least) least = d, hidden = f;
    }
    EXPECT_GT(most, 8) << "the glare at frame " << shown << " (hidden at " << hide << ")";
    EXPECT_LT(least, 0.5) << "hidden at frame " << hidden << " (hidden at " << hide << ")";
    EXPECT_LT(std::abs(shown - hidden), 90) << "within a second and a half";
    EXPECT_LT(ChangedFraction(on.at(hidden), off.at(hidden)), 0.001) << "the glare is all that differs";
}

// A hammer's blows shake the camera while the runner passes close by: around the blows the view
// is knocked off its course, and with the shake triggers switched off it keeps its course.
TEST_F(EffectsE2E, AHammerBlowShakesTheCamera) {
    const std::vector<std::string> args = {"--autoplay", "--level", "3", "--until", "gameOver"};
    const std::string traced = Seeded("shake-trace");
    std::vector<std::string> traceArgs = {"--headless", "--trace", "--data-dir", traced, "--cloud-dir", Cloud("shake-trace")};
    traceArgs.insert(traceArgs.end(), args.begin(), args.end());
    const BinaryRun trace = RunVorlen(traceArgs);
    // The first hammer met while the world stands upright: it strikes on every other beat until
    // it is passed, and the runner is near it for the last few blows.
    const std::vector<std::int64_t> turns = EventFrames(trace.out, "soundQueued", "sfx_rotate");
    std::int64_t first = -1;
    for (std::int64_t f : EventFrames(trace.out, "effectActivated", "Effect_Shake"))
        if (Upright(turns, f - 10, f + 280)) {
            first = f;
            break;
        }
    ASSERT_GT(first, 20) << "level 3 has no hammer blow while the world stands upright\n" << trace.err;
    std::vector<std::int64_t> frames = {first - 10};
    for (std::int64_t f = first + 100; f <= first + 280; f += 10) frames.push_back(f);
    PictureRun on = Pictures("shake-on", args, frames);
    PictureRun off = Pictures("shake-off", args, frames, "Managers/PoolManager/Effects");
    ASSERT_TRUE(on.ok()) << on.error;
    ASSERT_TRUE(off.ok()) << off.error;
    // The sky and the background above the track: the shake's dust and the pickups' bursts are
    // lower down.
    const Region above = Region::Top(0.3);
    EXPECT_LT(ChangedFraction(on.at(frames[0]), off.at(frames[0]), above), 0.002) << "before the first blow";
    double most = 0;
    std::int64_t at = -1;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const double moved = ChangedFraction(on.at(frames[i]), off.at(frames[i]), above);
        if (moved > most) most = moved, at = frames[i];
    }
    EXPECT_GT(most, 0.06) << "the view shaken at frame " << at;
}

// A level started from the command line keeps its own background: the main menu's first
// transition must not bring the first page's background back over it.
TEST_F(EffectsE2E, ALevelFromTheCommandLineKeepsItsBackground) {
    const std::string data = Seeded("level5");
    BinaryRun r = RunVorlen({"--headless", "--autoplay", "--level", "5", "--frames", "300", "--trace", "--data-dir", data,
                             "--cloud-dir", dir + "/level5-cloud"});
    ASSERT_NE(r.out.find("\"state\":\"timeout\""), std::string::npos) << "still playing at the frame limit: " << r.err;
    std::vector<std::string> backgrounds;
    std::size_t at = 0;
    while ((at = r.out.find("\"sceneLoaded\"", at)) != std::string::npos) {
        const std::size_t end = r.out.find('\n', at);
        const nlohmann::json j = nlohmann::json::parse(r.out.substr(r.out.rfind('\n', at) + 1, end - r.out.rfind('\n', at) - 1), nullptr, false);
        if (!j.is_discarded() && j.value("name", "").rfind("Background_", 0) == 0) backgrounds.push_back(j["name"]);
        at = end;
    }
    EXPECT_EQ(backgrounds, std::vector<std::string>{"Background_05"});
}

} // namespace
