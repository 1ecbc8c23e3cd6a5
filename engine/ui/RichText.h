#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Color.h"

namespace engine {

// The rich-text markup of Text:
//   <size=N>  <size=+N>  <size=-N>  ... </size>     absolute or relative to the size around it
//   <color=name>  <color=#RRGGBB>  <color=#RRGGBBAA>  ... </color>
//   <sprite name=NAME>                               an inline picture from the sprite atlas
// Values may be quoted. Anything else that looks like a tag (unknown names, bad numbers or
// colours, a closing tag with nothing open, a '<' without '>') is shown as plain text; an
// unclosed tag lasts to the end; sizes are clamped to kMinSize..kMaxSize. A relative size never
// shrinks text below kMinRelativeScale of the size around it, so that a step written for a
// large label cannot make a small one unreadable.
struct RichText {
    static constexpr float kMinSize = 1;
    static constexpr float kMaxSize = 500;
    static constexpr float kMinRelativeScale = 0.6f;
    static constexpr char32_t kSpriteChar = 0xFFFC; // stands for a sprite in renderedText

    struct Char {
        char32_t cp = 0;
        float size = 0;
        Color color;
        int sprite = -1; // index into Parsed::sprites, or -1
    };
    struct Parsed {
        std::vector<Char> chars;
        std::vector<std::string> sprites;
        std::string plain; // UTF-8 of what shows, tags applied, sprites as U+FFFC
    };

    // With `markup` false every character is plain text. `spriteExists`, when given, decides
    // whether a sprite tag names a known sprite (unknown ones then show as text).
    static Parsed Parse(std::string_view text, float baseSize, Color baseColor, bool markup = true,
                        const std::function<bool(std::string_view)>& spriteExists = {});
    // The same into `out`, whose storage is reused: once it has held a text as long, parsing
    // allocates nothing.
    static void Parse(std::string_view text, float baseSize, Color baseColor, bool markup,
                      const std::function<bool(std::string_view)>& spriteExists, Parsed& out);
    // A colour by name ("red", "white", ...) or "#RRGGBB[AA]"; false when it is neither.
    static bool ParseColor(std::string_view value, Color& out);
    static void AppendUtf8(std::string& out, char32_t cp);
    // Decodes one UTF-8 character at `i` and advances it; invalid bytes give U+FFFD.
    static char32_t DecodeUtf8(std::string_view s, std::size_t& i);
};

} // namespace engine
