#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/reflect/Registry.h"

namespace engine {

ENGINE_COMPONENT(MeshFilter) { type.Base<Component>().Field("primitive", &MeshFilter::primitive); }

std::shared_ptr<Mesh> MeshFilter::mesh() {
    if (!sharedMesh && !primitive.empty()) sharedMesh = Primitive(primitive);
    return sharedMesh;
}

std::shared_ptr<Mesh> MeshFilter::Primitive(const std::string& name) {
    static std::shared_ptr<Mesh> box, plane, sphere, quad;
    if (name == "Box") return box ? box : (box = Mesh::CreateBox());
    if (name == "Plane") return plane ? plane : (plane = Mesh::CreatePlane());
    if (name == "Sphere") return sphere ? sphere : (sphere = Mesh::CreateSphere());
    if (name == "Quad") return quad ? quad : (quad = Mesh::CreateQuad());
    return nullptr;
}

Bounds Mesh::bounds() const {
    if (vertices.empty()) return {};
    Vector3 mn = vertices[0], mx = vertices[0];
    for (const Vector3& v : vertices) {
        mn = Vector3::Min(mn, v);
        mx = Vector3::Max(mx, v);
    }
    return Bounds::FromMinMax(mn, mx);
}

bool Mesh::IsValid() const {
    if (normals.size() != vertices.size() || uv.size() != vertices.size() || triangles.size() % 3 != 0) return false;
    return std::all_of(triangles.begin(), triangles.end(), [&](std::uint32_t i) { return i < vertices.size(); });
}

namespace {

// Adds one quad with corners c0..c3 in clockwise order seen from the normal's side.
void AddQuad(Mesh& m, const Vector3& c0, const Vector3& c1, const Vector3& c2, const Vector3& c3, const Vector3& n) {
    auto base = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.insert(m.vertices.end(), {c0, c1, c2, c3});
    m.normals.insert(m.normals.end(), {n, n, n, n});
    m.uv.insert(m.uv.end(), {Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)});
    m.triangles.insert(m.triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

} // namespace

std::shared_ptr<Mesh> Mesh::CreateBox(const Vector3& size) {
    auto m = std::make_shared<Mesh>();
    m->name = "Box";
    Vector3 h = size * 0.5f;
    // For each face: normal n, and two axes u (right) and v (up) with u × v pointing away from n
    // in a left-handed frame, so the corners below run clockwise seen from outside.
    struct Face { Vector3 n, u, v; };
    const Face faces[6] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const Face& f : faces) {
        Vector3 c = Vector3::Scale(f.n, h);
        Vector3 u = Vector3::Scale(f.u, h), v = Vector3::Scale(f.v, h);
        AddQuad(*m, c - u - v, c - u + v, c + u + v, c + u - v, f.n);
    }
    return m;
}

std::shared_ptr<Mesh> Mesh::CreatePlane(float width, float depth, int segments) {
    auto m = std::make_shared<Mesh>();
    m->name = "Plane";
    int s = std::clamp(segments, 1, 256);
    for (int z = 0; z <= s; ++z)
        for (int x = 0; x <= s; ++x) {
            float fx = static_cast<float>(x) / static_cast<float>(s), fz = static_cast<float>(z) / static_cast<float>(s);
            m->vertices.push_back({(fx - 0.5f) * width, 0, (fz - 0.5f) * depth});
            m->normals.push_back(Vector3::up());
            m->uv.push_back({fx, fz});
        }
    auto idx = [s](int x, int z) { return static_cast<std::uint32_t>(z * (s + 1) + x); };
    for (int z = 0; z < s; ++z)
        for (int x = 0; x < s; ++x)
            m->triangles.insert(m->triangles.end(), {idx(x, z), idx(x, z + 1), idx(x + 1, z + 1), idx(x, z),
                                                     idx(x + 1, z + 1), idx(x + 1, z)});
    return m;
}

std::shared_ptr<Mesh> Mesh::CreateSphere(float radius, int longitude, int latitude) {
    auto m = std::make_shared<Mesh>();
    m->name = "Sphere";
    int lo = std::clamp(longitude, 3, 256), la = std::clamp(latitude, 2, 256);
    const float pi = 3.14159265358979f;
    for (int j = 0; j <= la; ++j) {
        float v = static_cast<float>(j) / static_cast<float>(la);
        float theta = v * pi; // from the top
        for (int i = 0; i <= lo; ++i) {
            float u = static_cast<float>(i) / static_cast<float>(lo);
            float phi = u * 2 * pi;
            Vector3 n(std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi));
            m->vertices.push_back(n * radius);
            m->normals.push_back(n);
            m->uv.push_back({u, 1 - v});
        }
    }
    auto idx = [lo](int i, int j) { return static_cast<std::uint32_t>(j * (lo + 1) + i); };
    for (int j = 0; j < la; ++j)
        for (int i = 0; i < lo; ++i) {
            if (j != 0) m->triangles.insert(m->triangles.end(), {idx(i, j), idx(i + 1, j + 1), idx(i + 1, j)});
            if (j != la - 1) m->triangles.insert(m->triangles.end(), {idx(i, j), idx(i, j + 1), idx(i + 1, j + 1)});
        }
    return m;
}

std::shared_ptr<Mesh> Mesh::CreateQuad(float width, float height) {
    auto m = std::make_shared<Mesh>();
    m->name = "Quad";
    float w = width * 0.5f, h = height * 0.5f;
    AddQuad(*m, {-w, -h, 0}, {-w, h, 0}, {w, h, 0}, {w, -h, 0}, {0, 0, -1});
    return m;
}

} // namespace engine
