#pragma once
#include "engine/core/Event.h"
#include "game/frame/Manager.h"

// Owns the player's notification setting and keeps the platform's local notifications in step:
// the game schedules none of its own, so every refresh cancels all pending ones.
class PushManager : public Manager {
public:
    static inline PushManager* Instance = nullptr;
    // The slot empties with its manager, so nothing reaches a manager whose scene is gone.
    ~PushManager() override { if (Instance == this) Instance = nullptr; }
    static constexpr const char* pushEnabledKey = "push_pushEnabled";

    void Initialize() override;
    void Startup() override;
    void OnDestroy() override;

    // Registers badge, alert and sound, in that order, then switches the setting on.
    void EnableLocalPush();
    void DisableLocalPush();
    // Cancels every scheduled local notification of the app; schedules nothing.
    void SetupPushNotes();
    bool GetIsPushActive() const { return m_pushEnabled; }

    bool pushEnabled() const { return m_pushEnabled; }
    // Stores the value locally (overwriting), then sets the field.
    void pushEnabled(bool value);


private:
    bool m_pushEnabled = false;
    engine::Event<>::Token m_restartToken = 0;
    bool m_subscribed = false;
};
