/*
 * Computes sounds from sines, saws and noise and stores them as 16-bit WAV: short named effects
 * from a table of recipes, and songs laid out beat by beat. RenderEffect runs a recipe, then fades
 * and rescales the result; RenderSong and RenderLevelSong mix their parts into one stereo buffer
 * through Track and rescale at the end. Chance comes from one Rng per sound, seeded by the
 * caller's seed or by the effect's name and variation, so equal input gives equal output. Noise
 * and musical choices draw from the same stream, so the order and number of draws shape the
 * result.
 */
#include "tools/audiosynth/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace synth {

namespace {

constexpr double kTau = 6.283185307179586;

// xorshift64*; seeded through splitmix so that small seeds differ well.
class Rng {
public:
    // Seeds such as 1 and 2 would otherwise start the generator in nearly equal states. The final
    // "| 1" keeps the state from being 0, which xorshift could never leave.
    explicit Rng(std::uint64_t seed) {
        std::uint64_t z = seed + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        m_s = (z ^ (z >> 31)) | 1;
    }
    std::uint32_t Next() {
        m_s ^= m_s >> 12;
        m_s ^= m_s << 25;
        m_s ^= m_s >> 27;
        // The product is the output only and is not written back to the state. The upper half is
        // taken because the low bits of this generator are its weaker ones.
        return static_cast<std::uint32_t>((m_s * 0x2545F4914F6CDD1Dull) >> 32);
    }
    // 0..1
    double Unit() { return (Next() >> 8) * (1.0 / 16777216.0); }
    // -1..1
    double Noise() { return Unit() * 2.0 - 1.0; }
    // lo..hi-1
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint32_t>(hi - lo)); }

private:
    // A xorshift step can be undone, so a state that starts nonzero stays nonzero. Unit, Noise and
    // Range each take one step, so an added or dropped call changes all values after it.
    std::uint64_t m_s;
};

// Gives an effect its seed. std::hash may differ between standard libraries, and with it the noise
// of an effect would differ between builds.
std::uint64_t Hash(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    // Through unsigned char, as a signed byte above 127 would be sign-extended and flip the upper
    // bits too.
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Twelve semitones double the frequency and note 69 is 440 Hz, so 81 gives 880 and 57 gives 220.
// The note may be fractional; sfx_colorswitch uses that to detune.
double MidiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Exponential glide from a to b over t in 0..1.
double Glide(double a, double b, double t) { return a * std::pow(b / a, std::clamp(t, 0.0, 1.0)); }

// Chamberlin state-variable filter; good for swept noise.
struct Svf {
    // The filter's memory between samples: each sound needs an Svf of its own, fed in order.
    double low = 0, band = 0;
    double Band(double x, double hz, double q) {
        // The cap at a sixth of the rate holds f to at most 2 * sin(pi / 6) = 1, since this filter
        // turns unstable when f grows too large. The q here is damping: a smaller value gives a
        // narrower band that rings longer.
        const double f = 2.0 * std::sin(M_PI * std::min(hz, kRate / 6.0) / kRate);
        const double high = x - low - q * band;
        band += f * high;
        // Takes the band value updated just above; with the old one the filter would respond
        // differently and lose stability sooner.
        low += f * band;
        return band;
    }
};

struct OnePole {
    double y = 0;
    double Low(double x, double hz) {
        // For a positive hz the factor lies between 0 and 1, so y moves towards x without
        // overshooting, and hz may change from sample to sample.
        y += (1.0 - std::exp(-kTau * hz / kRate)) * (x - y);
        return y;
    }
};

Sound MonoOf(double seconds) {
    Sound s;
    s.channels = 1;
    // Has to start as silence, because Chime and Brass add to what is there.
    s.samples.assign(static_cast<std::size_t>(seconds * kRate), 0.0f);
    return s;
}

// Short fades at both ends, so no effect starts or stops with a click.
void Edges(Sound& s, double inSec = 0.001, double outSec = 0.006) {
    const std::size_t n = s.frames();
    // Limited to the length of the sound. A fade of no frames skips its loop, and with it the
    // division by zero.
    const auto in = std::min(n, static_cast<std::size_t>(inSec * kRate));
    const auto out = std::min(n, static_cast<std::size_t>(outSec * kRate));
    for (std::size_t i = 0; i < in; ++i)
        for (int c = 0; c < s.channels; ++c) s.samples[i * s.channels + c] *= static_cast<float>(i) / in;
    // Counts back from the last frame, which gets the factor 0. In a sound shorter than both fades
    // together the ramps overlap and multiply.
    for (std::size_t i = 0; i < out; ++i)
        for (int c = 0; c < s.channels; ++c) s.samples[(n - 1 - i) * s.channels + c] *= static_cast<float>(i) / out;
}

// Sweep of a sine plus band-passed noise: the whoosh family.
Sound Whoosh(Rng& r, double seconds, double fromHz, double toHz, double toneMix) {
    Sound s = MonoOf(seconds);
    Svf svf;
    double phase = 0;
    const std::size_t n = s.frames();
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double hz = Glide(fromHz, toHz, t);
        // The phase is summed because hz changes on the way: each sample moves on by its own
        // frequency, and the wave has no jumps.
        phase += kTau * hz / kRate;
        // The power pulls the peak forward: t to the 0.6 reaches 0.5 at t = 0.315, so the swell is
        // loudest about a third of the way in.
        const double env = std::sin(M_PI * std::pow(t, 0.6)); // swells then falls
        const double noise = svf.Band(r.Noise(), hz * 2.0, 0.5);
        // A toneMix of 0 is noise alone and 1 the sine alone. At the 0.35 of sfx_jump the noise
        // gets 0.65 * 1.5 = 0.975 and the sine 0.35.
        s.samples[i] = static_cast<float>(env * ((1 - toneMix) * noise * 1.5 + toneMix * std::sin(phase)));
    }
    return s;
}

