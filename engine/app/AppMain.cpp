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

#include "engine/app/AppActions.h"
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

#ifdef VORLEN_HAVE_GL_RENDERER
#include "engine/render/gl/OffscreenRenderer.h"
#endif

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

int UsageError(const std::string& error) {
    std::fprintf(stderr, "vorlen: %s\n%s", error.c_str(), UsageText().c_str());
    return 2;
}

int NotAvailable(const char* flag) {
    std::fprintf(stderr, "vorlen: %s is not available in this build\n", flag);
    return 2;
}

bool MakeFolder(const std::string& dir, const char* what) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        std::fprintf(stderr, "vorlen: cannot create the %s folder '%s': %s\n", what, dir.c_str(),
                     ec ? ec.message().c_str() : "not a folder");
        return false;
    }
    return true;
}

#ifdef VORLEN_HAVE_GL_RENDERER
constexpr bool kBuiltInScreenshot = true;
#else
constexpr bool kBuiltInScreenshot = false;
#endif

// The picture's folder must exist before frames are spent on the run.
std::string ScreenshotFolderProblem(const std::string& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path parent = fs::path(file).parent_path();
    if (fs::is_directory(file, ec)) return "'" + file + "' is a folder";
    if (!parent.empty() && !fs::is_directory(parent, ec)) return "the folder '" + parent.string() + "' does not exist";
    return {};
}

