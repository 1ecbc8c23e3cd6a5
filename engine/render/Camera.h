#pragma once
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/scene/Component.h"

namespace engine {

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

// A view into the scene. Cameras draw in order of `depth`, lowest first.
class Camera : public Behaviour {
public:
    float fieldOfView = 60;   // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 0};
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    float depth = 0;
    bool orthographic = false;
    float orthographicSize = 5;
    // Resource name of the render texture drawn into; empty draws to the screen.
    std::string targetTexture;

    ~Camera() override;

    // The first enabled camera (in enable order) whose object is tagged "MainCamera"; null if none.
    static Camera* main();
    // Every enabled camera, by depth (ties in enable order).
    static void GetAllCameras(std::vector<Camera*>& out);
    static int allCamerasCount();

    // Draws this camera once into the render texture its targetTexture names, enabled or not;
    // false, with the reason, when there is no such created texture or no device to draw with.
    bool Render(std::string* error = nullptr);

    void OnEnable() override;
    void OnDisable() override;
};

} // namespace engine