// Bell-like partials: each note a fundamental and a bright inharmonic partial.
void Chime(Sound& s, double startSec, double hz, double decay, double gain) {
    const std::size_t start = static_cast<std::size_t>(startSec * kRate);
    for (std::size_t i = start; i < s.frames(); ++i) {
        const double t = static_cast<double>(i - start) / kRate;
        // Rises within 1 / 800 s, or 1.25 ms, to avoid a click. Then decay sets the fall: at 9 the
        // envelope is down to 37% after a ninth of a second.
        const double env = std::exp(-t * decay) * std::min(1.0, t * 800.0);
        // The upper partials fade by their own factor on top of env, 2.5 and 4 times as fast as
        // the fundamental in all, so a bright strike turns into a plain tone.
        const double v = std::sin(kTau * hz * t) + 0.45 * std::sin(kTau * hz * 2.76 * t) * std::exp(-t * decay * 1.5) +
                         0.2 * std::sin(kTau * hz * 5.4 * t) * std::exp(-t * decay * 3);
        s.samples[i] += static_cast<float>(gain * env * v);
    }
}

// Note of a soft square (odd harmonics, band-limited by hand) for the fanfare.
void Brass(Sound& s, double startSec, double lenSec, double hz, double gain) {
    const auto start = static_cast<std::size_t>(startSec * kRate);
    // Clipped to the buffer: a note that would run past the end is cut short there.
    const auto end = std::min(s.frames(), static_cast<std::size_t>((startSec + lenSec) * kRate));
    for (std::size_t i = start; i < end; ++i) {
        const double t = static_cast<double>(i - start) / kRate;
        const double left = static_cast<double>(end - i) / kRate;
        // Rises in 1/60 s, falls over the last 1/25 s, and in between settles from full strength
        // to three quarters.
        const double env = std::min(1.0, t * 60.0) * std::min(1.0, left * 25.0) * (0.75 + 0.25 * std::exp(-t * 6));
        double v = 0;
        // Harmonics 1, 3, 5, 7 and 9 at a strength of 1/k outline a square wave. The 5 Hz vibrato
        // is multiplied by t, so it deepens the longer a note is held.
        for (int k = 1; k <= 9; k += 2) v += std::sin(kTau * hz * k * t * (1 + 0.003 * std::sin(kTau * 5 * t))) / k;
        s.samples[i] += static_cast<float>(gain * env * v);
    }
}

using Recipe = std::function<Sound(Rng&, double)>; // rng, pitch jitter factor

