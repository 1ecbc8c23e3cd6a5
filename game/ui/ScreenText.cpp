/*
 * Text lookup, token replacement and rounding shared by the screens, without state of its own.
 */
#include "game/ui/ScreenText.h"

#include <cmath>

#include "platform/Localization.h"
#include "platform/Platform.h"

namespace ScreenText {

std::string Term(const std::string& key) {
    if (!Platform::localization) return key;
    std::string t = Platform::localization->GetTerm(key);
    return t.empty() ? key : t;
}

std::string Replace(std::string text, std::string_view token, std::string_view with) {
    // An empty token would match at every position and never finish.
    if (token.empty()) return text;
    // The search resumes after the inserted text, so a replacement containing the token is not
    // expanded again.
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + with.size()))
        text.replace(at, token.size(), with);
    return text;
}

// 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
long long RoundEven(double v) {
    const double f = std::floor(v);
    const double d = v - f;
    if (d > 0.5) return static_cast<long long>(f) + 1;
    if (d < 0.5) return static_cast<long long>(f);
    const long long i = static_cast<long long>(f);
    return (i % 2 == 0) ? i : i + 1;
}

long long Percent(double fraction) { return RoundEven(fraction * 100.0); }

void Set(engine::Text* label, const std::string& text) {
    if (label) label->text = text;
}

} // namespace ScreenText
