/*
 * Settles on a usable fixed frame length at construction and passes each presented frame to the
 * null renderer at the current Screen size.
 */
#include "engine/app/HeadlessBackend.h"

#include <cmath>

#include "engine/input/Screen.h"

namespace engine {

HeadlessBackend::HeadlessBackend(double frameSeconds)
    : m_frameSeconds(frameSeconds > 0 && std::isfinite(frameSeconds) ? frameSeconds : kDefaultFrameSeconds) {}

void HeadlessBackend::Present() { m_renderer.RenderFrame(Screen::width, Screen::height); }

} // namespace engine
