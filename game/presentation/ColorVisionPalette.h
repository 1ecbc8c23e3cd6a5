#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Color.h"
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

    std::vector<Entry> entries;

    // Deleted without OnDestroy (a scene runtime reset) it still gives the colours back.
    ~ColorVisionPalette() override;
    void Start() override;
    void OnDestroy() override;
    void Apply(Accessibility::ColorVision mode);
    // The colour `entry` shows in `mode`.
    static engine::Color ColorIn(const Entry& entry, Accessibility::ColorVision mode);

    const char* TypeName() const override { return "ColorVisionPalette"; }

private:
    engine::EventLink<GameManager, Accessibility::ColorVision> m_changed;
};
