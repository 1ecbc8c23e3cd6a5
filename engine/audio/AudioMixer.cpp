/*
 * Mixes up to 64 voices into stereo blocks while the main thread steers them without a lock.
 * Main-thread calls check a handle against m_main and send a numbered command through m_queue; Mix
 * or Skip applies it to the consumer's own copy in m_mix and writes positions and ends to m_pub.
 * Once m_processedSeq reaches a voice's last command, the main thread knows that the consumer has
 * acted on it. Only the main-thread half owns clips, so a slot keeps its clip until Refresh sees
 * that the consumer is done with it.
 */
#include "engine/audio/AudioMixer.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/core/Log.h"

namespace engine {

static_assert(std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free &&
                  std::atomic<std::uint64_t>::is_always_lock_free,
              "the audio thread must never wait on a lock");

namespace {

// The NaN test comes first because both range comparisons are false for NaN and would let it
// through. A volume of 1.7 becomes 1, a NaN volume 0 and a NaN pitch 1.
float Sanitize(float v, float lo, float hi, float fallback) {
    if (!(v == v)) return fallback;
    return v < lo ? lo : (v > hi ? hi : v);
}

VoiceParams Clean(const VoiceParams& p) {
    VoiceParams c = p;
    c.volume = Sanitize(p.volume, 0.0f, 1.0f, 0.0f);
    c.pitch = Sanitize(p.pitch, 0.0f, AudioMixer::kMaxPitch, 1.0f);
    return c;
}

} // namespace

AudioMixer::AudioMixer() : m_queue(1024) {}
AudioMixer::~AudioMixer() = default;

// Up to the knee the sample passes unchanged; above it tanh squeezes the rest into the remaining
// 0.2. An input of 1.0 gives 0.8 + 0.2 * tanh(1), about 0.952. The curve leaves the knee with
// slope 1, so there is no kink, and NaN turns into silence.
float AudioMixer::SoftClip(float x) {
    const float a = std::fabs(x);
    if (!(a == a)) return 0.0f;
    if (a <= kSoftKnee) return x;
    const float room = 1.0f - kSoftKnee;
    const float bent = kSoftKnee + room * std::tanh((a - kSoftKnee) / room);
    return x < 0 ? -bent : bent;
}

// The range test must come first: a default handle's index, 0xFFFFFFFF, lies far outside m_main.
bool AudioMixer::Live(VoiceHandle h) const {
    return h.index < static_cast<std::uint32_t>(kMaxVoices) && m_main[h.index].state == MainState::active &&
           m_main[h.index].generation == h.generation;
}

void AudioMixer::Send(Command c) {
    c.seq = ++m_seq;
    m_main[c.index].lastSeq = c.seq;
    if (m_queue.TryPush(c)) return;
    if (m_synchronous) {
        ApplyCommands();
        m_queue.TryPush(c);
        return;
    }
    // The audio thread drains the queue every callback; waiting briefly beats losing a stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (!m_queue.TryPush(c)) {
        if (std::chrono::steady_clock::now() > deadline) {
            if (!m_warnedFull) Log::Warning("audio: command queue full, the audio thread is not draining it");
            m_warnedFull = true;
            return;
        }
        std::this_thread::yield();
    }
}

// Frees a slot and its clip only when the consumer can no longer touch them. A stopped voice waits
// until its stop command is processed, since m_mix may hold a bare clip pointer until then. A
// voice that ran out must have ended the very play this slot started, and have no command still
// under way.
void AudioMixer::Refresh(std::uint32_t i) {
    MainVoice& v = m_main[i];
    if (v.state == MainState::draining && Processed() >= v.lastSeq) {
        v.clip.reset();
        v.state = MainState::free;
    } else if (v.state == MainState::active && m_pub[i].endedSeq.load(std::memory_order_acquire) == v.playSeq &&
               Processed() >= v.lastSeq) {
        v.clip.reset();
        v.state = MainState::free;
    }
}

void AudioMixer::Collect() {
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kMaxVoices); ++i) Refresh(i);
}

