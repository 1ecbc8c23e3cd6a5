#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/app/CommandLine.h"

namespace engine {

// What the program around the engine provides: the outside kinds to install once the folders
// are known, and the first scene.
struct AppSetup {
    // Installs the platform implementations once the backend runs (Application::isHeadless is
    // known then), or before --dump-prefs; returns an error text, empty on success.
    std::function<std::string(const AppOptions&)> installPlatform;
    // Judges option values only the program knows (a cloud address, say); an error text makes the
    // run stop with exit code 2 before anything starts, empty lets it go on.
    std::function<std::string(const AppOptions&)> checkOptions;
    // Removes them again after the run.
    std::function<void()> uninstallPlatform;
    std::string firstScene = "Splash";
    // The desktop window's size, place and fullscreen state between launches, as the text of
    // WindowState: read once the platform is installed (empty for none), written when the run
    // ends while it still is. Either may be left unset.
    std::function<std::string()> loadWindowState;
    std::function<void(const std::string&)> saveWindowState;
    // Test seam: the environment (HOME, XDG_DATA_HOME, DISPLAY, WAYLAND_DISPLAY).
    EnvLookup env;
};

// The whole `vorlen` program: parses the command line, makes the data folders, installs the
// platform, picks the backend, loads the first scene, runs the loop and prints the result line.
// Returns the exit code: 0 done, 1 a failure (or --until never reached), 2 a bad command line.
int RunApp(const std::vector<std::string>& args, const AppSetup& setup);

} // namespace engine
