#pragma once

namespace engine {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

// The screen the game draws on, in pixels, and its density. Headless runs see a phone-like
// portrait screen; the desktop app sets the window size, and tests may change any of it.
struct Screen {
    static constexpr int kDefaultWidth = 1080;
    static constexpr int kDefaultHeight = 1920;
    static constexpr float kDefaultDpi = 440;

    static inline int width = kDefaultWidth;
    static inline int height = kDefaultHeight;
    // Dots per inch; 0 when the platform does not know it.
    static inline float dpi = kDefaultDpi;
    static inline ScreenOrientation orientation = ScreenOrientation::Portrait;

    static void SetResolution(int w, int h) {
        width = w > 0 ? w : 1;
        height = h > 0 ? h : 1;
    }
    static void ResetToDefault() {
        width = kDefaultWidth;
        height = kDefaultHeight;
        dpi = kDefaultDpi;
        orientation = ScreenOrientation::Portrait;
    }
};

} // namespace engine
