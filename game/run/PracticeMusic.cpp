/*
 * Picks the clip that suits the tempo, stretching the original at most once per tempo when that
 * succeeds.
 */
#include "game/run/PracticeMusic.h"

#include "engine/audio/AudioSource.h"
#include "engine/audio/TimeStretch.h"
#include "engine/core/Log.h"

void PracticeMusic::Apply(engine::AudioSource* music, float tempo) {
    if (!music) return;
    if (m_source.get() != music) {
        // Another level's music: what was kept belongs to the old one.
        m_source = music;
        m_original = music->clip;
        m_stretched.clear();
    }
    // Falls back to the original at tempo 1 or when stretching fails.
    std::shared_ptr<engine::AudioClip> wanted = m_original;
    if (tempo != 1 && m_original) {
        for (const auto& [t, clip] : m_stretched)
            if (t == tempo) wanted = clip;
        // Still the original means no kept clip matched.
        if (wanted == m_original) {
            auto clip = engine::TimeStretch(*m_original, tempo, m_original->name() + "@" + std::to_string(tempo));
            if (!clip) {
                engine::Log::Warning("practice: the music \"" + m_original->name() + "\" cannot be stretched; it plays as it is");
            } else {
                // Failures are not kept, so a later call tries again.
                m_stretched.emplace_back(tempo, clip);
                wanted = clip;
            }
        }
    }
    // Assigning only a different clip leaves a matching source untouched.
    if (music->clip != wanted && !music->isPlaying()) music->clip = wanted;
}