// Built on the first call and kept. The jitter multiplies pitches and not lengths, so the
// variations of an effect last equally long. A recipe need not mind its peak level or its edges,
// which RenderEffect takes care of.
const std::map<std::string, Recipe>& Recipes() {
    static const std::map<std::string, Recipe> recipes = {
        {"sfx_jump", [](Rng& r, double j) { return Whoosh(r, 0.26, 260 * j, 1100 * j, 0.35); }},
        {"sfx_glide", [](Rng& r, double j) { return Whoosh(r, 0.34, 900 * j, 180 * j, 0.3); }},
        {"sfx_rotate",
         [](Rng& r, double j) {
             Sound s = Whoosh(r, 0.45, 400 * j, 1600 * j, 0.0);
             Sound back = Whoosh(r, 0.45, 1600 * j, 500 * j, 0.0);
             // One index serves both sounds, so the two whooshes must have the same length. One
             // sweeps up while the other sweeps down.
             for (std::size_t i = 0; i < s.frames(); ++i) s.samples[i] = 0.6f * s.samples[i] + 0.6f * back.samples[i];
             return s;
         }},
        {"sfx_changelane",
         [](Rng& r, double j) {
             Sound s = MonoOf(0.045);
             for (std::size_t i = 0; i < s.frames(); ++i) {
                 const double t = static_cast<double>(i) / kRate;
                 // By the end of the 45 ms the tone is down to exp(-4.95), under 1%. The noise
                 // fades faster still, so it marks just the start of the tick.
                 s.samples[i] = static_cast<float>(std::exp(-t * 110) *
                                                   (std::sin(kTau * 2100 * j * t) + 0.3 * r.Noise() * std::exp(-t * 400)));
             }
             return s;
         }},
        {"sfx_exit",
         [](Rng& r, double j) {
             Sound s = MonoOf(0.06);
             for (std::size_t i = 0; i < s.frames(); ++i) {
                 const double t = static_cast<double>(i) / kRate;
                 const double hz = Glide(1400 * j, 700 * j, t / 0.06);
                 s.samples[i] = static_cast<float>(std::exp(-t * 70) * (std::sin(kTau * hz * t) + 0.5 * r.Noise() * std::exp(-t * 600)));
             }
             return s;
         }},
        {"sfx_button",
         [](Rng& r, double j) {
             Sound s = MonoOf(0.05);
             for (std::size_t i = 0; i < s.frames(); ++i) {
                 const double t = static_cast<double>(i) / kRate;
                 s.samples[i] = static_cast<float>(std::exp(-t * 90) * (std::sin(kTau * 1000 * j * t) + 0.4 * r.Noise() * std::exp(-t * 700)));
             }
             return s;
         }},
        {"sfx_collectable_diamond",
         [](Rng&, double j) {
             Sound s = MonoOf(0.5);
             Chime(s, 0.0, MidiHz(88) * j, 9, 0.6);  // E6
             Chime(s, 0.06, MidiHz(95) * j, 8, 0.5); // B6
             return s;
         }},
        {"sfx_collectable_crown",
         [](Rng&, double j) {
             Sound s = MonoOf(0.8);
             const double notes[] = {84, 88, 91, 96}; // C E G C
             // The notes start at 0, 0.07, 0.14 and 0.21 s, each while the ones before still ring.
             for (int k = 0; k < 4; ++k) Chime(s, 0.07 * k, MidiHz(notes[k]) * j, 6, 0.45);
             return s;
         }},
        {"sfx_colorswitch",
         [](Rng& r, double j) {
             Sound s = MonoOf(0.55);
             double phases[6] = {};
             double base[6];
             // Minor thirds stacked from note 84 to 99, each off by up to 0.2 of a semitone. Drawn
             // before the sample loop, so a voice keeps its detuning throughout.
             for (int k = 0; k < 6; ++k) base[k] = MidiHz(84 + k * 3 + r.Noise() * 0.2) * j;
             for (std::size_t i = 0; i < s.frames(); ++i) {
                 const double t = static_cast<double>(i) / kRate;
                 const double env = std::min(1.0, t * 40) * std::exp(-t * 5);
                 double v = 0;
                 for (int k = 0; k < 6; ++k) {
                     // Pitch climbs by a quarter of its base per second, which makes about 14% by
                     // the end of the 0.55 s.
                     phases[k] += kTau * base[k] * (1 + 0.25 * t) / kRate;
                     // Each voice swells and fades at its own rate, from 7 to 12 Hz, and from its
                     // own starting phase, so the six shimmer out of step.
                     v += std::sin(phases[k]) * (0.5 + 0.5 * std::sin(kTau * (7 + k) * t + k));
                 }
                 s.samples[i] = static_cast<float>(env * v / 6);
             }
             return s;
         }},
        {"sfx_death",
         [](Rng& r, double j) {
             Sound s = MonoOf(0.6);
             OnePole lp;
             double phase = 0;
             for (std::size_t i = 0; i < s.frames(); ++i) {
                 const double t = static_cast<double>(i) / kRate;
                 // Glide clamps its position, so the pitch reaches its floor after 0.5 s and holds
                 // it for the last 0.1 s. The noise filter below does the same after 0.3 s.
                 phase += kTau * Glide(110 * j, 38 * j, t / 0.5) / kRate;
                 const double noise = lp.Low(r.Noise(), Glide(2500, 200, t / 0.3));
                 s.samples[i] = static_cast<float>(std::exp(-t * 6) * std::sin(phase) + 1.6 * std::exp(-t * 14) * noise);
             }
             return s;
         }},
        {"sfx_hammer",
         [](Rng& r, double j) {
             Sound s = MonoOf(0.35);
             double phase = 0;
             for (std::size_t i = 0; i < s.frames(); ++i) {
                 const double t = static_cast<double>(i) / kRate;
                 phase += kTau * Glide(180 * j, 60 * j, t / 0.15) / kRate;
                 // The three pitches stand in no whole-number ratio (1187 / 523 is about 2.27),
                 // which is what makes the ring sound like metal and not like a note.
                 const double metal = std::sin(kTau * 523 * j * t) + std::sin(kTau * 1187 * j * t) * 0.6 +
                                      std::sin(kTau * 1931 * j * t) * 0.4;
                 s.samples[i] = static_cast<float>(std::exp(-t * 12) * std::sin(phase) + 0.8 * std::exp(-t * 45) * r.Noise() +
                                                   0.25 * std::exp(-t * 16) * metal);
             }
             return s;
         }},
        {"sfx_laser",
         [](Rng&, double j) {
             Sound s = MonoOf(0.22);
             double phase = 0;
             for (std::size_t i = 0; i < s.frames(); ++i) {
                 const double t = static_cast<double>(i) / kRate;
                 // Counted in cycles and not in radians: the fraction of the phase is the saw's
                 // ramp, and the square multiplies by kTau itself.
                 phase += Glide(1900 * j, 180 * j, t / 0.22) / kRate;
                 const double saw = 2.0 * (phase - std::floor(phase)) - 1.0;
                 const double sq = std::sin(kTau * phase) > 0 ? 1.0 : -1.0;
                 s.samples[i] = static_cast<float>(std::exp(-t * 9) * (0.6 * saw + 0.25 * sq));
             }
             OnePole lp;
             // A second pass over the finished samples, in order and with one filter state,
             // softens the hard edges of the saw and the square.
             for (float& x : s.samples) x = static_cast<float>(lp.Low(x, 6000));
             return s;
         }},
        {"sfx_levelwin",
         [](Rng&, double j) {
             Sound s = MonoOf(1.7);
             const double notes[] = {60, 64, 67, 72}; // C E G C, then the chord
             // Each note lasts 0.16 s but the next comes after 0.14 s, so they join up. The last
             // ends at 0.42 + 0.16 = 0.58 s, just before the chord, which runs from 0.6 to 1.65 s
             // and so fits into the 1.7 s.
             for (int k = 0; k < 4; ++k) Brass(s, 0.14 * k, 0.16, MidiHz(notes[k]) * j, 0.3);
             for (double n : {72.0, 76.0, 79.0, 84.0}) Brass(s, 0.6, 1.05, MidiHz(n) * j, 0.22);
             Chime(s, 0.6, MidiHz(96) * j, 3, 0.2);
             return s;
         }},
    };
    return recipes;
}

