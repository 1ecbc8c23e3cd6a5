/*
 * Times core math operations and input frames in isolation. Each benchmark builds its data before
 * the timed loop and hands results to DoNotOptimize, so the compiler cannot drop the work. The
 * math cases keep their data local, while the input case works on static Input state and resets it
 * on both sides.
 */
#include <benchmark/benchmark.h>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Matrix4x4.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"

using namespace engine;

namespace {

// A transform chain of depth 8, as a deep scene hierarchy composes it each frame.
void BM_TrsChain(benchmark::State& state) {
    Matrix4x4 parts[8];
    for (int i = 0; i < 8; ++i)
        parts[i] = Matrix4x4::TRS({float(i), 1, 2}, Quaternion::Euler(float(i) * 10, 20, 30), {1, 1.5f, 1});
    for (auto _ : state) {
        Matrix4x4 m = Matrix4x4::identity();
        // Eight multiplications, the first by identity; parts[0] ends up leftmost.
        for (const Matrix4x4& p : parts) m = m * p;
        benchmark::DoNotOptimize(m.MultiplyPoint3x4({1, 2, 3}));
    }
}
BENCHMARK(BM_TrsChain);

void BM_InverseTrs(benchmark::State& state) {
    Matrix4x4 m = Matrix4x4::TRS({3, -1, 7}, Quaternion::Euler(30, 60, 10), {1, 2, 0.5f});
    for (auto _ : state) benchmark::DoNotOptimize(m.inverse());
}
BENCHMARK(BM_InverseTrs);

// Curve lookups against key count: the binary search keeps long curves cheap.
void BM_CurveEvaluate(benchmark::State& state) {
    std::vector<Keyframe> keys;
    for (int i = 0; i < state.range(0); ++i) keys.emplace_back(float(i), float(i % 3), 1.0f, -1.0f);
    AnimationCurve c(keys);
    float t = 0;
    for (auto _ : state) {
        t += 0.37f;
        // Keys sit at 0 to n-1 but t wraps only above n, so lookups past the last key are timed
        // too: with 2 keys, 1.11, 1.48 and 1.85 lie beyond key 1, then 2.22 becomes 0.
        if (t > float(state.range(0))) t = 0;
        benchmark::DoNotOptimize(c.Evaluate(t));
    }
}
BENCHMARK(BM_CurveEvaluate)->Arg(2)->Arg(16)->Arg(256);

void BM_RandomRange(benchmark::State& state) {
    RandomGenerator g(5);
    for (auto _ : state) benchmark::DoNotOptimize(g.Range(-0.1f, 0.1f) + float(g.Range(0, 7)));
}
BENCHMARK(BM_RandomRange);

// One input frame with `range(0)` fingers down, each moving every frame.
void BM_InputFrame(benchmark::State& state) {
    Input::Reset();
    const int fingers = int(state.range(0));
    for (int f = 0; f < fingers; ++f) Input::PushTouch(InputEventType::TouchDown, f, {float(f * 10), 100});
    // Begins a frame after the touch-downs, so the timed loop pushes only moves.
    Input::BeginFrame(0);
    double now = 0;
    float y = 100;
    for (auto _ : state) {
        y += 1;
        for (int f = 0; f < fingers; ++f) Input::PushTouch(InputEventType::TouchMove, f, {float(f * 10), y});
        now += 1.0 / 60;
        Input::BeginFrame(now);
        benchmark::DoNotOptimize(Input::touchCount());
    }
    Input::Reset();
}
BENCHMARK(BM_InputFrame)->Arg(0)->Arg(1)->Arg(10);

} // namespace
