/*
 * Feeds small charts written inline, and the shipped ones read from the assets folder, through the
 * chart tool, and checks the scene JSON built from good text and the place reported for bad text.
 * Text goes through Parse into a Chart, and BuildScene, CheckSong or Count work on that, so tests
 * that need the result stop at a failed parse. Parse and CheckSong put their findings into a
 * vector the caller owns, and Format turns one into a line of file, line, column and message.
 * Several tests rely on kGood's exact tiles and line numbers, so an edit to it reaches all of
 * them.
 */
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tools/chart/Chart.h"
#include "tools/chart/ChartSongs.h"

namespace {

const char* kGood = "bpm 120\n"
                    "length 6\n"
                    "text 3 TUTORIAL_RIGHT right countdown\n"
                    "checkpoint 2\n"
                    "track\n"
                    ".  diamond   .\n"
                    "_  .         hammer(from=right,beatsBetweenHammers=2)\n"
                    ".  _crown    .\n"
                    ".  rotator(direction=right) .\n"
                    ".  .         disappearing(toggleIterations=0)\n"
                    ".  .         .\n"
                    "end\n";

// One faulty chart and where its first diagnostic must point. The test looks at the first one
// alone, so the intended fault has to be the one found first.
struct BadCase {
    const char* name;
    std::string text;
    int line, column;
    const char* message;
};

class BadChart : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadChart, NamesLineAndColumn) {
    const BadCase& c = GetParam();
    chart::Chart out;
    std::vector<chart::Diagnostic> errors;
    EXPECT_FALSE(chart::Parse(c.text, out, errors));
    // front() needs an entry, so an empty list has to end the test here.
    ASSERT_FALSE(errors.empty());
    const std::string all = chart::Format("levels/07.chart", errors.front());
    EXPECT_EQ(errors.front().line, c.line) << all;
    EXPECT_EQ(errors.front().column, c.column) << all;
    // A fragment is enough, so the wording around it can change without touching the table.
    EXPECT_NE(all.find(c.message), std::string::npos) << all;
    // rfind with a start of 0 can match at position 0 alone, so this asks whether the text begins
    // with the file, line and column.
    EXPECT_EQ(all.rfind("levels/07.chart:" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": ", 0), 0u) << all;
}

