#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Build-time synthesiser: every sound of the game is rendered from code, deterministically.
namespace synth {

constexpr int kRate = 48000;

// Interleaved float samples at kRate.
struct Sound {
    int channels = 1;
    std::vector<float> samples;
    std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
};

// A loopable song: `beats` beats at `bpm`, exactly beats × 60 / bpm seconds long (to the
// nearest frame), stereo. Drums on the beat, a bass line and a lead melody, all chosen from
// `seed`; note tails wrap round to the start so the loop has no seam. Peak at kPeak.
Sound RenderSong(double bpm, int beats, std::uint32_t seed);

// The designed effect `name` ("sfx_jump", ...), variation 1.., mono. Empty when no recipe.
Sound RenderEffect(const std::string& name, int variation);
// Names RenderEffect knows.
std::vector<std::string> EffectNames();

// Every rendered sound is scaled so its loudest sample sits here: loud, never clipping.
constexpr float kPeak = 0.89f;
void Normalize(Sound& s, float peak = kPeak);

// 16-bit PCM RIFF/WAVE image of the sound (samples clamped to -1..1).
std::vector<std::uint8_t> EncodeWav16(const Sound& s, int rate = kRate);
// Writes the image, creating parent folders; false with `error` set on failure.
bool WriteWav16(const std::string& path, const Sound& s, std::string* error);

} // namespace synth
