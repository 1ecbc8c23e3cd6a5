#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/CommandLine.h"
#include "engine/render/FrameRenderer.h"

namespace engine {

// A step a program adds to its command line (playing a level, printing the saved data...).
struct AppAction {
    enum class When {
        platformOnly, // once the platform is installed, before a window or scene (then the program ends)
        beforeLoop,   // once the first scene is requested, before the first frame
    };
    std::string flag; // the option that asks for it, for messages ("--play")
    When when = When::beforeLoop;
    std::function<bool(const AppOptions&)> asked;
    // An exit code ends the program there (a beforeLoop action's after the picture of the last
    // frame); nothing goes on. Unset: the action is not in this build, and a run that asks for
    // it is refused before anything starts.
    std::function<std::optional<int>(const AppOptions&)> run;
};

// What a program tells the engine about itself: its name and window title, its first scene,
// its command line and the steps that command line can ask for, and how to install the outside
// services once the folders are known.
struct AppDescription {
    std::string program = "app"; // starts every message and the usage text
    std::string title;           // the window's
    std::string firstScene;
    // The data folder's name under $XDG_DATA_HOME or ~/.local/share, when --data-dir is not given.
    std::string dataFolder = "app";
    // Every option in the order of --help; a program places the engine's with EngineOption.
    OptionTable options = EngineOptions();
    // A rule across options; a broken one is a usage error (exit code 2).
    std::function<std::string(const AppOptions&)> checkCommandLine;
    std::string usageNote; // printed after the options by --help
    // platformOnly actions run in this order, then (after the first scene is requested)
    // beforeLoop actions; each whose `asked` holds runs until one gives an exit code.
    std::vector<AppAction> actions;
    // What a run given no arguments plays where no window opens; unset, the first scene plays
    // for 600 frames.
    std::function<void(AppOptions&)> playWithoutArguments;
    // After the data folder is known: the program's own defaults and checks of its option
    // values (a cloud address, say); an error text stops the run with exit code 2 before
    // anything is made, empty lets it go on.
    std::function<std::string(AppOptions&, const EnvLookup&)> resolveOptions;
    // Folders the program needs beside the data folder, each as {what it is, path}: made right
    // after it, and a run stops with exit code 1 when one cannot be made.
    struct Folder {
        std::string what, path;
    };
    std::function<std::vector<Folder>(const AppOptions&)> folders;
    // Installs the platform implementations once the backend runs (Application::isHeadless is
    // known then), or before a platformOnly action; returns an error text, empty on success.
    std::function<std::string(const AppOptions&)> installPlatform;
    // Removes them again after the run.
    std::function<void()> uninstallPlatform;
    // The desktop window's size, place and fullscreen state between launches, as the text of
    // WindowState: read once the platform is installed (empty for none), written when the run
    // ends while it still is. Either may be left unset.
    std::function<std::string()> loadWindowState;
    std::function<void(const std::string&)> saveWindowState;
    // Makes the renderer of pictures (--screenshot, --screenshot-at) where no window draws them:
    // null, with the reason, when it cannot be made now. Unset: this build takes no pictures, and
    // asking for one is refused before anything starts.
    std::function<std::unique_ptr<FrameRenderer>(std::string* why)> pictures;
    // Test seam: the environment (HOME, XDG_DATA_HOME, DISPLAY, WAYLAND_DISPLAY).
    EnvLookup env;
};

// The whole program around the engine: parses the command line, makes the data folder, installs
// the platform, picks the backend, loads the first scene, runs the loop and prints the result
// line. Returns the exit code: 0 done, 1 a failure (or --until never reached), 2 a bad command line.
int RunApp(const std::vector<std::string>& args, const AppDescription& app);

} // namespace engine
