/*
 * Polls the player's audio offset every frame and rewrites the label only when the number differs
 * from the one last written. A click asks UIManager for the offset popup first and the options
 * popup second.
 */
#include "game/ui/AudioOffsetButton.h"

#include "engine/reflect/Registry.h"
#include "game/frame/GameManager.h"
#include "game/persistence/PlayerStats.h"
#include "game/ui/Popup_AudioOffset.h"
#include "game/ui/ScreenText.h"
#include "game/ui/UIManager.h"

void AudioOffsetButton::Update() {
    const GameManager* gm = GameManager::Instance;
    const int offset = gm && gm->playerStats ? gm->playerStats->audioOffset() : 0;
    // m_shown starts at -100000, so the first Update writes the label even for an offset of 0.
    if (offset == m_shown) return;
    m_shown = offset;
    ScreenText::Set(label.get(), Popup_AudioOffset::OffsetText(offset));
}

void AudioOffsetButton::OnClick() {
    if (!UIManager::Instance) return;
    UIManager::Instance->PopIn("POPUP_AUDIOOFFSET", false);
    UIManager::Instance->PopIn("POPUP_OPTIONS", true);
}

ENGINE_COMPONENT(AudioOffsetButton) {
    type.Base<engine::Behaviour>().Field("label", &AudioOffsetButton::label).Method("OnClick", &AudioOffsetButton::OnClick);
}