// --- song parts; all write with wrap-around so the loop is seamless

struct Track {
    // A reference: the vector must outlive the Track and hold at least two samples for each of its
    // frames.
    std::vector<float>& buf; // stereo interleaved
    std::size_t frames;
    void Add(std::size_t frame, double l, double r) {
        // Frame number "frames" lands on 0 again, so a note struck near the end rings on at the
        // start. The count must not be 0.
        const std::size_t f = frame % frames;
        buf[2 * f] += static_cast<float>(l);
        buf[2 * f + 1] += static_cast<float>(r);
    }
};

void Kick(Track& tr, std::size_t at, double gain) {
    double phase = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.35 * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Falls from 155 Hz towards 45 Hz and is near 50 Hz after a tenth of a second; the fast
        // drop is the punch of the drum.
        phase += kTau * (45 + 110 * std::exp(-t * 30)) / kRate;
        const double v = gain * std::exp(-t * 9) * std::sin(phase);
        tr.Add(at + i, v, v);
    }
}

void Snare(Track& tr, Rng& r, std::size_t at, double gain) {
    double prev = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.22 * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // One draw per frame from the song's own generator. A change to the snare's length
        // therefore also changes the notes chosen after it; the same goes for Hat.
        const double n = r.Noise();
        const double bright = n - prev; // first difference: a gentle high-pass
        prev = n;
        // The noise fades at 17 per second and the 185 Hz body at 30, so the rattle outlasts the
        // thump.
        const double v = gain * (0.55 * bright * std::exp(-t * 17) + 0.45 * std::sin(kTau * 185 * t) * std::exp(-t * 30));
        tr.Add(at + i, v * 0.9, v);
    }
}

void Hat(Track& tr, Rng& r, std::size_t at, double gain) {
    double prev = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.05 * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double n = r.Noise();
        // Needs the previous draw, so prev may be updated only after this line; the other way
        // round the difference would be 0.
        const double v = gain * (n - prev) * std::exp(-t * 70);
        prev = n;
        tr.Add(at + i, v * 0.7, v);
    }
}

void Bass(Track& tr, std::size_t at, std::size_t len, double hz, double gain) {
    OnePole lp;
    double phase = 0;
    for (std::size_t i = 0; i < len; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double left = static_cast<double>(len - i) / kRate;
        phase += hz / kRate;
        const double saw = 2.0 * (phase - std::floor(phase)) - 1.0;
        // The cutoff starts at 1650 Hz and closes towards 250 Hz, which gives each note a plucked
        // start.
        const double v = lp.Low(saw, 250 + 1400 * std::exp(-t * 14));
        // Ramps of 1/300 s at the start and 1/200 s at the end keep the saw from clicking.
        const double env = std::min(1.0, t * 300) * std::min(1.0, left * 200) * (0.6 + 0.4 * std::exp(-t * 8));
        tr.Add(at + i, gain * env * v, gain * env * v);
    }
}

