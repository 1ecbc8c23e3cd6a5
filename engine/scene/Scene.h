#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class GameObject;

// Handle to a loaded (or once loaded) scene. Cheap to copy; it knows whether its scene is
// still loaded, and a handle to an unloaded scene reads as not valid and not loaded.
class Scene {
public:
    Scene() = default;
    explicit Scene(std::uint32_t handle) : m_handle(handle) {}

    bool IsValid() const;
    bool isLoaded() const;
    const std::string& name() const; // empty for an invalid handle
    std::uint32_t handle() const { return m_handle; }
    int rootCount() const;
    void GetRootGameObjects(std::vector<GameObject*>& out) const;

    bool operator==(const Scene& o) const { return m_handle == o.m_handle; }
    bool operator!=(const Scene& o) const { return m_handle != o.m_handle; }

private:
    std::uint32_t m_handle = 0;
};

} // namespace engine
