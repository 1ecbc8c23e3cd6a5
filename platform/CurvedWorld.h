#pragma once

namespace engine {
class Transform;
}

// The curved-world shader controller: the world bends around its pivot. The pivot is set
// once, when a scene with a camera starts; it is presentation only and never drives gameplay.
class ICurvedWorld {
public:
    virtual ~ICurvedWorld() = default;

    // The transform the world bends around (the main camera's, or the edit camera's); null
    // clears it.
    virtual void SetPivot(engine::Transform* pivot) = 0;
    virtual engine::Transform* GetPivot() const = 0;
};
