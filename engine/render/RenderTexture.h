#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Camera;
class RenderTexture;

// What draws cameras into render textures and reads them back: the GL renderer of the window,
// or an offscreen one in headless runs. The app installs one; without it nothing renders offscreen.
class IRenderTargetDevice {
public:
    virtual ~IRenderTargetDevice() = default;
    // Makes the GPU side of `texture`: colour with a depth buffer of texture.depth() bits.
    virtual bool CreateTarget(RenderTexture& texture, std::string* error) = 0;
    virtual void ReleaseTarget(RenderTexture& texture) = 0;
    // Draws `camera` once into `target`: what it sees, then the canvases whose worldCamera it is,
    // laid out at the target's size.
    virtual bool RenderCamera(Camera& camera, RenderTexture& target, std::string* error) = 0;
    // The target's pixels as 8-bit RGB, rows from the top.
    virtual bool ReadPixels(RenderTexture& target, std::vector<std::uint8_t>& rgb, std::string* error) = 0;
    // The screen's cameras and canvases as one RGB picture of width × height, the UI laid out at
    // that size (screenshots larger than the screen).
    virtual bool RenderScreen(int width, int height, std::vector<std::uint8_t>& rgb, std::string* error) = 0;
};

// An offscreen picture a camera draws into instead of the screen (Camera::targetTexture names
// it). The GPU side exists between Create and Release; the destructor releases it.
class RenderTexture {
public:
    RenderTexture(int width, int height, int depth);
    ~RenderTexture();
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Bits of the depth buffer (0, 16 or 24).
    int depth() const { return m_depth; }
    // Unique among live render textures; what Camera::targetTexture takes.
    const std::string& name() const { return m_name; }

    // False, with the reason, without a device or when the device cannot make it.
    bool Create(std::string* error);
    void Release();
    bool IsCreated() const { return m_created; }

    // The device's own handle of the GPU side.
    std::uintptr_t deviceHandle = 0;

    // The live render texture of that name; null when none.
    static RenderTexture* Find(std::string_view name);
    static void SetDevice(IRenderTargetDevice* device);
    static IRenderTargetDevice* device();

private:
    int m_width, m_height, m_depth;
    std::string m_name;
    bool m_created = false;
};

} // namespace engine
