// Cost of mixing against real time: how many seconds of 48 kHz stereo one second of CPU mixes.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio/AudioMixer.h"

namespace {

void BM_MixVoices(benchmark::State& state) {
    engine::AudioMixer mixer;
    auto clip = engine::AudioClip::Create("noise", 2, 44100, std::vector<float>(44100 * 2 * 2, 0.01f));
    for (int i = 0; i < state.range(0); ++i) {
        engine::VoiceParams p;
        p.loop = true;
        p.pitch = 0.9f + 0.01f * static_cast<float>(i);
        p.volume = 0.5f;
        mixer.Play(clip, p);
    }
    constexpr int kBlock = 1024;
    std::vector<float> out(kBlock * 2);
    for (auto _ : state) {
        mixer.Mix(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * kBlock / engine::AudioMixer::kSampleRate;
    state.counters["realtime_ratio"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate); // audio seconds per CPU second
}
BENCHMARK(BM_MixVoices)->Arg(1)->Arg(8)->Arg(32)->Arg(64);

} // namespace
