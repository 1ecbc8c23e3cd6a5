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

// One part of a level's song, in bars of four beats: "intro" (pads and a soft pulse), "build"
// (drums gathering, a riser into the next part), "drop" (everything), "breath" (pads alone, where
// a checkpoint stands) or "outro" (thinning out to silence).
struct Section {
    std::string name;
    int bars = 0;
};
// What makes songs tell apart: the mode of the scale (0 minor, 1 dorian, 2 phrygian, 3 harmonic
// minor), the drum pattern (0 four on the floor, 1 broken beat, 2 half time) and the lead (0 a
// melody, 1 sixteenth arpeggios, 2 long notes with an answer an octave up). Negative: from the seed.
struct Style {
    int mode = -1, drums = -1, lead = -1;
};
// A level's song: its sections one after another at `bpm`, played once (no wrap-round), in the
// key and style drawn from `seed` and `style`; `beats` long (sections past it are cut, a song
// shorter than `beats` is filled with its outro). Peak at kPeak.
Sound RenderLevelSong(double bpm, int beats, std::uint32_t seed, const std::vector<Section>& sections, Style style = {});
// The name of the section at `beat` (0-based), "outro" past the end.
std::string SectionAt(const std::vector<Section>& sections, int beat);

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
