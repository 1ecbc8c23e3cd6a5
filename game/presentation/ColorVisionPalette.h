#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/Component.h"
#include "game/frame/Accessibility.h"
#include "game/frame/GameManager.h"
#include "engine/scene/EventLink.h"

namespace engine {
class Material;
}

// Swaps colours of shared materials with the player's colour-vision mode: each entry names a
// material's colour property and its colour in each mode; off puts back the authored colour.
class ColorVisionPalette : public engine::Behaviour {
public:
    struct Entry {
        std::shared_ptr<engine::Material> material;
        std::string property = "_Color";
        engine::Color deuteranopia, protanopia, tritanopia;
        // The material's own colour, taken before the first swap (run time).
        engine::Color authored;
        bool taken = false;
    };

    // The same for the start colour of a particle system (the burst of a pickup).
    struct ParticleEntry {
        engine::Ref<engine::ParticleSystem> particles;
        engine::Color deuteranopia, protanopia, tritanopia;
        engine::Color authored; // run time, as above
        bool taken = false;
    };

    std::vector<Entry> entries;
    std::vector<ParticleEntry> particles;

    // Deleted without OnDestroy (a scene runtime reset) it still gives the colours back.
    ~ColorVisionPalette() override;
    void Start() override;
    void OnDestroy() override;
    void Apply(Accessibility::ColorVision mode);
    // The colour `entry` shows in `mode`.
    template <typename E> static engine::Color ColorIn(const E& entry, Accessibility::ColorVision mode) {
        switch (mode) {
        case Accessibility::ColorVision::deuteranopia: return entry.deuteranopia;
        case Accessibility::ColorVision::protanopia: return entry.protanopia;
        case Accessibility::ColorVision::tritanopia: return entry.tritanopia;
        case Accessibility::ColorVision::off: break;
        }
        return entry.authored;
    }


private:
    engine::EventLink<GameManager, Accessibility::ColorVision> m_changed;
};
