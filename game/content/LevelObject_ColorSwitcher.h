#pragma once
// LevelObject_ColorSwitcher: a gate that, when the player runs through its trigger, tints and
// inverts every background material and the fog towards `switchColor` over `switchDuration`
// seconds of game time, or with `switchBackToDefault` back to white, no inversion and the
// background's default fog. Prefab "prefabs/LevelObject_ColorSwitcher".
// Chart parameters: switchColor ("#RRGGBB"), switchBackToDefault (bool), switchDuration
// (seconds, default 0.5).
#include "engine/core/Color.h"
#include "game/content/LevelObject.h"

class LevelObject_ColorSwitcher : public LevelObject {
public:
    engine::Color switchColor = engine::Color::white();
    bool switchBackToDefault = false;
    float switchDuration = 0.5f;
    engine::Color fromColor = engine::Color::white();
    bool switching = false;
    float timer = 0;
    bool activated = false;

    void OnTriggerEnter(engine::Collider* other) override;
    void Update() override;
    void Restart() override;

private:
    bool m_pendingInstant = false;
};