void Lead(Track& tr, std::size_t at, std::size_t len, double hz, double gain, std::size_t echo) {
    double phase = 0;
    const std::size_t tail = static_cast<std::size_t>(0.08 * kRate);
    // A note sounds for 0.08 s beyond len, and its echo later still, so it can run past the end of
    // the buffer and leaves that to Track.
    for (std::size_t i = 0; i < len + tail; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Holds through len and then falls off, to exp(-40 * 0.08), about 4%, at the end of the
        // tail.
        const double env = std::min(1.0, t * 120) * (i < len ? 1.0 : std::exp(-(t - static_cast<double>(len) / kRate) * 40)) *
                           (0.7 + 0.3 * std::exp(-t * 10));
        phase += hz * (1 + 0.004 * std::sin(kTau * 5.5 * t)) / kRate;
        const double ph = phase - std::floor(phase);
        const double tri = 4.0 * std::fabs(ph - 0.5) - 1.0;
        // 30% of the cycle at 1 and 70% at -0.43 average to 0.3 - 0.301, next to nothing, so the
        // uneven pulse does not shift the mix off centre.
        const double pulse = ph < 0.3 ? 1.0 : -0.43;
        const double v = gain * env * (0.65 * tri + 0.35 * pulse);
        tr.Add(at + i, v, v * 0.8);
        tr.Add(at + echo + i, v * 0.15, v * 0.35); // the echo widens the lead to the right
    }
}

} // namespace

// Makes a loop. Root, chord progression and bass patterns are drawn once and give the song its
// character; each beat then adds drums, up to two bass notes and up to two lead notes.
Sound RenderSong(double bpm, int beats, std::uint32_t seed) {
    Sound song;
    song.channels = 2;
    // Written as a negation so that a NaN tempo is refused too. The result then has two channels
    // and no samples.
    if (!(bpm > 0) || beats <= 0) return song;
    const double beatSec = 60.0 / bpm;
    const auto frames = static_cast<std::size_t>(std::llround(beats * beatSec * kRate));
    song.samples.assign(frames * 2, 0.0f);
    Track tr{song.samples, frames};
    Rng r(seed);

    // Taken from the rounded frame count and not from beatSec, so that the beat after the last
    // falls exactly on the loop point.
    const double beatFrames = static_cast<double>(frames) / beats;
    // Each position is rounded from the start of the song; adding up rounded beats would drift.
    auto at = [&](double beat) { return static_cast<std::size_t>(std::llround(beat * beatFrames)); };
    const int root = 40 + r.Range(0, 8); // E2..B2
    static const int minor[] = {0, 2, 3, 5, 7, 8, 10};
    static const int progressions[][4] = {{0, 5, 3, 4}, {0, 3, 4, 4}, {0, 6, 5, 4}, {0, 5, 6, 4}, {0, 3, 5, 6}};
    // The upper bound has to match the number of rows in progressions.
    const int* prog = progressions[r.Range(0, 5)];
    // One bit for each eighth of a bar, seven of them random. Bit 7 is always set, and slot 0 is
    // let through below whatever its bit says, so a bar's first and last eighths always play.
    const std::uint32_t bassPattern = 0x80u | (r.Next() & 0x7Fu); // eighths that play, per beat pair
    // One bit per eighth, so the octave jumps repeat after 32 eighths, the same four bars as the
    // chords.
    const std::uint32_t octavePattern = r.Next();
    // Degrees run on into the next octave: 9 is minor[2] + 12 = 15 semitones above the root. A
    // negative degree would index before the table; the calls below stay within 0 to 15.
    auto degreeNote = [&](int degree) { return root + minor[degree % 7] + 12 * (degree / 7); };

    const std::size_t eighth = static_cast<std::size_t>(beatFrames / 2);
    int leadDegree = 7 + r.Range(0, 5);
    for (int b = 0; b < beats; ++b) {
        const int bar = b / 4;
        const int inBar = b % 4;
        const int chord = prog[bar % 4];
        Kick(tr, at(b), 0.9);
        if (inBar == 1 || inBar == 3) Snare(tr, r, at(b), 0.55);
        Hat(tr, r, at(b + 0.5), 0.2);
        if ((r.Next() & 3) == 0) Hat(tr, r, at(b), 0.1);
        for (int e = 0; e < 2; ++e) {
            const int slot = (inBar * 2 + e) % 8;
            if (!(bassPattern & (1u << slot)) && slot != 0) continue;
            const int octave = (octavePattern >> ((b * 2 + e) % 32)) & 1 ? 12 : 0;
            // Nine tenths of an eighth leaves a short gap before the next note.
            Bass(tr, at(b + 0.5 * e), eighth * 9 / 10, MidiHz(degreeNote(chord) + octave), 0.35);
        }
        for (int e = 0; e < 2; ++e) {
            // A rest skips the draws below and leaves leadDegree where it was, so the melody goes
            // on from its last note.
            if (r.Unit() < 0.3) continue; // rests give the melody room
            const int step = r.Range(-2, 3);
            // Keeps the walk between one octave above the root and one step above two octaves.
            leadDegree = std::clamp(leadDegree + step, 7, 15);
            // Land on a chord tone on strong beats.
            if (e == 0 && inBar % 2 == 0) leadDegree = 7 + chord + 2 * r.Range(0, 2);
            const std::size_t len = eighth * static_cast<std::size_t>(r.Range(1, 3)) * 9 / 10;
            // Here at(0.75) is a length: the echo follows three quarters of a beat later.
            Lead(tr, at(b + 0.5 * e), len, MidiHz(degreeNote(leadDegree) + 12), 0.22, at(0.75));
        }
    }
    Normalize(song);
    return song;
}

