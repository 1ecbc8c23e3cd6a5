#pragma once
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"

namespace engine {

// The clip played at another tempo with its pitch kept (SoundTouch): at tempo 0.5 it lasts
// twice as long and sounds at the same pitch. The result has exactly round(frames / tempo)
// frames, so a time t of the original is the time t / tempo of the result. Returns null for a
// tempo outside 0.1..10. Costs well under a second per minute of music; not for the audio thread.
std::shared_ptr<AudioClip> TimeStretch(const AudioClip& clip, double tempo, std::string name);

} // namespace engine