VoiceHandle AudioMixer::Play(std::shared_ptr<const AudioClip> clip, const VoiceParams& params, double startFrame,
                             bool paused) {
    if (!clip || clip->samples() <= 0) return {};
    if (!m_unheard) clip->data();
    Collect();
    auto findFree = [this] {
        std::uint32_t i = 0;
        while (i < static_cast<std::uint32_t>(kMaxVoices) && m_main[i].state != MainState::free) ++i;
        return i;
    };
    std::uint32_t index = findFree();
    if (index == static_cast<std::uint32_t>(kMaxVoices) && m_synchronous) {
        // Stopped voices wait for the consumer, which is this thread: let it catch up.
        ApplyCommands();
        Collect();
        index = findFree();
    }
    if (index == static_cast<std::uint32_t>(kMaxVoices)) {
        Log::Debug("audio: all voices busy, '" + clip->name() + "' not played");
        return {};
    }
    MainVoice& v = m_main[index];
    if (!(startFrame == startFrame) || startFrame < 0) startFrame = 0;
    // The last valid start is the last frame: 50000 in a 48000-frame clip becomes 47999.
    if (startFrame >= static_cast<double>(clip->samples())) startFrame = static_cast<double>(clip->samples() - 1);
    v.state = MainState::active;
    ++v.generation;
    v.params = Clean(params);
    v.paused = paused;
    Command c{};
    c.op = Op::play;
    c.index = index;
    c.clip = clip.get();
    c.frame = startFrame;
    c.volume = v.params.volume;
    c.pitch = v.params.pitch;
    c.loop = v.params.loop;
    c.mute = v.params.mute;
    c.paused = paused;
    // The slot takes the ownership while the command carries a bare pointer, so the audio thread
    // never drops the last reference and frees a clip.
    v.clip = std::move(clip);
    Send(c);
    // Read after Send, which hands out the number. Until the consumer reaches posSeq, Position
    // answers with expectedPos instead of the slot's old published place.
    v.playSeq = v.posSeq = v.lastSeq;
    v.expectedPos = startFrame;
    return {index, v.generation};
}

// The handle goes stale at once, but the slot stays draining until the consumer has processed the
// stop; the Refresh catches the case where it already has.
void AudioMixer::Stop(VoiceHandle h) {
    if (!Live(h)) return;
    Command c{};
    c.op = Op::stop;
    c.index = h.index;
    Send(c);
    m_main[h.index].state = MainState::draining;
    Refresh(h.index);
}

void AudioMixer::StopAll() {
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kMaxVoices); ++i)
        if (m_main[i].state == MainState::active) Stop({i, m_main[i].generation});
}

void AudioMixer::Pause(VoiceHandle h) {
    if (!Live(h) || m_main[h.index].paused) return;
    // Where it pauses is where the mixer stops it; until then the published position stands.
    Command c{};
    c.op = Op::pause;
    c.index = h.index;
    Send(c);
    m_main[h.index].paused = true;
}

void AudioMixer::Resume(VoiceHandle h) {
    if (!Live(h) || !m_main[h.index].paused) return;
    Command c{};
    c.op = Op::resume;
    c.index = h.index;
    Send(c);
    m_main[h.index].paused = false;
}

void AudioMixer::Seek(VoiceHandle h, double frame) {
    if (!Live(h)) return;
    MainVoice& v = m_main[h.index];
    const double last = static_cast<double>(v.clip->samples() - 1);
    if (!(frame == frame) || frame < 0) frame = 0;
    if (frame > last) frame = last;
    Command c{};
    c.op = Op::seek;
    c.index = h.index;
    c.frame = frame;
    Send(c);
    v.posSeq = v.lastSeq;
    v.expectedPos = frame;
}

void AudioMixer::SetParams(VoiceHandle h, const VoiceParams& params) {
    if (!Live(h)) return;
    MainVoice& v = m_main[h.index];
    v.params = Clean(params);
    Command c{};
    c.op = Op::params;
    c.index = h.index;
    c.volume = v.params.volume;
    c.pitch = v.params.pitch;
    c.loop = v.params.loop;
    c.mute = v.params.mute;
    Send(c);
}

bool AudioMixer::IsActive(VoiceHandle h) {
    if (!Live(h)) return false;
    Refresh(h.index);
    return Live(h);
}

bool AudioMixer::IsPaused(VoiceHandle h) { return IsActive(h) && m_main[h.index].paused; }

double AudioMixer::Position(VoiceHandle h) {
    if (!IsActive(h)) return 0;
    const MainVoice& v = m_main[h.index];
    // The sequence is read with acquire before the position, so the position read below is at
    // least as new as the last play or seek.
    if (Processed() < v.posSeq) return v.expectedPos;
    return m_pub[h.index].pos.load(std::memory_order_relaxed);
}

int AudioMixer::ActiveVoiceCount() {
    Collect();
    int n = 0;
    for (const MainVoice& v : m_main) n += v.state == MainState::active ? 1 : 0;
    return n;
}

void AudioMixer::SetMasterVolume(float v) { m_master.store(Sanitize(v, 0.0f, 1.0f, 0.0f), std::memory_order_relaxed); }

// ---------------------------------------------------------------- consumer side

