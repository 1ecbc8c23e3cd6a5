/*
 * Finds the player's audio offset in one of two modes that share a click clip. Tapping collects
 * the error of presses against the beat, and near the clip's end Tick turns their median into the
 * offset; flashing loops the clip while Tick lights an object on the beat as shifted by the stored
 * offset. Both read the clip position through HeardSeconds. Slider, step buttons and tap result
 * all go through SetOffset, which writes PlayerStats and refreshes the display. Stop must run
 * before a mode starts, since it clears the taps and returns to idle.
 */
#include "game/ui/Popup_AudioOffset.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Slider.h"
#include "game/frame/GameKeys.h"
#include "game/frame/GameManager.h"
#include "game/persistence/PlayerStats.h"
#include "game/ui/ScreenText.h"

using ScreenText::Term;

namespace {

// Null without a GameManager or while it holds no stats; callers then read the offset as 0 and
// store nothing.
PlayerStats* Stats() { return GameManager::Instance ? GameManager::Instance->playerStats : nullptr; }

// The metronome's clicks: a short high blip on every beat, higher on the first of a bar.
std::shared_ptr<engine::AudioClip> ClickTrack(int beats, float beatSeconds) {
    constexpr int rate = 48000;
    // The length is a whole number of beats, 20 * 0.6 s = 12 s or 576000 samples, so the looped
    // clip keeps its rhythm, and its accent every fourth beat, across the seam.
    std::vector<float> samples(static_cast<std::size_t>(beats * beatSeconds * rate), 0.0f);
    for (int b = 0; b < beats; ++b) {
        const double hz = b % 4 == 0 ? 2400 : 1600;
        const auto at = static_cast<std::size_t>(std::llround(b * beatSeconds * rate));
        // A click lasts 30 ms (1440 samples), by when the decay has brought it to about 1 % of its
        // start, so cutting it off there makes no audible edge. The second condition keeps a click
        // near the end inside the buffer.
        for (int i = 0; i < rate * 30 / 1000 && at + static_cast<std::size_t>(i) < samples.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            samples[at + static_cast<std::size_t>(i)] = static_cast<float>(0.8 * std::exp(-t * 150) * std::sin(2 * M_PI * hz * t));
        }
    }
    return engine::AudioClip::Create("metronome", 1, rate, std::move(samples));
}

} // namespace

// Takes the errors by value because it sorts them. With fewer than 8 of the 16 taps it returns
// false and leaves offsetMs untouched.
bool Popup_AudioOffset::OffsetFromTaps(std::vector<float> errors, int* offsetMs) {
    if (static_cast<int>(errors.size()) * 2 < kTaps) return false;
    std::sort(errors.begin(), errors.end());
    const std::size_t n = errors.size();
    // An even count averages the two middle errors: 0.020 and 0.030 s give 25 ms. A few wild taps
    // hardly move a median.
    const double median = n % 2 ? errors[n / 2] : 0.5 * (static_cast<double>(errors[n / 2 - 1]) + errors[n / 2]);
    const int ms = static_cast<int>(std::lround(median * 1000));
    *offsetMs = std::clamp(ms, -PlayerStats::audioOffsetLimit, PlayerStats::audioOffsetLimit);
    return true;
}

std::string Popup_AudioOffset::OffsetText(int offsetMs) {
    return (offsetMs > 0 ? "+" : "") + std::to_string(offsetMs) + " ms";
}

void Popup_AudioOffset::Initialize() {
    Popup::Initialize();
    // A clip that is already assigned is kept; the generated one has the lead-in and the counted
    // beats, which the end time in Tick relies on.
    if (metronome && !metronome->clip) {
        metronome->clip = ClickTrack(kLeadIn + kTaps, kBeatSeconds);
        metronome->playOnAwake = false;
    }
    tapErrors.reserve(kTaps);
    if (engine::Slider* s = offsetSlider.get()) {
        s->minValue = static_cast<float>(-PlayerStats::audioOffsetLimit);
        s->maxValue = static_cast<float>(PlayerStats::audioOffsetLimit);
        s->wholeNumbers = true;
        s->step = static_cast<float>(kStepMs);
        s->format = [](float v) { return OffsetText(static_cast<int>(std::lround(v))); };
        engine::Ref<Popup_AudioOffset> self(this);
        // The Ref lets the callback do nothing once the popup is gone, should the slider outlive
        // it.
        s->valueChanged.Subscribe([self](float v) {
            if (self) self->SetOffset(static_cast<int>(std::lround(v)));
        });
    }
}

void Popup_AudioOffset::Setup() {
    Popup::Setup();
    // Clears a mode and taps left from an earlier opening, before the hint is set for the idle
    // state.
    Stop();
    ScreenText::Set(hintLabel.get(), Term("AUDIO_OFFSET_HINT"));
    Relabel();
}

void Popup_AudioOffset::Relabel() {
    const PlayerStats* p = Stats();
    const int offset = p ? p->audioOffset() : 0;
    ScreenText::Set(valueLabel.get(), OffsetText(offset));
    // Without notify, or showing the offset would come back through valueChanged into SetOffset.
    if (engine::Slider* s = offsetSlider.get()) s->SetWithoutNotify(static_cast<float>(offset));
}

void Popup_AudioOffset::SetOffset(int offsetMs) {
    PlayerStats* p = Stats();
    // Writes on a real change; the relabel below runs regardless, so label and slider show what is
    // stored even if the request did not take.
    if (p && p->audioOffset() != offsetMs) p->audioOffset(offsetMs);
    Relabel();
}

