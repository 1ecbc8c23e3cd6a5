#pragma once
#include <memory>

#include "engine/app/AppBackend.h"
#include "engine/render/null/NullRenderer.h"

namespace engine {

// No window and no sound device: every frame lasts the same simulated time, so a run with the
// same input is the same run, bit for bit. Runs as fast as it can; the target frame rate is
// recorded by Application but never waited for. Each frame goes through the null renderer (it
// counts what the frame would draw); pictures are drawn apart, when asked for.
class HeadlessBackend final : public AppBackend {
public:
    static constexpr double kDefaultFrameSeconds = 1.0 / 60.0;
    // Non-positive or non-finite frame times fall back to the default.
    explicit HeadlessBackend(double frameSeconds = kDefaultFrameSeconds);

    double frameSeconds() const { return m_frameSeconds; }

    bool headless() const override { return true; }
    void PumpEvents() override {}
    double NextFrameSeconds() override { return m_frameSeconds; }
    void Present() override;

    NullRenderer& renderer() { return m_renderer; }

private:
    double m_frameSeconds;
    NullRenderer m_renderer;
};

} // namespace engine