void AudioMixer::ApplyCommand(const Command& c) {
    MixVoice& v = m_mix[c.index];
    switch (c.op) {
    case Op::play:
        v.clip = c.clip;
        v.pos = c.frame;
        // Clip frames per output frame at pitch 1: a 44100 Hz clip gives 0.91875.
        v.rateRatio = static_cast<double>(c.clip->frequency()) / kSampleRate;
        v.volume = c.volume;
        v.pitch = c.pitch;
        v.loop = c.loop;
        v.mute = c.mute;
        v.paused = c.paused;
        v.active = true;
        v.fresh = true;
        m_mixPlaySeq[c.index] = c.seq;
        m_pub[c.index].pos.store(v.pos, std::memory_order_relaxed);
        break;
    case Op::stop:
        v.active = false;
        v.clip = nullptr;
        break;
    case Op::pause:
        v.paused = true;
        v.fresh = true;
        break;
    case Op::resume:
        v.paused = false;
        v.fresh = true;
        break;
    case Op::seek:
        // The voice may have run out before the main thread learned of it, so a late seek is
        // ignored.
        if (v.active) {
            v.pos = c.frame;
            v.fresh = true;
            m_pub[c.index].pos.store(v.pos, std::memory_order_relaxed);
        }
        break;
    case Op::params:
        v.volume = c.volume;
        v.pitch = c.pitch;
        v.loop = c.loop;
        v.mute = c.mute;
        break;
    }
    m_consumerSeq = c.seq;
}

void AudioMixer::ApplyCommands() {
    Command c;
    while (m_queue.TryPop(c)) ApplyCommand(c);
    // Release pairs with the acquire in Processed: whoever sees this number also sees the effects
    // of the commands up to it.
    m_processedSeq.store(m_consumerSeq, std::memory_order_release);
}

void AudioMixer::MixVoiceInto(MixVoice& v, float* out, int frames, std::uint32_t index) {
    const AudioClip& clip = *v.clip;
    const std::int64_t n = clip.samples();
    const double end = static_cast<double>(n);
    const double step = v.rateRatio * v.pitch;
    const float gain = v.mute ? 0.0f : v.volume;
    const float* d = clip.data();
    const int ch = clip.channels();
    double pos = v.pos;
    for (int i = 0; i < frames; ++i) {
        // Tested before each read, which keeps i0 inside the clip. A one-shot that reaches its end
        // with the block's last frame is therefore ended in the next block.
        if (pos >= end) {
            if (!v.loop) {
                EndVoice(v, index);
                return;
            }
            // fmod keeps the overshoot, so the loop stays in time: 100.5 in a 100-frame clip
            // becomes 0.5. It also copes with a step longer than the clip.
            pos = std::fmod(pos, end);
        }
        const std::int64_t i0 = static_cast<std::int64_t>(pos);
        const float frac = static_cast<float>(pos - static_cast<double>(i0));
        std::int64_t i1 = i0 + 1;
        // Past the last frame a loop continues at its start and a one-shot fades to silence.
        const bool wraps = i1 >= n;
        if (wraps) i1 = 0;
        const float* a = d + i0 * ch;
        const float* b = d + i1 * ch;
        // For a one-shot at 99.25 of 100 frames with a last sample of 0.8, the result is 0.8 + (0
        // - 0.8) * 0.25 = 0.6.
        const float bl = (wraps && !v.loop) ? 0.0f : b[0];
        const float br = (wraps && !v.loop) ? 0.0f : b[ch - 1];
        const float l = a[0] + (bl - a[0]) * frac;
        const float r = a[ch - 1] + (br - a[ch - 1]) * frac;
        out[2 * i] += l * gain;
        out[2 * i + 1] += r * gain;
        pos += step;
    }
    if (v.loop && pos >= end) pos = std::fmod(pos, end);
    v.pos = pos;
    m_pub[index].pos.store(pos, std::memory_order_relaxed);
}

// A one-shot voice that reached its end: the slot is free and its end is published.
void AudioMixer::EndVoice(MixVoice& v, std::uint32_t index) {
    v.active = false;
    v.clip = nullptr;
    m_pub[index].pos.store(0, std::memory_order_relaxed);
    // Stored last, with release: after it the main thread may free the clip. The play's number
    // keeps an older end in the slot from ending a newer play.
    m_pub[index].endedSeq.store(m_mixPlaySeq[index], std::memory_order_release);
}

// The position steps of MixVoiceInto, one by one, so that positions match it bit for bit.
void AudioMixer::SkipVoice(MixVoice& v, int frames, std::uint32_t index) {
    const double end = static_cast<double>(v.clip->samples());
    const double step = v.rateRatio * v.pitch;
    double pos = v.pos;
    // Whole steps from a whole position short of the end add up exactly, as one sum does.
    if (step == 1.0 && pos == std::floor(pos) && pos + frames < end) {
        pos += frames;
        frames = 0;
    }
    // All other cases go frame by frame, because a product such as 480 * 0.91875 may round
    // differently from 480 additions.
    for (int i = 0; i < frames; ++i) {
        if (pos >= end) {
            if (!v.loop) {
                EndVoice(v, index);
                return;
            }
            pos = std::fmod(pos, end);
        }
        pos += step;
    }
    if (v.loop && pos >= end) pos = std::fmod(pos, end);
    v.pos = pos;
    m_pub[index].pos.store(pos, std::memory_order_relaxed);
}

