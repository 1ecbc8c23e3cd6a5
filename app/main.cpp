#include <string>
#include <vector>

#include "app/DesktopPlatform.h"
#include "app/VorlenApp.h"

// How the game starts. VorlenApp (app/VorlenApp.cpp) tells the engine the window title, the
// first scene ("Splash"), every command-line option and the game action each asks for;
// AddDesktopPlatform (app/DesktopPlatform.cpp) installs the outside services. engine::RunApp
// parses the line, makes the folders, opens the window or runs headless, loads the first scene
// and runs the frame loop (docs/architecture.md).
int main(int argc, char** argv) {
    GameOptions options;
    engine::AppDescription app = VorlenApp(options);
    AddDesktopPlatform(app, options);
    return engine::RunApp(std::vector<std::string>(argv + 1, argv + argc), app);
}