// The last argument names each case after its name field. GoogleTest wants these names unique and
// made of letters and digits, so a new row needs one of that sort.
INSTANTIATE_TEST_SUITE_P(
    Errors, BadChart,
    ::testing::Values(
        BadCase{"UnknownObject", "bpm 120\nlength 3\ntrack\n. . .\n.  trampoline .\n. . .\nend\n", 5, 4, "unknown object \"trampoline\""},
        BadCase{"LaneOutOfRange", "bpm 120\nlength 3\ntrack\n. . . diamond\n. . .\n. . .\nend\n", 4, 7, "lane out of range"},
        BadCase{"MissingEnd", "bpm 120\nlength 3\ntrack\n. . .\n. . .\n. . .\n", 7, 1, "missing \"end\""},
        BadCase{"ZeroTempo", "bpm 0\nlength 3\ntrack\n. . .\n. . .\n. . .\nend\n", 1, 5, "tempo must be positive"},
        BadCase{"NegativeTempo", "bpm -90\nlength 3\ntrack\n. . .\n. . .\n. . .\nend\n", 1, 5, "tempo must be positive"},
        BadCase{"ZeroLength", "bpm 120\nlength 0\ntrack\nend\n", 2, 8, "length must be positive"},
        BadCase{"CheckpointPastTheEnd", "bpm 120\nlength 3\ncheckpoint 9\ntrack\n. . .\n. . .\n. . .\nend\n", 3, 12, "off the track"},
        BadCase{"CheckpointBeforeTheStart", "bpm 120\nlength 3\ncheckpoint -1\ntrack\n. . .\n. . .\n. . .\nend\n", 3, 12, "off the track"},
        BadCase{"BadParameter", "bpm 120\nlength 3\ntrack\n. hammer(beats=2) .\n. . .\n. . .\nend\n", 4, 10, "no parameter \"beats\""},
        BadCase{"BadChoice", "bpm 120\nlength 3\ntrack\n. rotator(direction=up) .\n. . .\n. . .\nend\n", 4, 21, "must be one of left, right"},
        BadCase{"SpanningKindInSideLane", "bpm 120\nlength 3\ntrack\ncolorswitch . .\n. . .\n. . .\nend\n", 4, 1, "middle lane"},
        BadCase{"RowsDoNotMatchLength", "bpm 120\nlength 4\ntrack\n. . .\n. . .\n. . .\nend\n", 7, 1, "3 rows but the length is 4"},
        BadCase{"TextOffTheTrack", "bpm 120\nlength 3\ntext 9 TUTORIAL_UP up\ntrack\n. . .\n. . .\n. . .\nend\n", 3, 6, "off the track"},
        BadCase{"TextWithABadDirection", "bpm 120\nlength 3\ntext 1 TUTORIAL_UP sideways\ntrack\n. . .\n. . .\n. . .\nend\n", 3, 20, "expected a direction"},
        BadCase{"TooFewLanes", "bpm 120\nlength 3\ntrack\n. .\n. . .\n. . .\nend\n", 4, 4, "needs three lanes"},
        BadCase{"BlinkTooLate", "bpm 120\nlength 3\ntrack\n. disappearing(hideAt=6) .\n. . .\n. . .\nend\n", 4, 3,
                "hideAt must be from 0.5 to 5 tiles"},
        BadCase{"BlinkGivenTwice", "bpm 120\nlength 3\ntrack\n. disappearing(hideAt=2,toggleIterations=1) .\n. . .\n. . .\nend\n", 4, 3,
                "leave out toggleIterations"},
        BadCase{"GateTooNearTheStart", "bpm 120\nlength 6\ntrack\n. . .\n. . .\n. . .\n. lasergate .\n. . .\n. . .\nend\n", 7, 3,
                "wakes before the run starts"}),
    [](const auto& p) { return std::string(p.param.name); });

