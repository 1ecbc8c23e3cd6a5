/*
 * Translates keys to their text names and back through one table indexed by the KeyCode value. The
 * names given out are the table's own spellings, while lookup ignores case and tries a few extra
 * spellings after the table.
 */
#include "engine/input/KeyCode.h"

#include <cctype>

namespace engine {

namespace {
constexpr const char* kNames[] = {
    "None",
    "Backspace", "Tab", "Return", "Escape", "Space", "Delete",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
    "V", "W", "X", "Y", "Z",
    "UpArrow", "DownArrow", "RightArrow", "LeftArrow",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
    "GamepadA", "GamepadB", "GamepadX", "GamepadY", "GamepadBack", "GamepadStart",
    "GamepadUp", "GamepadDown", "GamepadLeft", "GamepadRight",
};
// Only the number of names is checked here, not their order: a key inserted in the middle of
// KeyCode needs its name at the same place in kNames.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<int>(KeyCode::Count), "one name per key");

struct Alias {
    const char* name;
    KeyCode key;
};
constexpr Alias kAliases[] = {{"Esc", KeyCode::Escape}, {"Back", KeyCode::Escape}, {"Enter", KeyCode::Return}};

// The casts matter because std::tolower is undefined for negative char values, which bytes above
// 127 can be.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
} // namespace

const char* KeyCodeName(KeyCode key) {
    int i = static_cast<int>(key);
    if (i <= 0 || i >= static_cast<int>(KeyCode::Count)) return kNames[0];
    return kNames[i];
}

KeyCode KeyCodeFromName(std::string_view name) {
    // Starts at 1, so "None" matches nothing and falls through to the same result as an unknown
    // name.
    for (int i = 1; i < static_cast<int>(KeyCode::Count); ++i)
        if (EqualsNoCase(name, kNames[i])) return static_cast<KeyCode>(i);
    for (const Alias& a : kAliases)
        if (EqualsNoCase(name, a.name)) return a.key;
    return KeyCode::None;
}

} // namespace engine