// Sections follow each other from beat 0 with four beats to a bar, each holding its first beat but
// not its end. With 4 bars and then 8, beat 16 belongs to the second, and beat 48 to none, which
// counts as the outro. RenderLevelSong walks the list by the same rule.
std::string SectionAt(const std::vector<Section>& sections, int beat) {
    int start = 0;
    for (const Section& sec : sections) {
        const int end = start + sec.bars * 4;
        if (beat >= start && beat < end) return sec.name;
        start = end;
    }
    return "outro";
}

namespace {

// A soft chord of detuned saws through a slow low-pass, for intros and breaths.
void Pad(Track& tr, std::size_t at, std::size_t len, const std::vector<double>& hz, double gain) {
    for (std::size_t v = 0; v < hz.size(); ++v) {
        OnePole lp;
        double pa = 0, pb = 0;
        for (std::size_t i = 0; i < len; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double left = static_cast<double>(len - i) / kRate;
            // The two saws lie 0.6% apart and beat slowly against each other, at 440 Hz about 2.6
            // times a second.
            pa += hz[v] * 1.003 / kRate;
            pb += hz[v] * 0.997 / kRate;
            // Two ramps from 0 to 1 less 1, which centres the sum on 0.
            const double saw = (pa - std::floor(pa)) + (pb - std::floor(pb)) - 1.0;
            const double env = std::min(1.0, t * 4) * std::min(1.0, left * 6);
            const double x = gain * env * lp.Low(saw, 900);
            // Neighbouring voices lean to opposite sides, which spreads the chord.
            tr.Add(at + i, x * (v % 2 ? 0.7 : 1.0), x * (v % 2 ? 1.0 : 0.7));
        }
    }
}

// Noise swept up over a bar or two: the lift into a drop.
void Riser(Track& tr, Rng& r, std::size_t at, std::size_t len, double gain) {
    Svf svf;
    for (std::size_t i = 0; i < len; ++i) {
        const double k = static_cast<double>(i) / len;
        // Squaring k holds the noise back: halfway through it has a quarter of its final gain.
        const double v = gain * k * k * svf.Band(r.Noise(), Glide(300, 6000, k), 0.7);
        tr.Add(at + i, v, v);
    }
}

} // namespace

