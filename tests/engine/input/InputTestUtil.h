#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"

namespace inputtest {

constexpr double kFrameTime = 1.0 / 60.0;

// Compact view of this frame's touches: "<finger><phase>x,y" plus "d<dx>,<dy>" when it moved,
// phases B, M, S, E, C; touches separated by spaces.
inline std::string DescribeTouches() {
    static const char kPhase[] = {'B', 'M', 'S', 'E', 'C'};
    std::string s;
    for (const engine::Touch& t : engine::Input::touches()) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%d%c%g,%g", t.fingerId, kPhase[static_cast<int>(t.phase)], t.position.x,
                      t.position.y);
        if (!s.empty()) s += ' ';
        s += buf;
        if (t.deltaPosition != engine::Vector2::zero()) {
            std::snprintf(buf, sizeof buf, "d%g,%g", t.deltaPosition.x, t.deltaPosition.y);
            s += buf;
        }
    }
    return s;
}

class InputFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Input::Reset();
        engine::Screen::ResetToDefault();
    }
    void TearDown() override {
        engine::Input::Reset();
        engine::Screen::ResetToDefault();
        engine::Log::SetSink(nullptr);
    }
    // Advances one frame at the fixed simulated frame time.
    static void Step() { engine::Input::BeginFrame(static_cast<double>(engine::Input::frame() + 1) * kFrameTime); }
};

} // namespace inputtest
