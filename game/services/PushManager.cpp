/*
 * Keeps the player's notification setting and cancels pending notifications at startup, on each
 * level restart and when the setting is switched off. Startup subscribes to the restart event,
 * reads the stored setting and ends in SetupPushNotes; OnDestroy gives the subscription back. The
 * pushEnabled setter is the one way the setting changes, which keeps field and stored value
 * together.
 */
#include "game/services/PushManager.h"

#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "game/persistence/CloudManager.h"
#include "game/run/GameplayManager.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"

void PushManager::Initialize() { Instance = this; }

void PushManager::Startup() {
    // The flag keeps a repeated Startup from subscribing twice, which would leave the first token
    // lost and its handler attached.
    if (GameplayManager::Instance && !m_subscribed) {
        engine::Ref<PushManager> self(this);
        m_restartToken = GameplayManager::Instance->RestartLevel.Subscribe([self] {
            if (self) self->SetupPushNotes();
        });
        m_subscribed = true;
    }
    // Goes through the setter, so the value just read is also written back; without a CloudManager
    // the setting is off.
    pushEnabled(CloudManager::Instance ? CloudManager::Instance->LoadBool(pushEnabledKey, false) : false);
    if (m_pushEnabled && Platform::notifications) Platform::notifications->ClearDelivered();
    SetupPushNotes();
}

void PushManager::OnDestroy() {
    if (m_subscribed && GameplayManager::Instance) GameplayManager::Instance->RestartLevel.Unsubscribe(m_restartToken);
    m_subscribed = false;
}

void PushManager::EnableLocalPush() {
    if (Platform::notifications) {
        Platform::notifications->RegisterForNotifications(NotificationType::badge);
        Platform::notifications->RegisterForNotifications(NotificationType::alert);
        Platform::notifications->RegisterForNotifications(NotificationType::sound);
    } else {
        engine::Log::Warning("PushManager: no notification service; the setting is stored only");
    }
    pushEnabled(true);
}

void PushManager::DisableLocalPush() {
    pushEnabled(false);
    SetupPushNotes();
}

// Runs whatever the setting is, so it also serves DisableLocalPush.
void PushManager::SetupPushNotes() {
    if (Platform::notifications) Platform::notifications->CancelAll();
}

void PushManager::pushEnabled(bool value) {
    if (CloudManager::Instance) CloudManager::Instance->ForceSave(value, pushEnabledKey, false);
    m_pushEnabled = value;
}

ENGINE_COMPONENT(PushManager) {
    type.Base<Manager>()
        .Method("EnableLocalPush", &PushManager::EnableLocalPush)
        .Method("DisableLocalPush", &PushManager::DisableLocalPush);
}
