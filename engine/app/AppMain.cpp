#include "engine/app/AppMain.h"

#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/Application.h"
#include "engine/app/DesktopBackend.h"
#include "engine/app/EngineHooks.h"
#include "engine/app/HeadlessBackend.h"
#include "engine/app/ScreenshotSeries.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/ScriptTapResolver.h"
#include "engine/ui/UIQuery.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "engine/scene/SceneRuntime.h"

#include "engine/render/FrameRenderer.h"

namespace engine {

namespace {

constexpr std::int64_t kDefaultHeadlessFrames = 600;

volatile std::sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int sig) { g_stopSignal = sig; }

// "Root/Child/Grandchild" in any loaded scene, the root by name.
GameObject* FindByPath(const std::string& path) {
    const std::size_t slash = path.find('/');
    const std::string rootName = path.substr(0, slash);
    std::vector<GameObject*> roots;
    for (int i = 0; i < SceneManager::sceneCount(); ++i) {
        Scene scene = SceneManager::GetSceneAt(i);
        if (!scene.isLoaded()) continue;
        roots.clear();
        scene.GetRootGameObjects(roots);
        for (GameObject* root : roots) {
            if (root->name != rootName) continue;
            if (slash == std::string::npos) return root;
            if (Transform* t = root->transform()->Find(std::string_view(path).substr(slash + 1))) return t->gameObject();
        }
    }
    return nullptr;
}

// SIGINT and SIGTERM end the loop after the frame, so the run saves and prints its result like
// any other; a second signal takes the default way out.
class StopSignals {
public:
    StopSignals() {
        g_stopSignal = 0;
        struct sigaction sa {};
        sa.sa_handler = OnStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        sigaction(SIGINT, &sa, &m_int);
        sigaction(SIGTERM, &sa, &m_term);
    }
    ~StopSignals() {
        sigaction(SIGINT, &m_int, nullptr);
        sigaction(SIGTERM, &m_term, nullptr);
    }

private:
    struct sigaction m_int {}, m_term {};
};

// Makes the folder (and those above it) unless it is there; empty on success, else why not.
std::string MakeFolder(const std::string& dir, const char* what) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec))
        return std::string("cannot create the ") + what + " folder '" + dir + "': " + (ec ? ec.message() : "not a folder");
    return {};
}

// Messages to stderr start with the program's name.
class Say {
public:
    explicit Say(const std::string& program) : m_program(program) {}
    void operator()(const std::string& text) const { std::fprintf(stderr, "%s: %s\n", m_program.c_str(), text.c_str()); }
    // The folder made, else false after saying why not.
    bool Folder(const std::string& dir, const char* what) const {
        const std::string problem = MakeFolder(dir, what);
        if (!problem.empty()) (*this)(problem);
        return problem.empty();
    }

private:
    const std::string& m_program;
};


// The picture's folder must exist before frames are spent on the run.
std::string ScreenshotFolderProblem(const std::string& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path parent = fs::path(file).parent_path();
    if (fs::is_directory(file, ec)) return "'" + file + "' is a folder";
    if (!parent.empty() && !fs::is_directory(parent, ec)) return "the folder '" + parent.string() + "' does not exist";
    return {};
}

// Runs the asked actions of that stage in order until one gives an exit code.
std::optional<int> RunActions(const AppDescription& app, AppAction::When when, const AppOptions& o, const Say& say) {
    for (const AppAction& a : app.actions) {
        if (a.when != when || !a.run || !a.asked || !a.asked(o)) continue;
        try {
            if (std::optional<int> code = a.run(o)) return code;
        } catch (const std::exception& e) {
            say(a.flag.substr(a.flag.find_first_not_of('-')) + " failed: " + e.what());
            return 1;
        }
    }
    return std::nullopt;
}

// A 100 ms stall at the end of a frame every `every` seconds of wall time: the run must keep
// to the music through it.
void AddHitches(double every) {
    auto next = std::make_shared<std::chrono::steady_clock::time_point>(
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(every)));
    Application::AddEndFrameHook([next, every] {
        const auto now = std::chrono::steady_clock::now();
        if (now < *next) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        *next = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(every));
    });
}

