#pragma once
#include <vector>

#include "engine/core/Vector3.h"
#include "engine/render/Renderer.h"

namespace engine {

// A ribbon behind a moving object: it keeps the positions the object passed through for
// `time` seconds while `emitting`.
class TrailRenderer : public Renderer {
public:
    float time = 5;
    float minVertexDistance = 0.1f;
    float startWidth = 1;
    float endWidth = 0;
    bool emitting = true;

    TrailRenderer();
    ~TrailRenderer() override;

    void Clear() { m_points.clear(); }
    int positionCount() const { return static_cast<int>(m_points.size()); }
    Vector3 GetPosition(int index) const { return m_points[static_cast<std::size_t>(index)].position; }
    void Step(float deltaTime);

    static void UpdateAll(float deltaTime);

private:
    struct Point {
        Vector3 position;
        float age;
    };
    std::vector<Point> m_points;
};

} // namespace engine