// Goes from the whole to the parts: what the level component says, the order of its object
// references, then single objects looked up by name. A name carries kind, tile and lane, as in
// Hammer_001_R for tile 1 in the right lane.
TEST(Chart, GoodChartBuildsASortedLevelScene) {
    chart::Chart c;
    std::vector<chart::Diagnostic> errors;
    ASSERT_TRUE(chart::Parse(kGood, c, errors)) << chart::Format("good", errors.front());
    EXPECT_EQ(c.length, 6);
    // Six rows, yet the run ends on tile 4, where the portal is looked up further down as
    // EndPortal_004_M.
    EXPECT_EQ(c.endTile, 4);
    const nlohmann::json scene = chart::BuildScene(c, "Level_09");
    const nlohmann::json& root = scene["objects"][0];
    const nlohmann::json& level = root["components"][0];
    EXPECT_EQ(level["type"], "Level");
    EXPECT_EQ(level["levelBPM"], 120.0);
    EXPECT_EQ(level["length"], 6);
    EXPECT_EQ(root["components"][1]["clip"], "Sound/Music/Level_09");
    // 18 cells less the gap, the gap under the crown and the disappearing tile, plus 5 objects and the portal.
    ASSERT_EQ(level["levelObjects"].size(), 15u + 5u + 1u);
    // The pointers lead into the const scene, which outlives the map, so they stay valid. Looking
    // up an unknown name with [] would add a null pointer, hence the count check before the loop
    // below dereferences one.
    std::map<std::string, const nlohmann::json*> byName;
    for (const auto& o : root["children"][0]["children"]) byName[o["name"].get<std::string>()] = &o;
    // Lies before the first tile, so the first object passes. Equal z is allowed below, since the
    // three lanes of a tile lie side by side.
    double lastZ = -1;
    for (const auto& ref : level["levelObjects"]) {
        const std::string r = ref.get<std::string>();
        // A reference reads "Level/Track/", the name, a colon and the component. The prefix has 12
        // characters, so the name starts at 12 and its length is the colon's position less 12.
        const std::string name = r.substr(std::string("Level/Track/").size(), r.find(':') - std::string("Level/Track/").size());
        ASSERT_TRUE(byName.count(name)) << r;
        const double z = (*byName[name])["transform"]["position"][2].get<double>();
        EXPECT_GE(z, lastZ) << "sorted along the run: " << r;
        lastZ = z;
    }
    EXPECT_FALSE(byName.count("Tile_001_L")) << "a gap has no floor";
    EXPECT_FALSE(byName.count("Tile_002_M")) << "\"_crown\" has no floor under it";
    ASSERT_TRUE(byName.count("Hammer_001_R"));
    const nlohmann::json& hammer = *byName["Hammer_001_R"];
    // Tiles are 1.5 long and an object stands at the middle of its own: tile 1 gives 1.5 + 0.75 =
    // 2.25 in z. Lanes are 1.5 apart with the middle one at 0, so the right lane has x 1.5.
    EXPECT_EQ(hammer["transform"]["position"], nlohmann::json::array({1.5, 0.0, 2.25}));
    // "from=right" shows up as a half turn of the transform, while beatsBetweenHammers goes into
    // the component's overrides.
    EXPECT_EQ(hammer["transform"]["rotation"][1], 180);
    EXPECT_EQ(hammer["overrides"][".:LevelObject_Hammer"]["beatsBetweenHammers"], 2);
    EXPECT_EQ(hammer["overrides"][".:LevelObject_Hammer"]["level"], "Level:Level");
    EXPECT_EQ((*byName["Collectable_002_M"])["overrides"][".:LevelObject_Collectable"]["type"], "crown");
    EXPECT_EQ((*byName["Rotator_003_M"])["overrides"][".:LevelObject_Rotator"]["direction"], "right");
    ASSERT_TRUE(byName.count("EndPortal_004_M"));
    ASSERT_TRUE(byName.count("Checkpoint_1"));
    // Checkpoints and tutorial marks sit where their tile begins, not at its middle: tile 2 gives
    // 2 * 1.5 = 3.0, and the mark on tile 3 gives 4.5.
    EXPECT_EQ((*byName["Checkpoint_1"])["transform"]["position"][2], 3.0);
    EXPECT_EQ((*byName["Checkpoint_1"])["prefab"], "prefabs/Checkpoint") << "drawn, and lit when passed";
    ASSERT_TRUE(byName.count("TutorialMark_1"));
    EXPECT_EQ((*byName["TutorialMark_1"])["transform"]["position"][2], 4.5);
    // Guards the index 2 used next.
    ASSERT_GE(root["components"].size(), 3u);
    const nlohmann::json& tutorial = root["components"][2];
    EXPECT_EQ(tutorial["type"], "TutorialHandler");
    ASSERT_EQ(tutorial["texts"].size(), 1u);
    EXPECT_EQ(tutorial["texts"][0]["direction"], "right");
    EXPECT_EQ(tutorial["texts"][0]["countDown"], true);
    EXPECT_EQ(tutorial["texts"][0]["id"], "TUTORIAL_RIGHT");
    EXPECT_EQ(tutorial["texts"][0]["textTransform"], "Level/Track/TutorialMark_1");
}

