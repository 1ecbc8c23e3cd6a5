/*
 * Checks that a ColorVisionPalette recolours a shared material and a particle system when
 * GameManager changes the colour-vision mode, and gives the authored colours back for off or when
 * the palette goes away. The fixture builds the managers on top of the persistence one; each test
 * then fills a palette, starts it by hand and changes the mode through gm. The authored colour has
 * to be in place before a palette starts.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/Material.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/GameManager.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PersistenceFixture.h"
#include "game/persistence/PlayerStats.h"
#include "game/presentation/ColorVisionPalette.h"

namespace {

class ColorVisionPaletteTest : public PersistenceFixture {
protected:
    GameManager* gm = nullptr;
    // Held by the fixture, so the material outlives the scene objects and can be inspected after
    // the palette is gone.
    std::shared_ptr<engine::Material> floor = std::make_shared<engine::Material>();
    // Four different colours, so a palette that picked the wrong field would be caught.
    const engine::Color authored{0.7f, 0.7f, 0.8f, 1}, deut{0.1f, 0.2f, 0.3f, 1}, prot{0.4f, 0.5f, 0.6f, 1}, trit{0.7f, 0.8f, 0.9f, 1};

    void SetUp() override {
        PersistenceFixture::SetUp();
        engine::GameObject::Create("Cloud")->AddComponent<CloudManager>()->Initialize();
        auto* go = engine::GameObject::Create("Game");
        go->AddComponent<PlayerStats>();
        gm = go->AddComponent<GameManager>();
        gm->Initialize();
        floor->SetColor("_Color", authored);
    }
    // The reverse of SetUp: the scene objects go first, while the persistence fixture they were
    // built on still stands.
    void TearDown() override {
        engine::SceneRuntime::Reset();
        PersistenceFixture::TearDown();
    }
    // The entry is added before Start, which is called directly because these tests run no frames.
    // Start already applies a stored mode, so floor may have changed colour on return.
    ColorVisionPalette* MakePalette() {
        auto* p = engine::GameObject::Create("Palette")->AddComponent<ColorVisionPalette>();
        ColorVisionPalette::Entry e;
        e.material = floor;
        e.deuteranopia = deut;
        e.protanopia = prot;
        e.tritanopia = trit;
        p->entries.push_back(e);
        p->Start();
        return p;
    }
};

// Every choice shows its own colour on the shared material, off brings back the authored one,
// and a palette made while a mode is stored starts in that mode.
TEST_F(ColorVisionPaletteTest, EachModeSwapsTheSharedColourAndOffRestoresIt) {
    MakePalette();
    struct Step {
        Accessibility::ColorVision mode;
        engine::Color colour;
    };
    // The order is that of the toggle, which begins at off, steps through the three modes and
    // wraps round to off.
    const Step steps[] = {{Accessibility::ColorVision::deuteranopia, deut},
                          {Accessibility::ColorVision::protanopia, prot},
                          {Accessibility::ColorVision::tritanopia, trit},
                          {Accessibility::ColorVision::off, authored}};
    for (const Step& s : steps) {
        EXPECT_EQ(gm->ToggleColorVision(), s.mode);
        EXPECT_EQ(floor->GetColor("_Color"), s.colour) << Accessibility::ColorVisionName(s.mode);
    }
    gm->SetColorVision(Accessibility::ColorVision::protanopia);
    // Resets while protanopia is still on, so the authored colour can only return through the
    // palette's removal, not through a change of mode.
    engine::SceneRuntime::Reset();
    EXPECT_EQ(floor->GetColor("_Color"), authored) << "a palette gone gives the cached material its colour back";
}

TEST_F(ColorVisionPaletteTest, ParticleBurstsTakeTheModesColourToo) {
    auto* burst = engine::GameObject::Create("Burst")->AddComponent<engine::ParticleSystem>();
    // Set before Start, as this is the colour that off has to bring back.
    burst->main.startColor = authored;
    auto* p = engine::GameObject::Create("Palette")->AddComponent<ColorVisionPalette>();
    ColorVisionPalette::ParticleEntry e;
    e.particles = burst;
    e.deuteranopia = deut;
    e.protanopia = prot;
    e.tritanopia = trit;
    p->particles.push_back(e);
    p->Start();
    gm->SetColorVision(Accessibility::ColorVision::protanopia);
    EXPECT_EQ(burst->main.startColor, prot);
    gm->SetColorVision(Accessibility::ColorVision::off);
    EXPECT_EQ(burst->main.startColor, authored);
}

// The mode is set before the palette exists, so no change of mode reaches it; the colour must come
// from Start reading the current mode.
TEST_F(ColorVisionPaletteTest, APaletteMadeInAStoredModeStartsInIt) {
    gm->SetColorVision(Accessibility::ColorVision::tritanopia);
    MakePalette();
    EXPECT_EQ(floor->GetColor("_Color"), trit);
    gm->SetColorVision(Accessibility::ColorVision::off);
    EXPECT_EQ(floor->GetColor("_Color"), authored) << "the authored colour is the one from before the first swap";
}

} // namespace
