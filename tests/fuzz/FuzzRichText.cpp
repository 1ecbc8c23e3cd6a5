/*
 * Parses the input as rich text with markup on, then off, and traps if a character's sprite index
 * lies past the end of the parsed sprite list. The same bytes then go through the colour parser,
 * whose result is ignored.
 */
#include <string_view>

#include "FuzzTarget.h"
#include "engine/ui/RichText.h"

// Rich text: any bytes, with and without markup, with a sprite lookup.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto knows = [](std::string_view name) { return name == "diamond" || name == "crown"; };
    for (bool markup : {true, false}) {
        const auto parsed = engine::RichText::Parse(text, 24.0f, engine::Color(1, 1, 1, 1), markup, knows);
        for (const auto& c : parsed.chars)
            if (c.sprite >= static_cast<int>(parsed.sprites.size())) __builtin_trap();
    }
    engine::Color color;
    (void)engine::RichText::ParseColor(text, color);
    return 0;
}