// A laser gate is decor, not tweened, and its bar runs at the level's tempo: its clips are
// authored at 120 BPM.
// A tile given by where the runner is when it goes: three equal steps from its landing, 5.5
// tiles ahead with the defaults, to `hideAt` tiles; with a later landing the steps shrink.
TEST(Chart, BlinkingTileGoesWhenTheRunnerIsHideAtTilesAway) {
    // Each step is the landing distance less hideAt, over three, at 0.5 s a tile. With hideAt=2
    // that is (5.5 - 2) / 3 * 0.5 = 0.583 s. A delay of 2 beats brings the landing one tile
    // nearer, to 4.5, which gives (4.5 - 2) / 3 * 0.5 = 0.417 s.
    const struct {
        const char* name;
        const char* cell;
        double step;
    } cases[] = {
        {"TwoTilesAway", "disappearing(hideAt=2)", 3.5 / 3 * 0.5},
        {"HalfATileAway", "disappearing(hideAt=0.5)", 5.0 / 3 * 0.5},
        {"LandingLater", "disappearing(hideAt=2,tweenInBeatDelay=2)", 2.5 / 3 * 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chart::Chart out;
        std::vector<chart::Diagnostic> errors;
        const std::string text = std::string("bpm 120\nlength 3\ntrack\n. ") + c.cell + " .\n. . .\n. . .\nend\n";
        ASSERT_TRUE(chart::Parse(text, out, errors)) << chart::Format("x.chart", errors.front());
        ASSERT_EQ(out.objects.size(), 1u);
        const auto& v = out.objects[0].values;
        EXPECT_NEAR(v.at("timeVisible").get<double>(), c.step, 1e-9);
        EXPECT_NEAR(v.at("timeInvisible").get<double>(), c.step, 1e-9);
        // Stays at three whatever hideAt is; the length of a step takes up the difference.
        EXPECT_EQ(v.at("toggleIterations").get<int>(), 3);
        EXPECT_FALSE(out.floor[0][1]) << "the blinking tile is the floor";
    }
}

// The beam to glide under is its own prefab on a kill object.
TEST(Chart, OverheadBeamIsAKillObjectOfItsOwn) {
    chart::Chart out;
    std::vector<chart::Diagnostic> errors;
    ASSERT_TRUE(chart::Parse("bpm 120\nlength 3\ntrack\noverhead overhead overhead\n. . .\n. . .\nend\n", out, errors));
    const nlohmann::json scene = chart::BuildScene(out, "Level_09");
    int beams = 0;
    // Children without a prefab are passed over: value() gives its fallback for a missing key,
    // where at() would throw.
    for (const auto& o : scene["objects"][0]["children"][0]["children"])
        if (o.value("prefab", "") == "prefabs/LevelObject_Overhead") ++beams;
    EXPECT_EQ(beams, 3);
    EXPECT_EQ(chart::FindKind("overhead")->component, "LevelObject_KillObject");
}

// The gate stands on tile 4, as a gate needs time to wake: one on tile 3 at 120 BPM is among the
// rejected charts above. The tempo must differ from 120 here, or a speed left at 1 would go
// unnoticed.
TEST(Chart, LaserGateIsDecorAtTheLevelTempo) {
    const std::string text = "bpm 150\nlength 8\ntrack\n. . .\n. . .\n. . .\n. . .\n"
                             ". lasergate(animationType=middleOut) .\n. . .\n. . .\n. . .\nend\n";
    chart::Chart c;
    std::vector<chart::Diagnostic> errors;
    ASSERT_TRUE(chart::Parse(text, c, errors)) << chart::Format("gate", errors.front());
    const nlohmann::json scene = chart::BuildScene(c, "Level_09");
    const nlohmann::json& root = scene["objects"][0];
    const nlohmann::json& level = root["components"][0];
    ASSERT_EQ(level["levelDecore"].size(), 1u);
    EXPECT_EQ(level["levelDecore"][0], "Level/Track/Animated_004_M:LevelDecore_Animated");
    // Decor is listed in levelDecore alone; a gate among the level objects would be handled as one
    // of them.
    for (const auto& ref : level["levelObjects"]) EXPECT_EQ(ref.get<std::string>().find("Animated_"), std::string::npos) << ref;
    // Stays null unless the name turns up, so the ASSERT_NE has to come before the first
    // dereference.
    const nlohmann::json* gate = nullptr;
    for (const auto& o : root["children"][0]["children"])
        if (o["name"] == "Animated_004_M") gate = &o;
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ((*gate)["prefab"], "prefabs/LevelDecore_LaserGate");
    EXPECT_EQ((*gate)["transform"]["position"], nlohmann::json::array({0.0, 0.0, 6.75}));
    EXPECT_EQ((*gate)["overrides"][".:LevelDecore_Animated"]["animationType"], "middleOut");
    // The level's tempo over that of the clips: 150 / 120 = 1.25.
    EXPECT_DOUBLE_EQ((*gate)["overrides"][".:Animator"]["speed"].get<double>(), 1.25);
}

TEST(Chart, SongMustMatchTempoAndLength) {
    chart::Chart c;
    std::vector<chart::Diagnostic> errors;
    ASSERT_TRUE(chart::Parse(kGood, c, errors));
    struct Case {
        const char* list;
        int line;
        const char* message;
    } cases[] = {
        {R"({"songs":[{"name":"Level_09","bpm":120,"beats":6,"seed":1}]})", 0, ""},
        {R"({"songs":[{"name":"Level_09","bpm":128,"beats":6,"seed":1}]})", 1, "not at the level's tempo"},
        {R"({"songs":[{"name":"Level_09","bpm":120,"beats":4,"seed":1}]})", 2, "fewer than the level's length"},
        {R"({"songs":[{"name":"Level_01","bpm":120,"beats":6}]})", 1, "is not in music.json"},
        {R"([1,2)", 1, "not a song list"},
    };
    for (const Case& k : cases) {
        // The cases share one vector, and the count of one below must be of this case alone.
        errors.clear();
        chart::CheckSong(kGood, c, "Level_09", k.list, "music.json", errors);
        if (k.line == 0) {
            EXPECT_TRUE(errors.empty()) << k.list;
            continue;
        }
        ASSERT_EQ(errors.size(), 1u) << k.list;
        EXPECT_EQ(errors[0].line, k.line) << k.list;
        EXPECT_NE(errors[0].message.find(k.message), std::string::npos) << errors[0].message;
    }
}

// The fixed seed gives the same 2000 texts on each run, so a failure can be repeated. Each text is
// kGood cut at a random place, with up to three bytes overwritten.
TEST(Chart, DamagedChartsGiveErrorsNotCrashes) {
    const std::string good = kGood;
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        // Modulo size + 1 allows each length from 0 up to the whole text, so the uncut chart can
        // come up too.
        std::string t = good.substr(0, rng() % (good.size() + 1));
        const int flips = static_cast<int>(rng() % 4);
        // The check for an empty text protects the modulo, since rng() % 0 is undefined. The new
        // byte can have any of the 256 values, so control characters and bytes above 127 reach the
        // parser.
        for (int f = 0; f < flips && !t.empty(); ++f) t[rng() % t.size()] = static_cast<char>(rng() % 256);
        chart::Chart c;
        std::vector<chart::Diagnostic> errors;
        const bool ok = chart::Parse(t, c, errors);
        // Result and list must agree: no failure without a reason and no success with errors left
        // in the list.
        EXPECT_EQ(ok, errors.empty());
        for (const auto& e : errors) {
            EXPECT_GE(e.line, 1);
            EXPECT_GE(e.column, 1);
            EXPECT_FALSE(e.message.empty());
        }
        // Damage can still leave a chart that Parse accepts, and whatever it accepts BuildScene
        // must be able to build.
        if (ok) {
            EXPECT_TRUE(chart::BuildScene(c, "Level_00").is_object());
        }
    }
}

