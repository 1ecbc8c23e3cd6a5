#pragma once
#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/ui/Text.h"
#include "game/ui/Popup.h"

namespace engine {
class AudioSource;
class Slider;
} // namespace engine

// The audio offset: how late the sound reaches the player. Two ways to find it: tap along to a
// metronome for kTaps beats (the median of the taps' errors becomes the offset), or watch a
// flash on the beat and move the offset slider (or step it with the buttons beside it, finer
// than a finger drags) until flash and click agree.
class Popup_AudioOffset : public Popup {
public:
    static constexpr int kLeadIn = 4;  // clicks before the taps count
    static constexpr int kTaps = 16;
    static constexpr float kBeatSeconds = 0.6f;
    static constexpr int kStepMs = 5;
    static constexpr float kFlashSeconds = 0.1f;

    enum class Mode { idle, tapping, flashing };

    engine::Ref<engine::Text> valueLabel, hintLabel;
    engine::Ref<engine::GameObject> flash;
    engine::Ref<engine::AudioSource> metronome;
    engine::Ref<engine::Slider> offsetSlider; // shows the offset and sets it
    Mode mode = Mode::idle;
    std::vector<float> tapErrors; // seconds, one per counted tap

    void Initialize() override;
    void Setup() override;
    void Tick() override;

    void OnClickClose();
    void OnClickTap();
    void OnClickFlash();
    void OnClickEarlier(); // the offset down one step
    void OnClickLater();   // the offset up one step
    // A press on the tap area (pointer down, so a tap counts where the finger lands).
    void OnTap();

    // The offset in milliseconds from the errors of the taps (seconds): their median, rounded
    // and kept within the setting's range; empty with fewer than half of kTaps.
    static bool OffsetFromTaps(std::vector<float> errors, int* offsetMs);
    // "+12 ms" / "-5 ms" / "0 ms".
    static std::string OffsetText(int offsetMs);


private:
    // Seconds into the metronome's clip that the player hears now.
    double HeardSeconds() const;
    void Stop();
    void Relabel();
    void SetOffset(int offsetMs);
};
