#pragma once

namespace engine {

// Puts the engine's own per-frame modules on the loop's hooks: the physics step after each
// FixedUpdate, the animators and then the particles after Update. Calling it again replaces
// the earlier hooks.
void InstallEngineHooks();
// Takes them off again.
void RemoveEngineHooks();

} // namespace engine