void Popup_AudioOffset::Stop() {
    mode = Mode::idle;
    tapErrors.clear();
    if (metronome) metronome->Stop();
    if (flash) flash->SetActive(false);
}

double Popup_AudioOffset::HeardSeconds() const {
    if (!metronome) return 0;
    engine::HeardPosition heard;
    // The heard position is taken for the start of this frame; when the source cannot give one,
    // its plain playback time stands in.
    if (metronome->Heard(engine::Time::frameStartNanos, &heard)) return heard.seconds;
    return metronome->time();
}

void Popup_AudioOffset::OnClickTap() {
    Stop();
    if (!metronome) return;
    mode = Mode::tapping;
    // No loop here: Tick also ends the run when the source stops playing.
    metronome->loop = false;
    metronome->SetTime(0);
    metronome->Play();
    ScreenText::Set(hintLabel.get(), Term("AUDIO_OFFSET_HINT_TAP"));
}

void Popup_AudioOffset::OnClickFlash() {
    Stop();
    if (!metronome) return;
    mode = Mode::flashing;
    metronome->loop = true;
    metronome->SetTime(0);
    metronome->Play();
    ScreenText::Set(hintLabel.get(), Term("AUDIO_OFFSET_HINT_FLASH"));
}

void Popup_AudioOffset::OnClickEarlier() { SetOffset((Stats() ? Stats()->audioOffset() : 0) - kStepMs); }
void Popup_AudioOffset::OnClickLater() { SetOffset((Stats() ? Stats()->audioOffset() : 0) + kStepMs); }

void Popup_AudioOffset::OnTap() {
    if (mode != Mode::tapping) return;
    // A press lands, on average, half a frame before the frame that reads it.
    const bool device = engine::Audio::device().realtime();
    const double at = HeardSeconds() - (device ? engine::Time::unscaledDeltaTime * 0.5 : 0.0);
    // The nearest beat owns the tap, so an error is at most half a beat. Heard at 3.05 s, a tap
    // belongs to beat 5 (3.0 s) with an error of +0.05 s; late taps give a positive offset. Beats
    // 0 to 3 are the lead-in and are dropped.
    const auto beat = static_cast<int>(std::lround(at / kBeatSeconds));
    if (beat < kLeadIn || beat >= kLeadIn + kTaps) return;
    const float error = static_cast<float>(at - beat * static_cast<double>(kBeatSeconds));
    if (static_cast<int>(tapErrors.size()) < kTaps) tapErrors.push_back(error);
    if (engine::Trace::Enabled()) engine::Trace::Emit("offsetTap", popupID, {{"beat", beat}, {"errorMs", error * 1000}});
}

void Popup_AudioOffset::OnClickClose() {
    Stop();
    if (currentState != State::popOut) PopOut();
}

void Popup_AudioOffset::Tick() {
    Popup::Tick();
    // Closing stops the mode first, so the branches below are skipped and unfinished taps are
    // discarded.
    if (GameKeys::Pressed(GameKeys::Action::back)) OnClickClose();
    if (mode == Mode::tapping) {
        const double end = (kLeadIn + kTaps) * static_cast<double>(kBeatSeconds);
        // Ends at 12 - 0.24 = 11.76 s. The last beat is at 11.4 s and owns taps up to 11.7 s, so
        // none of them is cut off.
        if (HeardSeconds() >= end - kBeatSeconds * 0.4 || !metronome->isPlaying()) {
            int offset = 0;
            // Must come before Stop, which empties tapErrors.
            const bool found = OffsetFromTaps(tapErrors, &offset);
            Stop();
            if (found) SetOffset(offset);
            ScreenText::Set(hintLabel.get(), Term(found ? "AUDIO_OFFSET_DONE" : "AUDIO_OFFSET_TOO_FEW"));
        }
    } else if (mode == Mode::flashing) {
        const PlayerStats* p = Stats();
        // With an offset of 50 ms the flash starts when the heard position is 0.05 s past the
        // beat.
        const double picture = HeardSeconds() - (p ? p->audioOffset() : 0) / 1000.0;
        double phase = std::fmod(picture, static_cast<double>(kBeatSeconds));
        // fmod keeps the sign: heard 0.02 s with offset 50 ms gives -0.03, which becomes 0.57,
        // late in the previous beat, so the flash stays dark.
        if (phase < 0) phase += kBeatSeconds;
        if (flash) flash->SetActive(phase < kFlashSeconds);
    }
}

ENGINE_COMPONENT(Popup_AudioOffset) {
    type.Base<Popup>()
        .Field("valueLabel", &Popup_AudioOffset::valueLabel)
        .Field("hintLabel", &Popup_AudioOffset::hintLabel)
        .Field("flash", &Popup_AudioOffset::flash)
        .Field("metronome", &Popup_AudioOffset::metronome)
        .Field("offsetSlider", &Popup_AudioOffset::offsetSlider)
        .Method("OnClickClose", &Popup_AudioOffset::OnClickClose)
        .Method("OnClickTap", &Popup_AudioOffset::OnClickTap)
        .Method("OnClickFlash", &Popup_AudioOffset::OnClickFlash)
        .Method("OnClickEarlier", &Popup_AudioOffset::OnClickEarlier)
        .Method("OnClickLater", &Popup_AudioOffset::OnClickLater)
        .Method("OnTap", &Popup_AudioOffset::OnTap);
}
