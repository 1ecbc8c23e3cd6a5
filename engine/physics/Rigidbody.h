#pragma once
#include "engine/core/Vector3.h"
#include "engine/scene/Component.h"

namespace engine {

// Marks an object as a moving body for trigger contacts. Its position is its transform's
// position. A kinematic body moves only when its transform is moved; a non-kinematic one also
// moves by `velocity` each physics step, with gravity when `useGravity` is set.
class Rigidbody : public Component {
public:
    bool isKinematic = false;
    bool useGravity = false;
    Vector3 velocity;

    ~Rigidbody() override;

    Vector3 position() const;
    void MovePosition(const Vector3& worldPosition);

    void OnEnable() override;
    void OnDisable() override;
};

} // namespace engine
