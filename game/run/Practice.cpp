/*
 * Checks practice tempos against the offered list, builds a practice from the options and words
 * its marker text.
 */
#include "game/run/Practice.h"

#include <cmath>

#include "game/frame/GameOptions.h"
#include "game/ui/ScreenText.h"

// Exact comparison works because 0.5, 0.75 and 1 have exact float values.
bool Practice::IsTempo(float tempo) {
    for (float t : kTempos)
        if (t == tempo) return true;
    return false;
}

std::optional<float> Practice::TempoFromPercent(int percent) {
    // Rounds before comparing, so 0.75 matches 75.
    for (float t : kTempos)
        if (static_cast<int>(std::lround(t * 100)) == percent) return t;
    return std::nullopt;
}

std::optional<Practice> Practice::FromOptions(const GameOptions& o) {
    // One option is enough; the other falls back to full tempo or checkpoint 0.
    if (!o.practiceTempo && !o.practiceFrom) return std::nullopt;
    Practice p;
    // The command line has checked the tempo already.
    p.tempo = TempoFromPercent(o.practiceTempo.value_or(100)).value_or(1.0f);
    p.fromCheckpoint = o.practiceFrom.value_or(0);
    return p;
}

std::string Practice::MarkerText() const {
    return ScreenText::Replace(ScreenText::Term("PRACTICE_MARKER"), "<TEMPO>", PercentText(tempo));
}

std::string Practice::PercentText(float tempo) { return std::to_string(std::lround(tempo * 100)) + " %"; }
