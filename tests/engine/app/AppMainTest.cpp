/*
 * Runs the whole program entry point in-process with made-up arguments and checks its exit code,
 * output, log and the folders it leaves behind. The fixture describes a small program with one
 * scene, three options of its own and actions that have no code to run until a test supplies it.
 * Each run parses its arguments into state shared with the fixture, which the action conditions
 * then read. Environment lookups go to a map and folders to a temporary root, so the user's own
 * home is left alone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/AppMain.h"
#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"

namespace {

// Global because the scene builder creates the probe and the tests hold no pointer to it. It keeps
// growing across runs, so a test that runs twice clears it in between.
std::vector<std::int64_t> g_touchFrames;

// What a program's own options set, for the actions the fixture adds.
struct ProgramOptions {
    bool autoplay = false;
    std::optional<int> level;
    bool dumpPrefs = false;
};

// Notes each input frame that has a touch.
class TouchProbe : public engine::Behaviour {
public:
    void Update() override {
        if (engine::Input::touchCount() > 0) g_touchFrames.push_back(engine::Input::frame());
    }
};

// A failed ASSERT returns from this helper only; the calling test goes on with the failure
// recorded.
void WriteFile(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// Gives an empty string when the file cannot be opened, which suits its use in failure messages.
std::string ReadFile(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

struct Outcome {
    int code;
    std::string out, err;
    std::vector<std::string> log;
    // Finds the last character that is not a newline, then the newline before it. For "a\nb\n"
    // that is index 2 and newline 1, so the line starts at 2 and is "b". Output that is empty or
    // all newlines gives an empty string.
    std::string LastLine() const {
        auto end = out.find_last_not_of('\n');
        if (end == std::string::npos) return {};
        auto start = out.rfind('\n', end);
        start = start == std::string::npos ? 0 : start + 1;
        return out.substr(start, end - start + 1);
    }
};

class AppMainTest : public testing::Test {
protected:
    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::SceneManager::RegisterSceneBuilder("AppMainFirst", [](engine::Scene s) {
            engine::GameObject::Create("probe", s)->AddComponent<TouchProbe>();
        });
        g_touchFrames.clear();
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
        char buf[] = "/tmp/vorlen-appmain-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root = buf;
        // This home folder is only named, not created, so tests can tell from its existence
        // whether a run got as far as making folders.
        env = {{"HOME", root + "/home"}};
        setup.program = "vorlen";
        setup.dataFolder = "vorlen";
        setup.firstScene = "AppMainFirst";
        // The extra folder is derived from the data folder, so it lands beside it: a data folder
        // of .local/share/vorlen gives .local/share/vorlen-cloud.
        setup.folders = [](const engine::AppOptions& o) {
            return std::vector<engine::AppDescription::Folder>{{"cloud", o.dataDir + "/../vorlen-cloud"}};
        };
        // A program's options whose actions are not in this build until a test gives them a run.
        setup.options.push_back({"--autoplay", engine::OptionKind::flag, "", "",
                                 [this](engine::AppOptions&, const engine::OptionValue&) { program.autoplay = true; }});
        setup.options.push_back({"--level", engine::OptionKind::positiveInt, "N", "",
                                 [this](engine::AppOptions&, const engine::OptionValue& v) { program.level = static_cast<int>(v.whole); }});
        setup.options.push_back({"--dump-prefs", engine::OptionKind::flag, "", "",
                                 [this](engine::AppOptions&, const engine::OptionValue&) { program.dumpPrefs = true; }});
        // Each entry pairs a flag with the time it runs, a test of whether it was asked for, and
        // an empty function. Asking for an action whose function is still empty makes the run end
        // with code 2. The condition of --level is false under autoplay, so a run that sets both
        // needs only the autoplay action.
        setup.actions = {
            {"--dump-prefs", engine::AppAction::When::platformOnly, [this](const engine::AppOptions&) { return program.dumpPrefs; }, {}},
            {"--autoplay", engine::AppAction::When::beforeLoop, [this](const engine::AppOptions&) { return program.autoplay; }, {}},
            {"--level", engine::AppAction::When::beforeLoop,
             [this](const engine::AppOptions&) { return program.level && !program.autoplay; }, {}},
        };
        // Returns null for an unset name, as getenv does. The pointer refers into the map, so it
        // holds only while that entry is unchanged.
        setup.env = [this](const char* k) -> const char* {
            auto it = env.find(k);
            return it == env.end() ? nullptr : it->second.c_str();
        };
    }
    void TearDown() override {
        engine::SceneRuntime::Reset();
        std::filesystem::remove_all(root);
    }
    Outcome Run(const std::vector<std::string>& args) {
        Outcome o;
        engine::Log::SetSink([&](engine::LogLevel, std::string_view m) { o.log.emplace_back(m); });
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Options set this state through captured pointers to the fixture, so without the reset a
        // flag from an earlier run would still count in the next one.
        program = {};
        o.code = engine::RunApp(args, setup);
        std::fflush(stdout);
        o.out = testing::internal::GetCapturedStdout();
        o.err = testing::internal::GetCapturedStderr();
        // The sink refers to the local outcome, so it must be removed before this function
        // returns.
        engine::Log::SetSink(nullptr);
        return o;
    }
    std::string root;
    // Returns a reference into the setup, so that a test can assign the function to run. An
    // unknown flag throws, which shows up as a test failure.
    engine::AppAction& Action(const std::string& flag) {
        for (engine::AppAction& a : setup.actions)
            if (a.flag == flag) return a;
        throw std::out_of_range(flag);
    }
    std::map<std::string, std::string> env;
    engine::AppDescription setup;
    ProgramOptions program;
};

} // namespace

TEST_F(AppMainTest, MissingGameActionsAreRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--headless", "--autoplay"}, "vorlen: --autoplay is not available in this build\n"},
        {{"--headless", "--level", "2"}, "vorlen: --level is not available in this build\n"},
        {{"--dump-prefs"}, "vorlen: --dump-prefs is not available in this build\n"},
        // A program that gives no picture renderer takes no pictures (the game's: tests/e2e/ScreenshotE2ETest).
        {{"--headless", "--screenshot", "a.png"}, "vorlen: --screenshot is not available in this build\n"},
        {{"--headless", "--screenshot-at", "3", "shots"}, "vorlen: --screenshot-at is not available in this build\n"},
    };
    // Code 2 marks a run refused for what was asked of it; the failures further down that arise
    // while carrying out a valid request give code 1.
    for (const Case& c : cases) {
        Outcome o = Run(c.args);
        EXPECT_EQ(o.code, 2);
        EXPECT_EQ(o.err, c.message);
        EXPECT_TRUE(o.out.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(root + "/home")) << "nothing is created for a refused run";
}

TEST_F(AppMainTest, HeadlessRunPrintsTheResultLast) {
    Outcome o = Run({"--headless", "--frames", "3"});
    ASSERT_EQ(o.code, 0) << o.err;
    // Only the last line is parsed, so other output may come before the result.
    const auto j = nlohmann::json::parse(o.LastLine());
    EXPECT_EQ(j["frames"], 3);
    EXPECT_EQ(j["reason"], "frames");
    EXPECT_EQ(j["scenes"], nlohmann::json::array({"AppMainFirst"}));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/home/.local/share/vorlen"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/home/.local/share/vorlen-cloud"));
}

TEST_F(AppMainTest, WithoutDisplayOrArgumentsPlaysTheFirstScene) {
    // A program that says nothing of what such a run plays gets its first scene for 600 frames.
    Outcome o = Run({});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(nlohmann::json::parse(o.LastLine())["frames"], 600);
    ASSERT_EQ(o.log.size(), 1u);
    EXPECT_EQ(o.log[0], "no arguments and no window: playing the first scene for 600 frames");
}

TEST_F(AppMainTest, ActionsRunBeforeTheLoop) {
    std::optional<engine::AppOptions> seen;
    std::optional<ProgramOptions> seenProgram;
    // Returning no value lets the run go on to the loop, while returning a number ends it with
    // that exit code. Both values are copied here because they show the state at the moment the
    // action runs.
    Action("--autoplay").run = [&](const engine::AppOptions& o) -> std::optional<int> {
        seen = o;
        seenProgram = program;
        engine::Application::Quit(); // the bot ends the run when its level is over
        return std::nullopt;
    };
    Action("--dump-prefs").run = [](const engine::AppOptions&) -> std::optional<int> {
        std::printf("{\"prefs\":{}}\n");
        return 0;
    };
    // Fills in the options as if they had been given. Level 1 is set too, yet the empty --level
    // action is not asked for, because autoplay is on.
    setup.playWithoutArguments = [this](engine::AppOptions&) {
        program.autoplay = true;
        program.level = 1;
    };
    // Without arguments and without a display, the bot plays level 1.
    Outcome o = Run({"--frames", "2"});
    EXPECT_EQ(o.code, 0);
    ASSERT_FALSE(seen.has_value()) << "--frames alone is not the no-argument default";
    o = Run({});
    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(seenProgram->autoplay);
    EXPECT_EQ(seenProgram->level, 1);
    EXPECT_EQ(seen->dataDir, root + "/home/.local/share/vorlen");
    // Quit was called before the loop began and still counts as the reason for the end.
    EXPECT_EQ(nlohmann::json::parse(o.LastLine())["reason"], "quit");

    o = Run({"--dump-prefs", "--data-dir", root + "/d"});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "{\"prefs\":{}}\n") << "the loop does not run";
}

TEST_F(AppMainTest, Failures) {
    setup.firstScene = "NoSuchScene";
    Outcome o = Run({"--headless", "--frames", "1"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "vorlen: the first scene 'NoSuchScene' cannot be loaded\n");

    setup.firstScene = "AppMainFirst";
    // A non-empty string from this function is an error text: the run stops with code 1 and prints
    // it after the program name.
    setup.installPlatform = [](const engine::AppOptions&) { return std::string("prefs: disk full"); };
    o = Run({"--headless", "--frames", "1"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "vorlen: prefs: disk full\n");
    // Cleared so that the next case gets past this step and fails at the data folder.
    setup.installPlatform = nullptr;

    // The data folder cannot be made under a plain file.
    std::filesystem::create_directories(root);
    { std::FILE* f = std::fopen((root + "/file").c_str(), "w"); std::fclose(f); }
    o = Run({"--headless", "--frames", "1", "--data-dir", root + "/file/data"});
    EXPECT_EQ(o.code, 1);
    // Only the start is compared, which leaves room for a reason after the path.
    EXPECT_EQ(o.err.rfind("vorlen: cannot create the data folder '" + root + "/file/data'", 0), 0u) << o.err;

    // Removes HOME, the only entry, so no default data folder can be worked out.
    env.clear();
    o = Run({"--headless"});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "vorlen: no data folder: HOME and XDG_DATA_HOME are unset; pass --data-dir DIR\n");
}

TEST_F(AppMainTest, ScriptedInputIsPlayedAndRecorded) {
    std::filesystem::create_directories(root);
    const std::string script = root + "/swipe.txt", recording = root + "/rec.txt";
    WriteFile(script, "# a short press\n5 down 0 100 200\n6 move 0 100 260\n7 up 0 100 300\n");
    Outcome o = Run({"--headless", "--frames", "12", "--script", script, "--record", recording});
    ASSERT_EQ(o.code, 0) << o.err;
    // The touch still counts in frame 7, where it is lifted, so a press from 5 to 7 is seen in
    // three frames.
    const std::vector<std::int64_t> want = {5, 6, 7};
    EXPECT_EQ(g_touchFrames, want);

    // The recording plays back as the same input.
    g_touchFrames.clear();
    o = Run({"--headless", "--frames", "12", "--script", recording});
    ASSERT_EQ(o.code, 0) << o.err << ReadFile(recording);
    // Equal numbers also show that input frames are counted afresh in each run.
    EXPECT_EQ(g_touchFrames, want);
}

TEST_F(AppMainTest, BadScriptIsRefusedWithItsLine) {
    std::filesystem::create_directories(root);
    const std::string script = root + "/bad.txt";
    WriteFile(script, "5 down 0 100 200\n6 jump\n");
    Outcome o = Run({"--headless", "--frames", "3", "--script", script});
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find(script + ":2:"), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(root + "/home")) << "nothing is created for a refused run";

    o = Run({"--headless", "--frames", "3", "--script", root + "/missing.txt"});
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("missing.txt"), std::string::npos) << o.err;

    // An unwritable recording is a failure, not a silent run.
    o = Run({"--headless", "--frames", "3", "--record", root + "/no/such/dir/rec.txt"});
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find("rec.txt"), std::string::npos) << o.err;
}
