#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/physics/Bounds.h"
#include "engine/scene/Component.h"

namespace engine {

// Triangle mesh data: one normal and uv per vertex, three indices per triangle (clockwise seen
// from the front, left-handed).
class Mesh {
public:
    std::string name;
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    std::vector<std::uint32_t> triangles;

    Bounds bounds() const;
    // Whether the arrays agree in length and every index is in range.
    bool IsValid() const;

    // Centred on the origin.
    static std::shared_ptr<Mesh> CreateBox(const Vector3& size = Vector3::one());
    // In the xz plane facing +y, `segments` quads per side.
    static std::shared_ptr<Mesh> CreatePlane(float width = 10, float depth = 10, int segments = 1);
    static std::shared_ptr<Mesh> CreateSphere(float radius = 0.5f, int longitude = 24, int latitude = 16);
    // In the xy plane facing -z (towards a camera looking along +z).
    static std::shared_ptr<Mesh> CreateQuad(float width = 1, float height = 1);

    // A mesh file (JSON, ".mesh"): {"name", "vertices": [[x, y, z], ..], "triangles": [i, ..],
    // "normals": [[x, y, z], ..], "uv": [[u, v], ..]}. Without normals each vertex gets the mean
    // of its faces' normals; without uv every uv is (0, 0). Null with `error` set (naming
    // `source`) when the text is not such a mesh.
    static std::shared_ptr<Mesh> FromJsonText(const std::string& text, const std::string& source, std::string* error = nullptr);
};

// Holds the mesh its renderer draws. Scene files name a built-in shape in `primitive`
// ("Box", "Plane", "Sphere", "Quad"), where every filter naming the same shape shares one mesh,
// or a mesh file in `sharedMesh` by resource path ("meshes/Hexagon").
class MeshFilter : public Component {
public:
    std::shared_ptr<Mesh> sharedMesh;
    std::string primitive;

    // `sharedMesh`, else the named primitive (made on first use); null when neither is set or
    // the name is unknown.
    std::shared_ptr<Mesh> mesh();
    // The shared built-in mesh of that name; null for an unknown name.
    static std::shared_ptr<Mesh> Primitive(const std::string& name);

};

} // namespace engine
