#pragma once
#include "engine/core/Vector2.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// One finger on the glass in the current frame. Positions are pixels with the origin at the
// bottom-left of the screen (y grows upwards).
struct Touch {
    int fingerId = -1;
    Vector2 position;
    // Movement since the previous frame; zero in the frame the touch began.
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Canceled;
    // 1 for a single tap, 2 when it follows a tap of the same finger quickly and close by, ...
    int tapCount = 0;

    bool operator==(const Touch&) const = default;
};

} // namespace engine
