#pragma once
#include "engine/scene/Component.h"

// Saves screenshots as "Screen" + index + ".png" in the share folder at superSize times the
// screen's size. Bound to F12 (a script's "key F12" line presses it too).
class ScreenshotGrab : public engine::Behaviour {
public:
    int superSize = 3;
    int index = 0; // next file number

    void Update() override;
    void GrabScreenshot() { TakeScreenshot(); }
    // False, with one log line saying why, when no picture was saved.
    bool TakeScreenshot();

};
