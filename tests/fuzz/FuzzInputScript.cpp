#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "engine/input/InputScript.h"

// The input script reader: any text; every event it accepts formats back into a line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::InputScript script;
    std::string error;
    if (!engine::InputScript::Parse(text, "fuzz.script", script, error)) return 0;
    std::string again;
    for (const auto& e : script.events) again += engine::InputScript::FormatEvent(e.frame, e.event) + "\n";
    if (again.empty() != script.events.empty()) __builtin_trap();
    return 0;
}
