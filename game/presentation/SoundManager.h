#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "engine/scene/Object.h"
#include "game/frame/Manager.h"

namespace engine {
class Transform;
}

// Gameplay sound effects land on a grid along the run: a request waits in one of 10 slots
// until the running player crosses the next mark (z = 0.05 + k * 0.25, six marks per beat).
class SoundManager : public Manager {
public:
    static inline SoundManager* Instance = nullptr;
    // The slot never points at a freed manager (tests and shutdown destroy them).
    ~SoundManager() override { if (Instance == this) Instance = nullptr; }
    static constexpr int kSlots = 10;

    struct SoundToPlay {
        std::string sound; // empty: the slot is free
        engine::Ref<engine::Transform> playAt; // empty: not positioned
    };

    std::array<SoundToPlay, kSlots> soundsToPlay;
    int index = 0; // the last grid mark reached

    void Initialize() override;
    void Startup() override;
    void Tick() override;
    void OnDestroy() override;

    // Queues into the first free slot; dropped without a message when all are taken.
    void PlaySound(const std::string& sound, engine::Transform* playAt = nullptr);
    // Forgets the grid position and every queued request.
    void Restart();

    // The grid mark at or ahead of world z.
    static int MarkAt(float z);


private:
    engine::Ref<engine::Behaviour> m_events; // the GameplayManager subscribed to
    std::uint64_t m_restartToken = 0;
    std::uint64_t m_checkpointToken = 0;
};
