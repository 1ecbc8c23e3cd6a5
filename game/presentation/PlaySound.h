#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Button;
}

// Plays named sounds at once, from its button's click or from animation events.
class PlaySound : public engine::Behaviour {
public:
    std::vector<std::string> sounds;
    engine::Ref<engine::Button> uiButton;

    void Start() override;
    void OnDestroy() override;

    // The first sound, when set.
    void Clicked();
    void PlaySoundEffect(int index);
    // Stops every playing instance of that sound.
    void StopSoundEffect(int index);


private:
    const std::string* SoundAt(int index) const;
    std::uint64_t m_clickToken = 0;
};