// Runs a registered action; returns an exit code when the program should stop there.
std::optional<int> RunAction(const char* name, const AppOptions& o) {
    const AppActions::Action* a = AppActions::Find(name);
    if (!a) return std::nullopt;
    try {
        return (*a)(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorlen: %s failed: %s\n", name, e.what());
        return 1;
    }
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
    static std::unique_ptr<ScratchFolder> Make(std::string& why) {
        std::error_code ec;
        const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
        std::string pattern = ((ec ? std::filesystem::path("/tmp") : tmp) / "vorlen-replay-XXXXXX").string();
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

int RunApp(const std::vector<std::string>& args, const AppSetup& setup) {
    const EnvLookup env = setup.env ? setup.env : EnvLookup([](const char* k) { return std::getenv(k); });

    ParsedCommandLine parsed = ParseCommandLine(args);
    if (!parsed.options) return UsageError(parsed.error);
    AppOptions o = *parsed.options;
    if (o.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    const bool noArguments = args.empty();

    // Flags whose game side is not in this build fail before anything is touched.
    struct Needed {
        bool asked;
        const char* action;
        const char* flag;
    };
    const Needed needed[] = {
        {o.autoplay, "autoplay", "--autoplay"},
        {o.level.has_value() && !o.autoplay, "level", "--level"},
        {o.dumpPrefs, "dump-prefs", "--dump-prefs"},
        {!o.screenshotFile.empty() && !kBuiltInScreenshot, "screenshot", "--screenshot"},
        {!o.screenshotFrames.empty() && !kBuiltInScreenshot, "screenshot-at", "--screenshot-at"},
        {o.saveStorm, "save-storm", "--save-storm"},
        {!o.replayFile.empty(), "replay", "--replay"},
    };
    for (const Needed& n : needed)
        if (n.asked && !AppActions::Has(n.action)) return NotAvailable(n.flag);

    // A bad script is refused before anything is touched, too.
    std::unique_ptr<ScriptedInput> player;
    if (!o.scriptFile.empty()) {
        InputScript script;
        std::string err;
        if (!InputScript::Load(o.scriptFile, script, err)) {
            std::fprintf(stderr, "vorlen: bad input script:\n%s\n", err.c_str());
            return 2;
        }
        player = std::make_unique<ScriptedInput>(std::move(script));
    }

    // The engine's own screenshot needs a folder to write to and an offscreen GL context; both
    // are checked before anything else is touched.
    const bool builtInScreenshot = !o.screenshotFile.empty() && !AppActions::Has("screenshot");
    const bool series = !o.screenshotFrames.empty();
#ifdef VORLEN_HAVE_GL_RENDERER
    if (builtInScreenshot) {
        if (std::string problem = ScreenshotFolderProblem(o.screenshotFile); !problem.empty()) {
            std::fprintf(stderr, "vorlen: --screenshot: %s\n", problem.c_str());
            return 2;
        }
    }
    if (series && !MakeFolder(o.screenshotDir, "--screenshot-at")) return 2;
    if (builtInScreenshot || series) {
        std::string why;
        // A probe only: a window's context may take the thread from here on, and the pictures
        // are drawn on a context of their own.
        if (!gl::OffscreenRenderer::Create(&why)) {
            std::fprintf(stderr, "vorlen: %s: no offscreen OpenGL context: %s\n",
                         builtInScreenshot ? "--screenshot" : "--screenshot-at", why.c_str());
            return 2;
        }
    }
#endif

    // A replay plays in a scratch data folder of its own, so that it never counts as one of
    // the player's runs; it reaches no cloud either.
    std::unique_ptr<ScratchFolder> scratch;
    if (!o.replayFile.empty() && o.dataDir.empty()) {
        std::string why;
        scratch = ScratchFolder::Make(why);
        if (!scratch) {
            std::fprintf(stderr, "vorlen: --replay: %s\n", why.c_str());
            return 1;
        }
        o.dataDir = scratch->path() + "/data";
        if (o.cloudDir.empty()) o.cloudDir = scratch->path() + "/cloud";
    }
    if (std::string err = ResolveDirectories(o, env); !err.empty()) {
        std::fprintf(stderr, "vorlen: %s\n", err.c_str());
        return 2;
    }
    if (scratch) o.cloudUrl.clear();
    if (std::string err = setup.checkOptions ? setup.checkOptions(o) : std::string(); !err.empty()) {
        std::fprintf(stderr, "vorlen: %s\n", err.c_str());
        return 2;
    }
    if (!MakeFolder(o.dataDir, "data") || !MakeFolder(o.cloudDir, "cloud")) return 1;

    std::unique_ptr<InputRecorder> recorder;
    bool installed = false;
    struct Uninstall {
        const AppSetup& s;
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
    } uninstall{setup, player, recorder, installed};

    Application::persistentDataPath = o.dataDir;
    auto install = [&]() -> bool {
        if (installed || !setup.installPlatform) return true;
        installed = true; // a half-done install is undone too
        if (std::string err = setup.installPlatform(o); !err.empty()) {
            std::fprintf(stderr, "vorlen: %s\n", err.c_str());
            return false;
        }
        return true;
    };
    if (o.dumpPrefs) {
        if (!install()) return 1;
        if (auto code = RunAction("dump-prefs", o)) return *code;
    }

    Input::Reset();
    // Backend: the window when asked for and possible, else headless.
    std::unique_ptr<AppBackend> backend;
    if (!o.headless) {
        const char* x = env("DISPLAY");
        const char* w = env("WAYLAND_DISPLAY");
        if ((x && *x) || (w && *w)) {
            std::string why;
            backend = DesktopBackend::Open("Vorlen", &why);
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
        if (AppActions::Has("autoplay")) {
            o.autoplay = true;
            o.level = 1;
        } else {
            Log::Info("autoplay is not available yet: playing the start-up flow for 600 frames");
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
        if (setup.loadWindowState) {
            const std::string text = setup.loadWindowState();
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
            std::fprintf(stderr, "vorlen: %s\n", err.c_str());
            return 1;
        }
        recorder->Attach();
    }

    if (!SceneManager::SceneExists(setup.firstScene) || !SceneManager::LoadSceneAsync(setup.firstScene)) {
        std::fprintf(stderr, "vorlen: the first scene '%s' cannot be loaded\n", setup.firstScene.c_str());
        return 1;
    }
#ifdef VORLEN_HAVE_GL_RENDERER
    // One offscreen renderer serves every picture of a headless run; it goes before the platform.
    std::unique_ptr<gl::OffscreenRenderer> offscreen;
    auto drawPicture = [&](const std::string& file, std::string* why) -> bool {
        if (auto* desktop = dynamic_cast<DesktopBackend*>(Application::backend()))
            return desktop->WriteScreenshot(file, why);
        if (!offscreen) {
            std::string reason;
            offscreen = gl::OffscreenRenderer::Create(&reason);
            if (!offscreen) {
                if (why) *why = "no offscreen OpenGL context: " + reason;
                return false;
            }
        }
        return offscreen->RenderToPng(file, Screen::width, Screen::height, why);
    };
#endif
    std::unique_ptr<ScreenshotSeries> shots;
    bool seriesFailed = false;
#ifdef VORLEN_HAVE_GL_RENDERER
    if (series) {
        shots = std::make_unique<ScreenshotSeries>(o.screenshotFrames, o.screenshotDir, drawPicture);
        Application::AddEndFrameHook([&shots, &seriesFailed] {
            if (seriesFailed || !shots) return;
            std::string why;
            if (!shots->AfterFrame(Time::frameCount, &why)) {
                std::fprintf(stderr, "vorlen: --screenshot-at: frame %lld: %s\n", static_cast<long long>(Time::frameCount),
                             why.c_str());
                seriesFailed = true;
                Application::Quit();
            }
        });
    }
#endif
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
        std::fprintf(stderr, "vorlen: --screenshot-at: the run ended after frame %lld, before frame %s\n",
                     static_cast<long long>(Time::frameCount), list.c_str());
        return 1;
    };
    // The picture of the last frame, after the loop or an action that ran its own; 0 when
    // written or not asked for.
    auto screenshot = [&]() -> int {
        const int seriesCode = seriesResult();
        shots.reset();
        if (o.screenshotFile.empty()) return seriesCode;
        if (!builtInScreenshot) {
            if (auto c = RunAction("screenshot", o)) return *c;
        } else {
#ifdef VORLEN_HAVE_GL_RENDERER
            std::string why;
            const bool written = drawPicture(o.screenshotFile, &why);
            if (written) {
                Log::Info("screenshot " + o.screenshotFile + " (" + std::to_string(Screen::width) + "x" +
                          std::to_string(Screen::height) + ")");
            } else {
                std::fprintf(stderr, "vorlen: --screenshot: %s\n", why.c_str());
                return 1;
            }
#endif
        }
        return seriesCode;
    };
    // An action that ran the game itself still leaves its last frame for the picture, also when
    // it ends in failure (a bot that timed out is worth a look).
    auto finished = [&](int code) {
        const int pictureCode = screenshot();
        return code != 0 ? code : pictureCode;
    };
    if (!o.replayFile.empty()) {
        if (auto code = RunAction("replay", o)) return finished(*code);
    } else if (o.autoplay) {
        if (auto code = RunAction("autoplay", o)) return finished(*code);
    } else if (o.level) {
        if (auto code = RunAction("level", o)) return finished(*code);
    }
    if (o.saveStorm)
        if (auto code = RunAction("save-storm", o)) return *code;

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
            std::fprintf(stderr, "vorlen: %s\n", err.c_str());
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
        std::fprintf(stderr, "vorlen: the run stopped in frame %lld: %s\n", static_cast<long long>(Time::frameCount),
                     result.error.c_str());
        code = 1;
    } else if (o.until && result.reason != "until") {
        std::fprintf(stderr, "vorlen: '%s' did not happen (stopped by %s)\n", o.until->c_str(), result.reason.c_str());
        code = 1;
    }
    return code;
}

} // namespace engine
