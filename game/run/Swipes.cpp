/*
 * Compares each touch with a record of where and when its finger went down, and turns the distance
 * into direction flags. UpdateSwipes clears the flags, goes through the touches and then adds the
 * keys, so the flags hold until its next call.
 */
#include "game/run/Swipes.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/reflect/Registry.h"
#include "game/frame/GameKeys.h"

using engine::TouchPhase;

void Swipes::Start() { MeasureScreen(); }

void Swipes::MeasureScreen() {
    const float dpi = engine::Screen::dpi > 0 ? engine::Screen::dpi : kFallbackDpi;
    // At the fallback density, 0.1 inch gives 0.1 * 250 = 25 pixels.
    scaledSwipeLength = swipeLengthInches * dpi;
    m_measured = true;
}

// Finger ids come back, so a record is reused and starts over on Began. The returned reference
// holds only until the next record is added to touches.
Swipes::SwipeTouch& Swipes::GetTouch(const engine::Touch& touch) {
    const float now = static_cast<float>(engine::Time::unscaledTime);
    for (SwipeTouch& r : touches) {
        if (r.fingerId != touch.fingerId) continue;
        if (touch.phase == TouchPhase::Began) {
            r.swipedOnce = false;
            r.fingerStartPos = touch.position;
            r.fingerStartTime = now;
        }
        return r;
    }
    SwipeTouch r;
    r.fingerId = touch.fingerId;
    r.fingerStartPos = touch.position;
    r.fingerStartTime = now;
    touches.push_back(r);
    return touches.back();
}

void Swipes::UpdateSwipes() {
    if (!m_measured) MeasureScreen();
    up = down = left = right = tap = false;
    const float now = static_cast<float>(engine::Time::unscaledTime);
    for (const engine::Touch& touch : engine::Input::touches()) {
        SwipeTouch& r = GetTouch(touch);
        const engine::Vector2 delta = touch.position - r.fingerStartPos;
        const float m = delta.magnitude();
        const bool ended = touch.phase == TouchPhase::Ended;
        if ((ended || m >= scaledSwipeLength) && !r.swipedOnce) {
            if (now - r.fingerStartTime < maxSwipeTime && m >= scaledSwipeLength) {
                // The longer axis decides: (30, -10) is a swipe to the right. An exact diagonal
                // counts as vertical.
                if (std::fabs(delta.x) > std::fabs(delta.y)) {
                    if (delta.x > 0) right = true;
                    else left = true;
                } else if (delta.y > 0) {
                    up = true;
                } else if (delta.y < 0) {
                    down = true;
                }
            }
            if (up || down || left || right) r.swipedOnce = true;
            else tap = true;
        }
        if (ended || touch.phase == TouchPhase::Canceled) r.swipedOnce = false;
    }
    ReadKeys();
}

void Swipes::ReadKeys() {
    const std::int64_t frame = engine::Input::frame();
    if (frame == m_keysReadInFrame) return;
    m_keysReadInFrame = frame;
    using GameKeys::Action;
    // Keys are or-ed in, so they add to the touch flags and never clear one.
    left = left || GameKeys::Pressed(Action::laneLeft);
    right = right || GameKeys::Pressed(Action::laneRight);
    up = up || GameKeys::Pressed(Action::jump);
    down = down || GameKeys::Pressed(Action::glide);
}

// A finger still down gets a new record at its current position and time on the next update.
void Swipes::ResetSwipes() { touches.clear(); }

ENGINE_COMPONENT(Swipes) {
    type.Base<engine::Behaviour>()
        .Field("maxSwipeTime", &Swipes::maxSwipeTime)
        .Field("swipeLengthInches", &Swipes::swipeLengthInches)
        .Method("ResetSwipes", &Swipes::ResetSwipes);
}
