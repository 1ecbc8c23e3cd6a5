/*
 * Overwrites colours of shared materials and particle systems with those of the current
 * colour-vision mode, and can undo it. Start records the authored colours first and only then
 * subscribes and applies the mode. Switching off is the same write as any other mode, with the
 * authored colour as its value. OnDestroy and the destructor both rely on that to leave the
 * materials as they were found.
 */
#include "game/presentation/ColorVisionPalette.h"

#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Material.h"
#include "engine/scene/GameObject.h"

void ColorVisionPalette::Start() {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        // A skipped entry keeps `taken` false, so Apply passes over it while the other entries
        // still work.
        if (!e.material) {
            engine::Log::Error("Colour-vision palette: no material in entry " + std::to_string(i) + " of " + gameObject()->name);
            continue;
        }
        // Must happen before the first Apply: a colour read after a swap would be recorded as the
        // authored one, and off could not restore the original.
        e.authored = e.material->GetColor(e.property);
        e.taken = true;
    }
    for (ParticleEntry& p : particles) {
        if (!p.particles) {
            engine::Log::Error("Colour-vision palette: a particle entry of " + gameObject()->name + " names no particle system");
            continue;
        }
        p.authored = p.particles->main.startColor;
        p.taken = true;
    }
    if (GameManager* gm = GameManager::Instance)
        m_changed.Connect(gm, &GameManager::ColorVisionChanged, [this](Accessibility::ColorVision mode) { Apply(mode); });
    Apply(Accessibility::CurrentColorVision());
}

// The materials outlive this palette in the resource cache: they get their own colours back.
void ColorVisionPalette::OnDestroy() {
    m_changed.Disconnect();
    Apply(Accessibility::ColorVision::off);
}

// After OnDestroy this only repeats the same write. If Start never ran, nothing is marked as taken
// and nothing is touched.
ColorVisionPalette::~ColorVisionPalette() { Apply(Accessibility::ColorVision::off); }

// The `taken` test guards entries that have not been through Start: their `authored` is still a
// default colour, which off would write into the material.
void ColorVisionPalette::Apply(Accessibility::ColorVision mode) {
    for (const Entry& e : entries)
        if (e.material && e.taken) e.material->SetColor(e.property, ColorIn(e, mode));
    // The particle system is referred to, not owned, so it is looked up on each call and skipped
    // once gone.
    for (const ParticleEntry& p : particles)
        if (engine::ParticleSystem* ps = p.particles.get(); ps && p.taken) ps->main.startColor = ColorIn(p, mode);
}

// `authored` and `taken` are left out of the registered fields because Start fills them.
ENGINE_STRUCT_NAMED(ColorVisionPalette::Entry, "ColorVisionPalette.Entry") {
    using E = ColorVisionPalette::Entry;
    type.Field("material", &E::material)
        .Field("property", &E::property)
        .Field("deuteranopia", &E::deuteranopia)
        .Field("protanopia", &E::protanopia)
        .Field("tritanopia", &E::tritanopia);
}

ENGINE_STRUCT_NAMED(ColorVisionPalette::ParticleEntry, "ColorVisionPalette.ParticleEntry") {
    using E = ColorVisionPalette::ParticleEntry;
    type.Field("particles", &E::particles)
        .Field("deuteranopia", &E::deuteranopia)
        .Field("protanopia", &E::protanopia)
        .Field("tritanopia", &E::tritanopia);
}

ENGINE_COMPONENT(ColorVisionPalette) {
    type.Base<engine::Behaviour>().Field("entries", &ColorVisionPalette::entries).Field("particles", &ColorVisionPalette::particles);
}
