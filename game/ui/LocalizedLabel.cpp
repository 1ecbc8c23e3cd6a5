/*
 * Writes the translation of one term into the Text beside it, with every trigger going through
 * Refresh. The subscription lasts from Start to OnDestroy, not from enable to disable, so a hidden
 * label is still updated.
 */
#include "game/ui/LocalizedLabel.h"

#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Text.h"
#include "game/frame/GameManager.h"
#include "game/ui/ScreenText.h"

void LocalizedLabel::OnEnable() { Refresh(); }

void LocalizedLabel::Start() {
    if (GameManager::Instance && !m_subscribed) {
        m_token = GameManager::Instance->ChangedLanguage.Subscribe([this] { Refresh(); });
        m_subscribed = true;
    }
    Refresh();
}

void LocalizedLabel::OnDestroy() {
    if (m_subscribed && GameManager::Instance) GameManager::Instance->ChangedLanguage.Unsubscribe(m_token);
    m_subscribed = false;
}

void LocalizedLabel::Refresh() {
    // Without a term the text keeps what it already says.
    if (term.empty()) return;
    ScreenText::Set(gameObject()->GetComponent<engine::Text>(), ScreenText::Term(term));
}

ENGINE_COMPONENT(LocalizedLabel) { type.Field("term", &LocalizedLabel::term); }
