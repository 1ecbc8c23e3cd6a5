#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Vector2.h"
#include "engine/scene/Component.h"

namespace engine {
struct Touch;
}

// Turns the touches of the screen into one-frame gesture flags. Polled: call UpdateSwipes
// once in the frame, then read the flags. Each finger gives at most one swipe per touch. On a
// desktop the run's keys and controller buttons (GameKeys) give the same flags, each press once:
// a later UpdateSwipes in the same frame no longer sees it, as with a finger that has swiped.
class Swipes : public engine::Behaviour {
public:
    struct SwipeTouch {
        float fingerStartTime = 0; // unscaled seconds since start, when the finger went down
        engine::Vector2 fingerStartPos;
        int fingerId = -1;
        bool swipedOnce = false;
    };

    bool up = false, down = false, left = false, right = false;
    bool tap = false;
    std::vector<SwipeTouch> touches;
    float maxSwipeTime = 1;         // seconds from touch-down to the threshold
    float swipeLengthInches = 0.1f; // threshold length on the glass
    float scaledSwipeLength = 0;    // pixels

    // Platforms that report no density get this one.
    static constexpr float kFallbackDpi = 250;

    void Start() override;
    // Recomputes the threshold in pixels from the screen's current density.
    void MeasureScreen();
    void UpdateSwipes();
    void ResetSwipes();


private:
    SwipeTouch& GetTouch(const engine::Touch& touch);
    void ReadKeys();
    bool m_measured = false;
    std::int64_t m_keysReadInFrame = -1;
};