void AudioMixer::Stamp(std::uint32_t i, std::int64_t nanos) {
    MixVoice& v = m_mix[i];
    Published& p = m_pub[i];
    const std::uint32_t lock = p.stampLock.load(std::memory_order_relaxed);
    // An odd count marks the stamp as being written. The fence keeps the fields from showing up
    // before the odd count, and the release store of the even one comes after them all.
    p.stampLock.store(lock + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    p.stampPos.store(v.pos, std::memory_order_relaxed);
    p.stampRate.store(v.paused ? 0.0 : v.rateRatio * v.pitch * kSampleRate, std::memory_order_relaxed);
    p.stampNanos.store(nanos, std::memory_order_relaxed);
    p.stampSeq.store(m_consumerSeq, std::memory_order_relaxed);
    p.stampFresh.store(v.fresh, std::memory_order_relaxed);
    p.stampLock.store(lock + 2, std::memory_order_release);
    v.fresh = false;
}

bool AudioMixer::Heard(VoiceHandle h, std::int64_t nowNanos, HeardPosition* heard) {
    // Mixed on this thread, nothing is stamped: there is no listener to follow.
    if (m_synchronous || !IsActive(h)) return false;
    const MainVoice& mv = m_main[h.index];
    const Published& p = m_pub[h.index];
    double pos = 0, rate = 0;
    std::int64_t nanos = 0;
    std::uint64_t seq = 0;
    bool fresh = true;
    for (;;) {
        // Retries until the same even count stands before and after the reads; otherwise the
        // position of one block could be paired with the time of another.
        const std::uint32_t before = p.stampLock.load(std::memory_order_acquire);
        if (before & 1u) continue;
        pos = p.stampPos.load(std::memory_order_relaxed);
        rate = p.stampRate.load(std::memory_order_relaxed);
        nanos = p.stampNanos.load(std::memory_order_relaxed);
        seq = p.stampSeq.load(std::memory_order_relaxed);
        fresh = p.stampFresh.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (p.stampLock.load(std::memory_order_relaxed) == before) break;
    }
    const double frequency = mv.clip->frequency();
    if (seq < mv.posSeq) {
        // Started or moved, and not mixed since: nothing of the new place is heard yet.
        *heard = {mv.expectedPos / frequency, 0};
        return true;
    }
    if (nanos == 0) return false;
    double frame = pos;
    const double ahead = static_cast<double>(nowNanos - nanos) * 1e-9;
    // ahead is negative while the block is still on its way. A voice that was already running is
    // then counted back into the block before: position 48000, rate 48000 and 10 ms to go give
    // 47520. A fresh voice did not come from there, so it waits at pos with rate 0.
    if (ahead >= 0 || !fresh) frame = pos + ahead * rate;
    else rate = 0; // the block that starts it is still on its way
    if (frame < 0) frame = 0;
    const double end = static_cast<double>(mv.clip->samples());
    if (frame > end) frame = end;
    *heard = {frame / frequency, rate / frequency};
    return true;
}

void AudioMixer::Mix(float* out, int frames, std::int64_t heardAtNanos) {
    if (frames <= 0) return;
    ApplyCommands();
    std::memset(out, 0, sizeof(float) * 2 * static_cast<std::size_t>(frames));
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kMaxVoices); ++i) {
        MixVoice& v = m_mix[i];
        // Stamped before mixing, while pos still belongs to the block's first frame; a paused
        // voice is stamped too, with rate 0.
        if (v.active && heardAtNanos != 0) Stamp(i, heardAtNanos);
        if (v.active && !v.paused) MixVoiceInto(v, out, frames, i);
    }
    const float master = m_master.load(std::memory_order_relaxed);
    // Bent after the sum, since voices that are fine alone can exceed 1 together: two at 0.7 make
    // 1.4, which comes out near 0.999.
    for (int i = 0; i < 2 * frames; ++i) out[i] = SoftClip(out[i] * master);
    // Positions above were published before this; readers trust them once they see the seq.
    m_processedSeq.store(m_consumerSeq, std::memory_order_release);
}

void AudioMixer::Skip(int frames) {
    if (frames <= 0) return;
    ApplyCommands();
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kMaxVoices); ++i) {
        MixVoice& v = m_mix[i];
        if (v.active && !v.paused) SkipVoice(v, frames, i);
    }
    m_processedSeq.store(m_consumerSeq, std::memory_order_release);
}

} // namespace engine
