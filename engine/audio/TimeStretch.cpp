#include "engine/audio/TimeStretch.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <SoundTouch.h>

namespace engine {

std::shared_ptr<AudioClip> TimeStretch(const AudioClip& clip, double tempo, std::string name) {
    if (!(tempo >= 0.1 && tempo <= 10)) return nullptr;
    const int channels = clip.channels();
    const std::int64_t frames = clip.samples();
    const auto wanted = static_cast<std::int64_t>(std::llround(static_cast<double>(frames) / tempo));
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(wanted * channels));

    soundtouch::SoundTouch st;
    st.setSampleRate(static_cast<unsigned>(clip.frequency()));
    st.setChannels(static_cast<unsigned>(channels));
    st.setTempo(tempo);
    // Shorter windows than the library's defaults keep drum hits within about 25 ms of their
    // place on the scaled timeline (the defaults let them land up to 70 ms early at half tempo).
    st.setSetting(SETTING_SEQUENCE_MS, 40);
    st.setSetting(SETTING_SEEKWINDOW_MS, 15);
    st.setSetting(SETTING_OVERLAP_MS, 8);
    constexpr unsigned kChunk = 8192;
    std::vector<float> buffer(static_cast<std::size_t>(kChunk) * channels);
    auto drain = [&] {
        for (;;) {
            const unsigned got = st.receiveSamples(buffer.data(), kChunk);
            if (got == 0) break;
            out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got) * channels);
        }
    };
    for (std::int64_t at = 0; at < frames; at += kChunk) {
        const auto n = static_cast<unsigned>(std::min<std::int64_t>(kChunk, frames - at));
        st.putSamples(clip.data() + at * channels, n);
        drain();
    }
    st.flush();
    drain();
    // The flush may add a little silence past the end, or stop a little short of it.
    out.resize(static_cast<std::size_t>(wanted * channels), 0.0f);
    return AudioClip::Create(std::move(name), channels, clip.frequency(), std::move(out));
}

} // namespace engine
