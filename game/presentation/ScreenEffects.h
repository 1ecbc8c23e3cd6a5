#pragma once

// Full-screen effects; the flash kinds are shared by the run and the effects themselves.
class ScreenEffects {
public:
    enum class FlashType : int { whiteQuick = 0, redSlow = 1 };
};