// A folder under the temporary folder, removed with everything in it when this goes.
class ScratchFolder {
public:
    static std::unique_ptr<ScratchFolder> Make(const std::string& program, std::string& why) {
        std::error_code ec;
        const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
        std::string pattern = ((ec ? std::filesystem::path("/tmp") : tmp) / (program + "-scratch-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) {
            why = "cannot make a scratch folder from '" + pattern + "'";
            return nullptr;
        }
        return std::unique_ptr<ScratchFolder>(new ScratchFolder(pattern));
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }

private:
    explicit ScratchFolder(std::string path) : m_path(std::move(path)) {}
    std::string m_path;
};

} // namespace

int RunApp(const std::vector<std::string>& args, const AppDescription& app) {
    const EnvLookup env = app.env ? app.env : EnvLookup([](const char* k) { return std::getenv(k); });
    const Say say(app.program);

    ParsedCommandLine parsed = ParseCommandLine(args, app.options, app.checkCommandLine);
    if (!parsed.options) {
        std::fprintf(stderr, "%s: %s\n%s", app.program.c_str(), parsed.error.c_str(),
                     UsageText(app.program, app.options, app.usageNote).c_str());
        return 2;
    }
    AppOptions o = *parsed.options;
    if (o.help) {
        std::fputs(UsageText(app.program, app.options, app.usageNote).c_str(), stdout);
        return 0;
    }
    const bool noArguments = args.empty();

    // Flags whose side is not in this build fail before anything is touched.
    for (const AppAction& a : app.actions)
        if (!a.run && a.asked && a.asked(o)) {
            say(a.flag + " is not available in this build");
            return 2;
        }
    for (const auto& [asked, flag] : {std::pair{!o.screenshotFile.empty(), "--screenshot"},
                                      std::pair{!o.screenshotFrames.empty(), "--screenshot-at"}})
        if (asked && !app.pictures) {
            say(std::string(flag) + " is not available in this build");
            return 2;
        }

    // A bad script is refused before anything is touched, too.
    std::unique_ptr<ScriptedInput> player;
    if (!o.scriptFile.empty()) {
        InputScript script;
        std::string err;
        if (!InputScript::Load(o.scriptFile, script, err)) {
            say("bad input script:\n" + err);
            return 2;
        }
        player = std::make_unique<ScriptedInput>(std::move(script));
    }

    // The engine's own screenshot needs a folder to write to and an offscreen GL context; both
    // are checked before anything else is touched.
    const bool picture = !o.screenshotFile.empty();
    const bool series = !o.screenshotFrames.empty();
    if (picture) {
        if (std::string problem = ScreenshotFolderProblem(o.screenshotFile); !problem.empty()) {
            say("--screenshot: " + problem);
            return 2;
        }
    }
    if (series && !say.Folder(o.screenshotDir, "--screenshot-at")) return 2;
    if (picture || series) {
        std::string why;
        // A probe only: a window's context may take the thread from here on, and the pictures
        // are drawn on a context of their own.
        if (!app.pictures(&why)) {
            say(std::string(picture ? "--screenshot" : "--screenshot-at") + ": " + why);
            return 2;
        }
    }

    // A scratch data folder keeps a run from counting as one of the player's.
    std::unique_ptr<ScratchFolder> scratch;
    if (!o.scratchDataFor.empty() && o.dataDir.empty()) {
        std::string why;
        scratch = ScratchFolder::Make(app.program, why);
        if (!scratch) {
            say(o.scratchDataFor + ": " + why);
            return 1;
        }
        o.scratchDir = scratch->path();
        o.dataDir = scratch->path() + "/data";
    }
    if (std::string err = ResolveDataFolder(o, app.dataFolder, env); !err.empty()) {
        say(err);
        return 2;
    }
    if (std::string err = app.resolveOptions ? app.resolveOptions(o, env) : std::string(); !err.empty()) {
        say(err);
        return 2;
    }
    if (!say.Folder(o.dataDir, "data")) return 1;
    if (app.folders)
        for (const AppDescription::Folder& f : app.folders(o))
            if (!say.Folder(f.path, f.what.c_str())) return 1;

    std::unique_ptr<InputRecorder> recorder;
    bool installed = false;
    struct Uninstall {
        const AppDescription& s;
        std::unique_ptr<ScriptedInput>& player;
        std::unique_ptr<InputRecorder>& recorder;
        bool& installed;
        ~Uninstall() {
            if (installed && s.saveWindowState)
                if (auto* desktop = dynamic_cast<DesktopBackend*>(Application::backend()))
                    s.saveWindowState(desktop->windowState().ToText());
            player.reset();
            ScriptTapResolver::Uninstall();
            recorder.reset();
            Application::Shutdown();
            Trace::SetPrinting(false);
            // Objects go while the platform they may reach is still there.
            SceneRuntime::Reset();
            Input::Reset();
            if (installed && s.uninstallPlatform) s.uninstallPlatform();
            Audio::Shutdown();
            DesktopBackend::ReleaseSdl();
        }
    } uninstall{app, player, recorder, installed};

    Application::persistentDataPath = o.dataDir;
    auto install = [&]() -> bool {
        if (installed || !app.installPlatform) return true;
        installed = true; // a half-done install is undone too
        if (std::string err = app.installPlatform(o); !err.empty()) {
            say(err);
            return false;
        }
        return true;
    };
    for (const AppAction& a : app.actions)
        if (a.when == AppAction::When::platformOnly && a.asked && a.asked(o)) {
            if (!install()) return 1;
            if (auto code = RunActions(app, AppAction::When::platformOnly, o, say)) return *code;
            break;
        }

    Input::Reset();
    // Backend: the window when asked for and possible, else headless.
    std::unique_ptr<AppBackend> backend;
    if (!o.headless) {
        const char* x = env("DISPLAY");
        const char* w = env("WAYLAND_DISPLAY");
        if ((x && *x) || (w && *w)) {
            std::string why;
            backend = DesktopBackend::Open(app.title, &why);
            if (!backend) Log::Warning("no window (" + why + "): running headless");
        } else if (!noArguments) {
            Log::Warning("no display: running headless");
        }
    }
    const bool headless = !backend;
    if (headless) {
        Audio::SetUnheard(true);
        double frame = HeadlessBackend::kDefaultFrameSeconds;
        if (o.simulateFrameMs) frame = *o.simulateFrameMs / 1000.0;
        backend = std::make_unique<HeadlessBackend>(frame);
    } else if (o.simulateFrameMs) {
        Log::Warning("--simulate-frame-ms applies to headless runs only");
    }

    Application::RunLimits limits;
    limits.frames = o.frames;
    limits.until = o.until;
    if (noArguments && headless) {
        if (app.playWithoutArguments) {
            app.playWithoutArguments(o);
        } else {
            Log::Info("no arguments and no window: playing the first scene for " + std::to_string(kDefaultHeadlessFrames) +
                      " frames");
            limits.frames = kDefaultHeadlessFrames;
        }
    }

    Time::Reset();
    Application::frameRateOverride = o.fps.value_or(0);
    Application::Initialize(std::move(backend));
    if (o.hitchEverySeconds && !headless) AddHitches(*o.hitchEverySeconds);
    InstallEngineHooks();
    // After the backend, so that the platform can ask whether the run is headless.
    if (!install()) return 1;
    if (auto* desktop = dynamic_cast<DesktopBackend*>(Application::backend())) {
        if (app.loadWindowState) {
            const std::string text = app.loadWindowState();
            WindowState state;
            std::string why;
            if (!text.empty() && WindowState::FromText(text, state, why)) {
                desktop->ApplyWindowState(state);
                Log::Info("window " + std::to_string(desktop->width()) + "x" + std::to_string(desktop->height()) +
                          (desktop->fullscreen() ? " fullscreen" : "") + " as it was left (" + text + ")");
            } else if (!text.empty()) {
                Log::Warning("the remembered window state \"" + text + "\" is not readable (" + why +
                             "): the window keeps its default size");
            }
        }
        // F11 through the input queue, so that scripts and recordings toggle it too.
        Application::AddPostUpdateHook([desktop] {
            if (Input::GetKeyDown(KeyCode::F11)) desktop->SetFullscreen(!desktop->fullscreen());
        });
    }
    Trace::SetPrinting(o.trace);
    if (!o.without.empty()) {
        Application::AddPostUpdateHook([paths = o.without] {
            for (const std::string& path : paths)
                if (GameObject* go = FindByPath(path); go && go->activeSelf()) go->SetActive(false);
        });
    }
    if (player) {
        ScriptTapResolver::Install();
        player->Attach();
    }
    if (!o.recordFile.empty()) {
        recorder = std::make_unique<InputRecorder>();
        std::string err;
        if (!recorder->Open(o.recordFile, err)) {
            say(err);
            return 1;
        }
        recorder->Attach();
    }

    if (!SceneManager::SceneExists(app.firstScene) || !SceneManager::LoadSceneAsync(app.firstScene)) {
        say("the first scene '" + app.firstScene + "' cannot be loaded");
        return 1;
    }
    // One offscreen renderer serves every picture of a headless run; it goes before the platform.
    std::unique_ptr<FrameRenderer> offscreen;
    auto drawPicture = [&](const std::string& file, std::string* why) -> bool {
        if (auto* desktop = dynamic_cast<DesktopBackend*>(Application::backend()))
            return desktop->WriteScreenshot(file, why);
        if (!offscreen && !(offscreen = app.pictures(why))) return false;
        return offscreen->WritePicture(file, Screen::width, Screen::height, why);
    };
    std::unique_ptr<ScreenshotSeries> shots;
    bool seriesFailed = false;
    if (series) {
        shots = std::make_unique<ScreenshotSeries>(o.screenshotFrames, o.screenshotDir, drawPicture);
        Application::AddEndFrameHook([&shots, &seriesFailed, &say] {
            if (seriesFailed || !shots) return;
            std::string why;
            if (!shots->AfterFrame(Time::frameCount, &why)) {
                say("--screenshot-at: frame " + std::to_string(Time::frameCount) + ": " + why);
                seriesFailed = true;
                Application::Quit();
            }
        });
    }
    // After the run: 0 when every listed frame has its picture.
    auto seriesResult = [&]() -> int {
        if (!shots) return 0;
        if (seriesFailed) return 1;
        const std::vector<std::int64_t> missing = shots->Missing();
        if (missing.empty()) {
            Log::Info("screenshots " + std::to_string(shots->written()) + " in " + o.screenshotDir);
            return 0;
        }
        std::string list;
        for (std::int64_t f : missing) list += (list.empty() ? "" : ",") + std::to_string(f);
        say("--screenshot-at: the run ended after frame " + std::to_string(Time::frameCount) + ", before frame " + list);
        return 1;
    };
    // The picture of the last frame, after the loop or an action that ran its own; 0 when
    // written or not asked for.
    auto screenshot = [&]() -> int {
        const int seriesCode = seriesResult();
        shots.reset();
        if (o.screenshotFile.empty()) return seriesCode;
        std::string why;
        const bool written = drawPicture(o.screenshotFile, &why);
        if (written) {
            Log::Info("screenshot " + o.screenshotFile + " (" + std::to_string(Screen::width) + "x" +
                      std::to_string(Screen::height) + ")");
        } else {
            say("--screenshot: " + why);
            return 1;
        }
        return seriesCode;
    };
    // An action that ran the game itself still leaves its last frame for the picture, also when
    // it ends in failure (a bot that timed out is worth a look).
    auto finished = [&](int code) {
        const int pictureCode = screenshot();
        return code != 0 ? code : pictureCode;
    };
    if (auto code = RunActions(app, AppAction::When::beforeLoop, o, say)) return finished(*code);

    StopSignals stopSignals;
    Application::AddEndFrameHook([] {
        if (g_stopSignal && !Application::IsQuitRequested()) {
            Log::Info("stopping on signal " + std::to_string(g_stopSignal));
            Application::Quit();
        }
    });
    const Application::RunResult result = Application::Run(limits);
    int code = 0;
    if (recorder) {
        std::string err;
        if (!recorder->Close(err)) {
            say(err);
            code = 1;
        }
    }
    if (int c = screenshot(); c != 0) code = c;
    if (o.dumpUi) {
        nlohmann::json visible = nlohmann::json::array();
        for (auto& e : UIQuery::Dump())
            if (e.value("visible", false)) visible.push_back(std::move(e));
        const nlohmann::json dump = {{"ui", std::move(visible)}};
        std::printf("%s\n", dump.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    // Printed for windowed runs too: scripts read it either way.
    const std::string line = Application::ResultJson(result).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (result.reason == "error") {
        say("the run stopped in frame " + std::to_string(Time::frameCount) + ": " + result.error);
        code = 1;
    } else if (o.until && result.reason != "until") {
        say("'" + *o.until + "' did not happen (stopped by " + result.reason + ")");
        code = 1;
    }
    return code;
}

} // namespace engine