// The shipped levels: valid, rising in tempo, each with checkpoints and the catalogue's counts,
// and together every kind.
TEST(Chart, ShippedLevels) {
    // Gathered over all levels, because the last check is on the union; no single level has to use
    // each kind.
    std::set<std::string> kinds;
    double lastBpm = 0;
    int levels = 0;
    std::string songs;
    {
        std::ifstream in(std::string(VORLEN_ASSETS_DIR) + "/audio/music.json");
        std::ostringstream ss;
        ss << in.rdbuf();
        songs = ss.str();
    }
    for (int n = 1; n <= 8; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d", n);
        const std::string path = std::string(VORLEN_ASSETS_DIR) + "/levels/" + name + ".chart";
        std::ifstream in(path);
        ASSERT_TRUE(in) << path;
        std::ostringstream ss;
        ss << in.rdbuf();
        chart::Chart c;
        std::vector<chart::Diagnostic> errors;
        ASSERT_TRUE(chart::Parse(ss.str(), c, errors)) << chart::Format(path, errors.front());
        // Wants the text besides the parsed chart, to find the lines it reports. The song is
        // looked up by the level's name, so 01.chart needs Level_01 in the list.
        chart::CheckSong(ss.str(), c, std::string("Level_") + name, songs, "music.json", errors);
        EXPECT_TRUE(errors.empty()) << chart::Format(path, errors.front());
        const chart::Totals t = chart::Count(c);
        EXPECT_EQ(t.diamonds, 10) << path;
        EXPECT_EQ(t.crowns, 3) << path;
        EXPECT_GE(t.checkpoints, 1) << path;
        // Strictly rising, so two levels of equal tempo fail. The start value of 0 lies below any
        // tempo Parse accepts.
        EXPECT_GT(c.bpm, lastBpm) << path;
        lastBpm = c.bpm;
        for (const auto& [k, count] : t.kinds) kinds.insert(k);
        ++levels;
    }
    EXPECT_EQ(levels, 8);
    // A kind added to the table fails here until one of the eight levels uses it.
    for (const chart::KindSpec& k : chart::KindTable()) EXPECT_TRUE(kinds.count(k.name)) << "no shipped level uses " << k.name;
}

} // namespace

