#include <span>
#include <string>

#include "FuzzTarget.h"
#include "engine/audio/AudioClip.h"

// The WAV reader: any bytes; a clip it accepts has every sample readable.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto clip = engine::AudioClip::Decode(std::span<const std::uint8_t>(data, size), "fuzz.wav", &error);
    if (!clip) return 0;
    float sum = 0;
    for (std::int64_t f = 0; f < clip->samples(); ++f)
        for (int ch = 0; ch < clip->channels(); ++ch) sum += clip->Sample(f, ch);
    (void)sum;
    return 0;
}
