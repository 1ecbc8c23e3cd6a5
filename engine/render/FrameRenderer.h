#pragma once
#include <string>

namespace engine {

// What draws the loaded scenes of a run without a window: the null renderer that only counts,
// or an offscreen renderer that takes pictures.
class FrameRenderer {
public:
    virtual ~FrameRenderer() = default;
    // One frame of the loaded scenes and UI, width × height pixels.
    virtual void RenderFrame(int width, int height) = 0;
    // The loaded scenes and UI as a PNG picture; false, with the reason, when none is written.
    virtual bool WritePicture(const std::string& path, int width, int height, std::string* error) = 0;
};

} // namespace engine
