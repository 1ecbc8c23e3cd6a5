/*
 * Once at start, multiplies the object's x scale by aspect minus 0.33: 1920 by 1080 gives about
 * 1.45.
 */
#include "game/ui/ScaleWithScreen.h"

#include "engine/input/Screen.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/Transform.h"

void ScaleWithScreen::Start() {
    const float aspect = static_cast<float>(engine::Screen::width) / static_cast<float>(engine::Screen::height);
    transform()->localScale.x *= aspect - 0.33f;
}

ENGINE_COMPONENT(ScaleWithScreen) {}
