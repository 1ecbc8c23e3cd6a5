/*
 * Plays or stops sounds from a list through the platform's audio player, by index. A click on the
 * button found at start plays entry 0, and the registered methods let other callers pick an entry
 * by name of method and index.
 */
#include "game/presentation/PlaySound.h"

#include "engine/reflect/Registry.h"
#include "engine/ui/Button.h"
#include "platform/AudioPlayer.h"
#include "platform/Platform.h"

void PlaySound::Start() {
    uiButton = GetComponent<engine::Button>();
    if (engine::Button* b = uiButton.get()) m_clickToken = b->onClick.AddListener([this] { Clicked(); });
}

void PlaySound::OnDestroy() {
    // The listener captures this, so it must not outlive the component. Token 0 means that none
    // was added.
    if (engine::Button* b = uiButton.get(); b && m_clickToken) b->onClick.RemoveListener(m_clickToken);
    m_clickToken = 0;
}

// Returns null for an index out of range and for an empty name, so callers need one test. The
// pointer refers into sounds and holds only until that list changes.
const std::string* PlaySound::SoundAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= sounds.size()) return nullptr;
    const std::string& s = sounds[static_cast<std::size_t>(index)];
    return s.empty() ? nullptr : &s;
}

void PlaySound::Clicked() { PlaySoundEffect(0); }

void PlaySound::PlaySoundEffect(int index) {
    if (const std::string* s = SoundAt(index); s && Platform::audio) Platform::audio->PlaySound(*s);
}

void PlaySound::StopSoundEffect(int index) {
    if (const std::string* s = SoundAt(index); s && Platform::audio) Platform::audio->StopAllOfSound(*s);
}

ENGINE_COMPONENT(PlaySound) {
    type.Base<engine::Behaviour>()
        .Field("sounds", &PlaySound::sounds)
        .Method("Clicked", &PlaySound::Clicked)
        .Method("PlaySoundEffect", &PlaySound::PlaySoundEffect)
        .Method("StopSoundEffect", &PlaySound::StopSoundEffect);
}
