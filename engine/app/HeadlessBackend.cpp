#include "engine/app/HeadlessBackend.h"

#include <cmath>

namespace engine {

HeadlessBackend::HeadlessBackend(double frameSeconds)
    : m_frameSeconds(frameSeconds > 0 && std::isfinite(frameSeconds) ? frameSeconds : kDefaultFrameSeconds) {}

} // namespace engine
