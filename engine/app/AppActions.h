#pragma once
#include <functional>
#include <optional>
#include <string>

#include "engine/app/CommandLine.h"

namespace engine {

// Entry points the game offers to the command line ("autoplay", "level", "dump-prefs",
// "save-storm", "replay"), so the app reaches them without including game headers. An action
// runs once the platform is installed and the first scene requested, before the first frame; it
// returns an exit code to stop with instead of running the loop, or nothing to go on.
class AppActions {
public:
    using Action = std::function<std::optional<int>(const AppOptions&)>;

    static void Register(const std::string& name, Action action);
    // Null when no action of that name is registered.
    static const Action* Find(const std::string& name);
    static bool Has(const std::string& name) { return Find(name) != nullptr; }
    static void Clear();
};

} // namespace engine
