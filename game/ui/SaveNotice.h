#pragma once
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

// Tells the player once when progress cannot be written (read-only folder, full disk): the
// stores keep it in memory and retry, so play goes on. When writing works again after that,
// a short "saved again" shows for savedSeconds (unscaled).
class SaveNotice : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> failingNotice;
    engine::Ref<engine::GameObject> savedNotice;
    float failingSeconds = 6;
    float savedSeconds = 3;

    void Start() override;
    void Update() override;

    // True while either store holds changes it could not write.
    static bool WritesWaiting();


private:
    void Show(engine::GameObject* notice, float seconds);

    bool m_told = false;       // the failing notice was shown this session
    bool m_owesSaved = false;  // ... and writing has not worked since
    float m_left = 0;
};
