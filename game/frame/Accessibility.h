#pragma once

// The player's comfort settings as the presentation code reads them. With reduced motion on,
// full-screen flashes are faint and at most three a second, the camera hardly shakes, the
// background's beat pulse is soft and the world turns more slowly. A colour-vision mode swaps
// the world's role colours for a palette that keeps them apart for that kind of colour vision
// (ColorVisionPalette); the text size scales every label.
class Accessibility {
public:
    // Stored as these numbers; the order is the options popup's cycle.
    enum class ColorVision { off = 0, deuteranopia = 1, protanopia = 2, tritanopia = 3 };
    static constexpr int kColorVisionCount = 4;
    enum class TextSize { normal = 0, large = 1, largest = 2 };
    static constexpr int kTextSizeCount = 3;

    // The stored choices (off and normal with no settings loaded).
    static ColorVision CurrentColorVision();
    static TextSize CurrentTextSize();
    // Lower-case names ("deuteranopia"), as the terms COLORVISION_ + upper case use them.
    static const char* ColorVisionName(ColorVision mode);
    // 100, 125 or 150.
    static int TextSizePercent(TextSize size);

    // Whether the player asked for reduced flashing and motion (false with no settings loaded).
    static bool ReducedMotion();

    // The largest opacity of a full-screen flash with reduced motion: over any picture it changes
    // the brightness by at most this fraction of the full range.
    static constexpr float kSafeFlashAlpha = 0.2f;
    // The shortest time between two full-screen flashes with reduced motion, seconds.
    static constexpr float kFlashSpacing = 1.0f / 3.0f;
    // What is left of the camera shake and of the background's beat pulse with reduced motion.
    static constexpr float kShakeScale = 0.2f;
    static constexpr float kPulseScale = 0.3f;
    // How much longer a world rotation takes with reduced motion.
    static constexpr float kRotationSlowdown = 1.5f;

    // `normal` with reduced motion scaled by `reduced`.
    static float Scaled(float normal, float reduced) { return ReducedMotion() ? normal * reduced : normal; }
};
