#pragma once
#include <cstdint>
#include <vector>

#include "engine/render/FrameRenderer.h"

namespace engine {

class Camera;
class Canvas;
class GameObject;

// Draws nothing and needs no GL: headless runs go through a renderer as windowed ones do. It
// counts what a frame would draw when asked (lastCounts), from the scenes as they are then; a
// frame itself costs nothing, as a walk over the scenes every frame would double a headless
// run's time. The cameras are those that draw to the screen from the last one that clears it;
// the world draws are the active mesh renderers with a mesh and a material whose shader the
// detail level draws, the particle systems with particles and the trail renderers with a
// ribbon, each once per camera; the UI counts the graphics of the screen's root canvases.
class NullRenderer final : public FrameRenderer {
public:
    struct Counts {
        int cameras = 0;
        int opaqueDraws = 0;
        int transparentDraws = 0;
        int canvases = 0;
        int graphics = 0;
        bool operator==(const Counts&) const = default;
    };

    void RenderFrame(int width, int height) override;
    bool WritePicture(const std::string& path, int width, int height, std::string* error) override;

    // What the last frame would have drawn (nothing before the first frame).
    const Counts& lastCounts();
    std::uint64_t frames() const { return m_frames; }
    int lastWidth() const { return m_width; }
    int lastHeight() const { return m_height; }

private:
    void Count();
    void CountWorld(GameObject& go, int& opaque, int& transparent);

    Counts m_counts;
    bool m_counted = true;
    int m_width = 0, m_height = 0;
    std::uint64_t m_frames = 0;
    std::vector<Camera*> m_cameras;
    // Kept between frames, so that a frame allocates nothing.
    std::vector<GameObject*> m_roots;
    std::vector<Canvas*> m_canvases;
};

} // namespace engine
