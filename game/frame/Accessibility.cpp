/*
 * Reads the comfort settings from PlayerStats through GameManager's instance at each call, so
 * nothing is cached here and a change shows at the next read. Without a manager or stats the
 * defaults apply.
 */
#include "game/frame/Accessibility.h"

#include "game/frame/GameManager.h"
#include "game/persistence/PlayerStats.h"

bool Accessibility::ReducedMotion() {
    const GameManager* gm = GameManager::Instance;
    return gm && gm->playerStats && gm->playerStats->reducedMotion();
}

Accessibility::ColorVision Accessibility::CurrentColorVision() {
    const GameManager* gm = GameManager::Instance;
    return gm && gm->playerStats ? static_cast<ColorVision>(gm->playerStats->colorVision()) : ColorVision::off;
}

Accessibility::TextSize Accessibility::CurrentTextSize() {
    const GameManager* gm = GameManager::Instance;
    return gm && gm->playerStats ? static_cast<TextSize>(gm->playerStats->textSize()) : TextSize::normal;
}

const char* Accessibility::ColorVisionName(ColorVision mode) {
    static const char* const kNames[kColorVisionCount] = {"off", "deuteranopia", "protanopia", "tritanopia"};
    const int i = static_cast<int>(mode);
    // A number outside the table reads as entry 0, because the stored value is cast without a
    // range check; 7 gives "off".
    return i >= 0 && i < kColorVisionCount ? kNames[i] : kNames[0];
}

int Accessibility::TextSizePercent(TextSize size) {
    static const int kPercent[kTextSizeCount] = {100, 125, 150};
    const int i = static_cast<int>(size);
    return i >= 0 && i < kTextSizeCount ? kPercent[i] : kPercent[0];
}
