#pragma once
#include "engine/core/Event.h"
#include "engine/scene/Object.h"
#include "game/frame/Manager.h"

namespace engine {
class Transform;
}

// Turns the player's travel into beats: one tile of 1.5 units is one beat of the music.
class BeatManager : public Manager {
public:
    // What the background's materials hold to say on which beats they pulse. The Beat event
    // carries the bar position minus one (0 to 3) in this type.
    enum class BeatType : int { first = 2, second = 4, third = 8, fourth = 16 };

    static inline BeatManager* Instance = nullptr;
    // The slot never points at a freed manager (tests and shutdown destroy them).
    ~BeatManager() override { if (Instance == this) Instance = nullptr; }

    engine::Event<BeatType> Beat;
    engine::Ref<engine::Transform> player; // the follow root
    int totalBeats = 0;
    int beat = 1; // 1 to 4
    int checkpointsTotalBeats = 0;
    int checkpointBeat = 0;

    void Initialize() override { Instance = this; }
    void Startup() override;
    void Tick() override;
    void OnDestroy() override;

    void IncreaseTotalBeats(int diff);
    void ReachedCheckpoint(float percentage);
    void MoveToCheckpoint();
    void Restart();


private:
    void TraceBeatWall() const;
    bool m_subscribed = false;
    engine::Event<>::Token m_moveToken = 0;
    engine::Event<float>::Token m_reachedToken = 0;
};