Sound RenderLevelSong(double bpm, int beats, std::uint32_t seed, const std::vector<Section>& sections, Style style) {
    Sound song;
    song.channels = 2;
    if (!(bpm > 0) || beats <= 0) return song;
    const double beatSec = 60.0 / bpm;
    const auto frames = static_cast<std::size_t>(std::llround(beats * beatSec * kRate));
    // A tail after the last beat for the notes still sounding; the song is not a loop.
    std::vector<float> buffer((frames + static_cast<std::size_t>(kRate)) * 2, 0.0f);
    // Spans the tail too, so notes begun on the last beats run on into it. Add wraps at the end of
    // the tail, so a sound reaching more than a second past the last beat would come round to the
    // start.
    Track tr{buffer, frames + static_cast<std::size_t>(kRate)};
    Rng r(seed);
    const double beatFrames = beatSec * kRate;
    auto at = [&](double beat) { return static_cast<std::size_t>(std::llround(beat * beatFrames)); };

    // Natural minor, Dorian, Phrygian and harmonic minor, in semitones above the root.
    static const int kModes[4][7] = {{0, 2, 3, 5, 7, 8, 10}, {0, 2, 3, 5, 7, 9, 10}, {0, 1, 3, 5, 7, 8, 10}, {0, 2, 3, 5, 7, 8, 11}};
    // 0 or more picks the row, wrapped to the table, so 5 means row 1; a negative value leaves it
    // to the seed. A fixed choice skips its draw, which shifts the root, progression and motif
    // drawn after it.
    const int mode = style.mode >= 0 ? style.mode % 4 : r.Range(0, 4);
    const int drums = style.drums >= 0 ? style.drums % 3 : r.Range(0, 3);
    const int leadKind = style.lead >= 0 ? style.lead % 3 : r.Range(0, 3);
    const int root = 38 + r.Range(0, 10); // D2..B2
    static const int progressions[][4] = {{0, 5, 3, 4}, {0, 3, 4, 4}, {0, 6, 5, 4}, {0, 5, 6, 4}, {0, 3, 5, 6}};
    const int* prog = progressions[r.Range(0, 5)];
    // Works below the root as well: degree -1 gives index 6 and octave (-1 - 6) / 7 = -1, the top
    // of the scale one octave down.
    auto note = [&](int degree) { return root + kModes[mode][((degree % 7) + 7) % 7] + 12 * (degree >= 0 ? degree / 7 : (degree - 6) / 7); };
    // A one-bar motif the lead comes back to, so that the song has a tune of its own.
    int motif[8];
    for (int& m : motif) m = r.Range(0, 6);
    const std::size_t eighth = static_cast<std::size_t>(beatFrames / 2);

    int sectionStart = 0;
    std::size_t index = 0;
    for (int b = 0; b < beats; ++b) {
        while (index < sections.size() && b >= sectionStart + sections[index].bars * 4) sectionStart += sections[index++].bars * 4;
        // Beats after the last section count as an outro, faded over 16 beats.
        const std::string part = index < sections.size() ? sections[index].name : "outro";
        const int partBeats = index < sections.size() ? sections[index].bars * 4 : 16;
        const int inPart = b - sectionStart;
        // Falls in steps of one beat: in an outro of 16 beats, beat 4 plays at 0.75. Clamped, so a
        // longer remainder is silent and not inverted.
        const double fade = part == "outro" ? std::max(0.0, 1.0 - static_cast<double>(inPart) / partBeats) : 1.0;
        // Sections are known by these names. One with any other name gets drums and bass at half
        // drive, without pads or lead.
        const bool full = part == "drop";
        const bool building = part == "build";
        const bool quiet = part == "breath" || part == "intro";
        // The build-ups hold back so that the drop lands.
        const double drive = full ? 1.0 : building ? 0.55 + 0.3 * inPart / std::max(1, partBeats) : 0.5;
        const int bar = b / 4, inBar = b % 4;
        const int chord = prog[bar % 4];

        // Drums.
        if (!quiet || (part == "intro" && inBar == 0)) {
            // Three drum styles: a kick on each beat, a broken pattern with an extra kick at the
            // end of odd bars, or one kick per bar. All of them kick on the first beat, the one
            // beat an intro lets through.
            const bool kick = drums == 0 ? true : drums == 1 ? (inBar == 0 || inBar == 2 || (inBar == 3 && (bar % 2))) : inBar == 0;
            if (kick) Kick(tr, at(b), 0.9 * fade * drive);
            if (drums == 1 && inBar == 1 && full) Kick(tr, at(b + 0.5), 0.6);
            const bool snare = drums == 2 ? inBar == 2 : (inBar == 1 || inBar == 3);
            if (snare && !quiet) Snare(tr, r, at(b), 0.55 * fade * drive);
        }
        if (!quiet) {
            // Four to a beat in a drop and in the second half of a build-up, otherwise two. The
            // even ones fall on or near the beat and are left out unless this is a drop or drum
            // style 1.
            const int hats = full ? 4 : building ? (inPart >= partBeats / 2 ? 4 : 2) : 2;
            for (int h = 0; h < hats; ++h)
                if (h % 2 || full || drums == 1) Hat(tr, r, at(b + h / static_cast<double>(hats)), (h % 2 ? 0.2 : 0.12) * fade * drive);
        }
        // A snare roll over the last bar of a build-up, then the riser lands on the drop.
        if (building && inPart >= partBeats - 4)
            for (int k = 0; k < 4; ++k) Snare(tr, r, at(b + k * 0.25), 0.18 + 0.08 * (inPart - (partBeats - 4)) + 0.02 * k);
        // Starts eight beats before the end and lasts eight, so it stops where the next section
        // begins. A build-up of a single bar never meets the condition and has no riser.
        if (building && inPart == partBeats - 8) Riser(tr, r, at(b), at(8) , 0.35);

        // Pads on the quiet parts and under the build-ups.
        if (inBar == 0 && (quiet || building || part == "outro"))
            Pad(tr, at(b), at(4), {MidiHz(note(chord) + 12), MidiHz(note(chord + 2) + 12), MidiHz(note(chord + 4) + 12)},
                (building ? 0.1 : 0.16) * fade);

        // Bass.
        if (!quiet) {
            for (int e = 0; e < 2; ++e) {
                if (!full && e == 1) continue;
                // In a drop the octave alternates with each half-beat and swaps its order on the
                // next beat; elsewhere the bass stays low.
                const int octave = full && ((b + e) % 2) ? 12 : 0;
                Bass(tr, at(b + 0.5 * e), eighth * 9 / 10, MidiHz(note(chord) + octave), 0.35 * fade * drive);
            }
        }
        // Lead: only in the drops and, softly, in the second half of the build-ups.
        if (full || (building && inPart >= partBeats / 2)) {
            const double g = (full ? 0.22 : 0.12) * fade;
            if (leadKind == 1) {
                // Root, third, fifth and octave in scale steps. Adding inBar starts each beat of
                // the bar one note further on.
                static const int arp[4] = {0, 2, 4, 7};
                for (int k = 0; k < 4; ++k)
                    Lead(tr, at(b + k * 0.25), eighth / 2, MidiHz(note(chord + arp[(k + inBar) % 4]) + 24), g * 0.8, at(0.75));
            } else if (leadKind == 2) {
                // The remainder times two gives 0, 2 or 4, a tone of the chord: a motif value of 5
                // becomes 4, the fifth. Even beats carry a long note, odd ones a short, softer
                // answer an octave higher.
                if (inBar % 2 == 0) Lead(tr, at(b), eighth * 3, MidiHz(note(chord + motif[inBar] % 3 * 2) + 24), g, at(0.75));
                else Lead(tr, at(b + 0.5), eighth, MidiHz(note(chord + motif[inBar + 4] % 3 * 2) + 36), g * 0.6, at(0.75));
            } else {
                for (int e = 0; e < 2; ++e) {
                    // One motif step per eighth of the bar, counted from the bar's chord, so the
                    // tune keeps its shape while the chords move.
                    const int step = motif[(inBar * 2 + e) % 8];
                    if (step == 5) continue; // a rest
                    Lead(tr, at(b + 0.5 * e), eighth * 9 / 10, MidiHz(note(chord + step) + 24), g, at(0.75));
                }
            }
        }
    }
    // Cuts the tail off again: its use was to keep late notes from wrapping to the start. Doing
    // this before Normalize means the peak is that of the samples kept.
    buffer.resize(frames * 2);
    song.samples = std::move(buffer);
    Normalize(song);
    return song;
}

