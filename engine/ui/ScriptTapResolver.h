#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Vector2.h"

namespace engine {

// Lets input scripts tap UI elements by scene path ("UI/Menu_Ingame/PauseButton"): the tap
// lands at the element's on-screen centre through the normal touch path. A hidden or covered
// element does not react; the touch goes to whatever is on top there, as a finger's would.
struct ScriptTapResolver {
    static void Install();
    static void Uninstall();
    // The centre of the element at `path`; empty with `why` set when no object has that path
    // or it is not a UI element.
    static std::optional<Vector2> Resolve(std::string_view path, std::string& why);
    // The element at `path` is shown (a script's wait ends on it); false when there is none.
    static bool Shown(std::string_view path);
};

} // namespace engine
