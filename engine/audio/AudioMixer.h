#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioClock.h"
#include "engine/audio/SpscQueue.h"

namespace engine {

// One playing sound in the mixer. Handles of stopped or finished voices go stale.
struct VoiceHandle {
    std::uint32_t index = 0xFFFFFFFFu;
    std::uint32_t generation = 0;
    bool valid() const { return index != 0xFFFFFFFFu; }
    bool operator==(const VoiceHandle& o) const { return index == o.index && generation == o.generation; }
};

struct VoiceParams {
    float volume = 1;   // 0..1
    float pitch = 1;    // playback speed, 0..kMaxPitch
    bool loop = false;
    bool mute = false;  // silent, but keeps its place
};

// Software mixer: interleaved stereo float at 48 kHz. The main thread owns the voices and
// sends commands through a lock-free queue; the consumer (the audio thread, or the main
// thread itself behind the null device) applies them in Mix and publishes each voice's
// position back. Mix never allocates, locks or frees.
class AudioMixer {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kMaxVoices = 64;
    static constexpr float kMaxPitch = 8.0f;
    // Output above this level is bent smoothly towards 1 instead of clipping hard.
    static constexpr float kSoftKnee = 0.8f;

    AudioMixer();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // --- main thread ---
    // Starts a voice at `startFrame` (clip frames). Invalid handle when the clip is empty or
    // every voice is busy (logged).
    VoiceHandle Play(std::shared_ptr<const AudioClip> clip, const VoiceParams& params, double startFrame = 0,
                     bool paused = false);
    void Stop(VoiceHandle h);
    void Pause(VoiceHandle h);
    void Resume(VoiceHandle h);
    void Seek(VoiceHandle h, double frame);
    void SetParams(VoiceHandle h, const VoiceParams& params);
    void StopAll();

    // Playing or paused (not stopped, not run to its end).
    bool IsActive(VoiceHandle h);
    bool IsPaused(VoiceHandle h);
    // Play position in clip frames; 0 for a stale handle.
    double Position(VoiceHandle h);
    // Where the listener is in the voice at steady-clock time `nowNanos`, from the stamps a real
    // device gives Mix: seconds into the clip and clip seconds per second (0 while paused or
    // not yet heard). False for a stale handle or before the first stamped mix.
    bool Heard(VoiceHandle h, std::int64_t nowNanos, HeardPosition* heard);
    int ActiveVoiceCount();

    void SetMasterVolume(float v);
    float masterVolume() const { return m_master.load(std::memory_order_relaxed); }

    // Frees voices that ended and releases their clips; cheap, call once per frame.
    void Collect();
    // Applies queued commands on the calling thread; only while no audio thread mixes.
    void Drain() {
        ApplyCommands();
        Collect();
    }
    // Whether Mix runs on the main thread (the null device); then a full queue drains inline.
    void SetSynchronous(bool on) { m_synchronous = on; }
    // Unheard: nothing will Mix, only Skip, so Play leaves a deferred clip unread. Otherwise
    // Play reads its samples on the main thread, never on the audio thread.
    void SetUnheard(bool on) { m_unheard = on; }

    // --- consumer (audio thread) ---
    // Applies pending commands, then mixes `frames` stereo frames into `out` (overwriting it).
    // `heardAtNanos`, when not 0, is the steady-clock time at which the block's first frame
    // reaches the listener; each voice's place in the block is stamped with it for Heard.
    void Mix(float* out, int frames, std::int64_t heardAtNanos = 0);
    // Applies pending commands and moves every voice on by `frames` exactly as Mix would, without
    // reading a sample: for output nobody hears.
    void Skip(int frames);

    static float SoftClip(float x);

private:
    enum class Op : std::uint8_t { play, stop, pause, resume, seek, params };
    struct Command {
        Op op;
        bool loop;
        bool mute;
        bool paused;
        std::uint32_t index;
        std::uint64_t seq;
        const AudioClip* clip;
        double frame;
        float volume;
        float pitch;
    };
    enum class MainState : std::uint8_t { free, active, draining };
    struct MainVoice {
        MainState state = MainState::free;
        std::uint32_t generation = 0;
        std::shared_ptr<const AudioClip> clip;
        std::uint64_t playSeq = 0;     // the play command that started it
        std::uint64_t lastSeq = 0;     // last command sent for this voice
        std::uint64_t posSeq = 0;      // last command that set the position
        double expectedPos = 0;        // position that command set
        bool paused = false;
        VoiceParams params;
    };
    struct MixVoice {
        const AudioClip* clip = nullptr;
        double pos = 0;
        double rateRatio = 1;
        float volume = 1;
        float pitch = 1;
        bool loop = false;
        bool mute = false;
        bool paused = false;
        bool active = false;
        bool fresh = true; // started, moved, paused or resumed since the last stamped block
    };
    struct Published {
        std::atomic<double> pos{0};
        std::atomic<std::uint64_t> endedSeq{0}; // seq of the play that ran to its end
        // The last stamped block, behind a sequence lock (odd while the audio thread writes).
        std::atomic<std::uint32_t> stampLock{0};
        std::atomic<double> stampPos{0};        // clip frame at the block's first frame
        std::atomic<double> stampRate{0};       // clip frames per second; 0 when not moving
        std::atomic<std::int64_t> stampNanos{0};
        std::atomic<std::uint64_t> stampSeq{0}; // commands applied before the block
        std::atomic<bool> stampFresh{true};     // nothing of the voice was heard before it
    };
    void Stamp(std::uint32_t index, std::int64_t nanos);

    bool Live(VoiceHandle h) const;
    void Send(Command c);
    void ApplyCommands();
    void ApplyCommand(const Command& c);
    void MixVoiceInto(MixVoice& v, float* out, int frames, std::uint32_t index);
    void SkipVoice(MixVoice& v, int frames, std::uint32_t index);
    void EndVoice(MixVoice& v, std::uint32_t index);
    std::uint64_t Processed() const { return m_processedSeq.load(std::memory_order_acquire); }
    void Refresh(std::uint32_t index);

    SpscQueue<Command> m_queue;
    std::array<MainVoice, kMaxVoices> m_main;
    std::array<MixVoice, kMaxVoices> m_mix;
    std::array<std::uint64_t, kMaxVoices> m_mixPlaySeq{}; // consumer: seq of the play each voice runs
    std::array<Published, kMaxVoices> m_pub;
    std::atomic<std::uint64_t> m_processedSeq{0};
    std::atomic<float> m_master{1.0f};
    std::uint64_t m_seq = 0;
    std::uint64_t m_consumerSeq = 0;
    bool m_synchronous = true;
    bool m_unheard = false;
    bool m_warnedFull = false;
};

} // namespace engine
