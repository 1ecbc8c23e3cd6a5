#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/scene/Object.h"

namespace engine {
class AudioSource;
}

// The level's music at a practice tempo: stretched once per tempo (same pitch, length / tempo)
// and kept while the same music stays loaded; the source gets its own clip back at tempo 1.
class PracticeMusic {
public:
    // Gives `music` the clip for `tempo`. Only while the music is not playing: a new clip stops a
    // playing source. Does nothing when the source already has it.
    void Apply(engine::AudioSource* music, float tempo);
    // The original clip of the source last applied to (null before).
    const std::shared_ptr<engine::AudioClip>& original() const { return m_original; }

private:
    engine::Ref<engine::AudioSource> m_source;
    std::shared_ptr<engine::AudioClip> m_original;
    std::vector<std::pair<float, std::shared_ptr<engine::AudioClip>>> m_stretched;
};
