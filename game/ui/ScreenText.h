#pragma once
#include <string>
#include <string_view>

#include "engine/ui/Text.h"

// Small helpers the screens share.
namespace ScreenText {
// The localized term, or the key itself when no localization is installed or knows it.
std::string Term(const std::string& key);
// `text` with every `token` replaced by `with`.
std::string Replace(std::string text, std::string_view token, std::string_view with);
// Nearest whole number, a half to the even neighbour.
long long RoundEven(double v);
// A fraction (0.5) as the whole percentage every screen shows (50), by RoundEven.
long long Percent(double fraction);
void Set(engine::Text* label, const std::string& text);
} // namespace ScreenText