Sound RenderEffect(const std::string& name, int variation) {
    auto it = Recipes().find(name);
    // An unknown name gives an empty sound, not an error.
    if (it == Recipes().end()) return {};
    // The variation enters the seed, so variations 0 and 1 share their pitch but differ in their
    // noise. From 2 on the pitch moves by up to 7% either way.
    Rng r(Hash(name) + static_cast<std::uint64_t>(variation) * 7919u);
    // Variations differ slightly in pitch; the first is the design itself.
    const double jitter = variation <= 1 ? 1.0 : 1.0 + 0.07 * r.Noise();
    Sound s = it->second(r, jitter);
    // Fades come first, since they can lower the loudest sample and the peak is to be exact
    // afterwards.
    Edges(s);
    Normalize(s);
    return s;
}

std::vector<std::string> EffectNames() {
    std::vector<std::string> names;
    // The map is sorted by key, so the names come out in alphabetical order.
    for (const auto& [name, recipe] : Recipes()) names.push_back(name);
    return names;
}

void Normalize(Sound& s, float peak) {
    float max = 0;
    for (float x : s.samples) max = std::max(max, std::fabs(x));
    // Silence, or no samples at all, stays as it is; dividing by max would fail.
    if (max <= 0) return;
    // One factor for all samples keeps the balance between the channels. It raises quiet sounds as
    // well as lowering loud ones.
    const float k = peak / max;
    for (float& x : s.samples) x *= k;
}

std::vector<std::uint8_t> EncodeWav16(const Sound& s, int rate) {
    const auto dataBytes = static_cast<std::uint32_t>(s.samples.size() * 2);
    // Sized once and written in place: the image's length is known before the first byte.
    std::vector<std::uint8_t> out(44 + s.samples.size() * 2);
    std::size_t at = 0;
    auto u16 = [&](std::uint32_t v) {
        // Low byte first, as WAV requires, whatever the byte order of the machine.
        out[at++] = static_cast<std::uint8_t>(v);
        out[at++] = static_cast<std::uint8_t>(v >> 8);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // The array type takes four characters and the closing zero, so a tag of another length does
    // not compile.
    auto tag = [&](const char (&t)[5]) {
        for (int i = 0; i < 4; ++i) out[at++] = static_cast<std::uint8_t>(t[i]);
    };
    tag("RIFF");
    // RIFF counts the bytes after this field: the header's 44 less the first 8, plus the data.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    // Format 1 is plain PCM, for which the format chunk has the 16 bytes given above.
    u16(1);
    u16(static_cast<std::uint32_t>(s.channels));
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * s.channels * 2));
    u16(static_cast<std::uint32_t>(s.channels * 2));
    u16(16);
    tag("data");
    u32(dataBytes);
    for (float x : s.samples) {
        // Clamped first, because a sample above 1 would wrap round to a loud negative value in 16
        // bits.
        const float c = std::clamp(x, -1.0f, 1.0f);
        // Full scale is 32767 both ways. Going through int16_t keeps the two's complement pattern,
        // so -1 is written as FF FF.
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lrint(c * 32767.0f))));
    }
    return out;
}

bool WriteWav16(const std::string& path, const Sound& s, std::string* error) {
    std::error_code ec;
    // The error code is not looked at: a bare file name has no parent to create, and a folder that
    // could not be made shows when the file fails to open.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const auto bytes = EncodeWav16(s);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream's state covers a failed open as well as a failed write. The caller may pass null
    // for error and use the result alone.
    if (!out) {
        if (error) *error = path + ": cannot write";
        return false;
    }
    return true;
}

} // namespace synth