namespace {

// The intro: a LevelIntro root whose objects all pop the in-place effect when they land.
TEST(Chart, IntroRootAndInPlaceParticles) {
    const std::string path = std::string(VORLEN_ASSETS_DIR) + "/levels/Intro.chart";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::ostringstream ss;
    ss << in.rdbuf();
    chart::Chart c;
    std::vector<chart::Diagnostic> errors;
    ASSERT_TRUE(chart::Parse(ss.str(), c, errors)) << chart::Format(path, errors.front());
    const nlohmann::json scene = chart::BuildScene(c, "Level_Intro");
    const nlohmann::json& root = scene["objects"][0];
    EXPECT_EQ(root["components"][0]["type"], "LevelIntro");
    int withParticles = 0, objects = 0;
    // Objects come in two shapes. Prefab instances keep their fields in "overrides", keyed by
    // component; the others list their components directly, and the second one is read. A child
    // with neither a prefab nor a second component is left out of both counts.
    for (const auto& o : root["children"][0]["children"]) {
        if (o.contains("prefab")) {
            ++objects;
            // A bool adds 0 or 1 and a missing key counts as false, so the sums match when one
            // component of each object sets the flag.
            for (const auto& [k, fields] : o["overrides"].items()) withParticles += fields.value("playParticleWhenInPlace", false);
        } else if (o.contains("components") && o["components"].size() > 1) {
            ++objects;
            withParticles += o["components"][1].value("playParticleWhenInPlace", false);
        }
    }
    // Without this, a scene with no objects would pass the comparison below as 0 == 0.
    EXPECT_GT(objects, 0);
    EXPECT_EQ(withParticles, objects);

    // The same vector and chart serve a second parse, of a root name that is not accepted. "Menu"
    // follows the five characters of "root ", hence column 6.
    errors.clear();
    EXPECT_FALSE(chart::Parse("root Menu\nbpm 1\nlength 3\ntrack\n. . .\n. . .\n. . .\nend\n", c, errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].line, 1);
    EXPECT_EQ(errors[0].column, 6);
}

} // namespace
