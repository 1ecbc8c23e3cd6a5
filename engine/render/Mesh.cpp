/*
 * Builds triangle meshes, either from JSON text or as generated shapes, and lets MeshFilter pick
 * the one to draw. Text from a mesh file passes through FromJsonText, which validates vertices
 * first because the triangles, normals and uv are all checked against their number. The shapes
 * fill the same arrays directly, box and quad through AddQuad, plane and sphere as index grids.
 * Winding and normals have to agree everywhere: the cross product of a triangle's first two edges
 * points to its front. MeshFilter::Primitive keeps one copy of each built-in shape for the whole
 * process.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "engine/resources/Resources.h"

namespace engine {

ENGINE_COMPONENT(MeshFilter) {
    type.Base<Component>().Field("primitive", &MeshFilter::primitive).Field("sharedMesh", &MeshFilter::sharedMesh);
}

namespace {

// `n` finite numbers of an array of exactly that size.
bool ReadFloats(const nlohmann::json& v, float* out, std::size_t n) {
    if (!v.is_array() || v.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!v[i].is_number()) return false;
        out[i] = v[i].get<float>();
        // A number too large for a float turns into infinity, and one such coordinate would spoil
        // the bounds and normals.
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

// Initialising this constant registers the ".mesh" loader before it is needed. Failures are logged
// here because the loader's result can only say null.
[[maybe_unused]] const bool g_meshLoader = [] {
    Resources::RegisterLoader<Mesh>({".mesh"}, [](const std::string& file) -> std::shared_ptr<Mesh> {
        std::string text, error;
        if (!Resources::ReadFile(file, text)) {
            Log::Error("mesh file " + file + ": cannot be read");
            return nullptr;
        }
        auto m = Mesh::FromJsonText(text, file, &error);
        if (!m) Log::Error(error);
        return m;
    });
    return true;
}();

} // namespace

std::shared_ptr<Mesh> Mesh::FromJsonText(const std::string& text, const std::string& source, std::string* error) {
    auto fail = [&](const std::string& what) -> std::shared_ptr<Mesh> {
        if (error) *error = "mesh file " + source + ": " + what;
        return nullptr;
    };
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    // Text that fails to parse gives a discarded value, which is not an object either, so this one
    // test covers both cases.
    if (!j.is_object()) return fail("not a JSON object");
    auto m = std::make_shared<Mesh>();
    // A missing name, or one that is not a string, is not an error; the mesh is then unnamed.
    m->name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : std::string();
    if (!j.contains("vertices") || !j["vertices"].is_array()) return fail("\"vertices\" is missing or not an array");
    for (std::size_t i = 0; i < j["vertices"].size(); ++i) {
        float v[3];
        if (!ReadFloats(j["vertices"][i], v, 3)) return fail("vertex " + std::to_string(i) + " is not [x, y, z]");
        m->vertices.emplace_back(v[0], v[1], v[2]);
    }
    if (!j.contains("triangles") || !j["triangles"].is_array()) return fail("\"triangles\" is missing or not an array");
    for (const auto& index : j["triangles"]) {
        // The parser marks only non-negative whole numbers as unsigned, so -1 and 1.0 are both
        // refused. With 4 vertices, index 3 passes and 4 fails. The range check precedes the
        // narrowing to 32 bits, so a huge index can't wrap round to a valid one.
        if (!index.is_number_unsigned() || index.get<std::uint64_t>() >= m->vertices.size())
            return fail("triangle index " + index.dump() + " is not a vertex of the mesh");
        m->triangles.push_back(index.get<std::uint32_t>());
    }
    // Checked before normals are computed, so that the loop below covers the whole list.
    if (m->triangles.size() % 3 != 0) return fail("the triangle list is not a multiple of three indices");
    if (j.contains("normals")) {
        if (!j["normals"].is_array() || j["normals"].size() != m->vertices.size())
            return fail("\"normals\" needs one [x, y, z] per vertex");
        for (std::size_t i = 0; i < j["normals"].size(); ++i) {
            float n[3];
            if (!ReadFloats(j["normals"][i], n, 3)) return fail("normal " + std::to_string(i) + " is not [x, y, z]");
            m->normals.emplace_back(n[0], n[1], n[2]);
        }
    } else {
        // Starts from zero because each face is added to its three corners.
        m->normals.assign(m->vertices.size(), Vector3::zero());
        for (std::size_t t = 0; t + 2 < m->triangles.size(); t += 3) {
            const Vector3 &a = m->vertices[m->triangles[t]], &b = m->vertices[m->triangles[t + 1]], &c = m->vertices[m->triangles[t + 2]];
            // Clockwise seen from the front in a left-handed frame.
            const Vector3 face = Vector3::Cross(b - a, c - a);
            // The face vector is not normalised: its length is twice the triangle's area, so
            // larger triangles pull a shared vertex's normal harder. For (0,0,0), (0,1,0), (1,1,0)
            // the edges are (0,1,0) and (1,1,0), and the sum gains (0,0,-1).
            for (std::size_t k = 0; k < 3; ++k) m->normals[m->triangles[t + k]] = m->normals[m->triangles[t + k]] + face;
        }
        // A vertex used by no triangle, or whose faces cancel out, has a zero sum that can't be
        // normalised and gets straight up instead.
        for (Vector3& n : m->normals) n = n.sqrMagnitude() > 0 ? n.normalized() : Vector3(0, 1, 0);
        // Coordinates so large that their products overflow leave no direction to light by.
        for (std::size_t i = 0; i < m->normals.size(); ++i) {
            const Vector3& n = m->normals[i];
            if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z))
                return fail("vertex " + std::to_string(i) +
                            " is too far out to compute its normal (coordinates must stay well below 1e18)");
        }
    }
    if (j.contains("uv")) {
        if (!j["uv"].is_array() || j["uv"].size() != m->vertices.size()) return fail("\"uv\" needs one [u, v] per vertex");
        for (std::size_t i = 0; i < j["uv"].size(); ++i) {
            float uv[2];
            if (!ReadFloats(j["uv"][i], uv, 2)) return fail("uv " + std::to_string(i) + " is not [u, v]");
            m->uv.emplace_back(uv[0], uv[1]);
        }
    } else {
        m->uv.assign(m->vertices.size(), Vector2(0, 0));
    }
    return m;
}

// The primitive is looked up once and then kept in sharedMesh. After that a change to `primitive`
// has no effect until sharedMesh is cleared, and a mesh set directly wins over the name.
std::shared_ptr<Mesh> MeshFilter::mesh() {
    if (!sharedMesh && !primitive.empty()) sharedMesh = Primitive(primitive);
    return sharedMesh;
}

// The statics hold a reference, so a shape stays alive after its last filter is gone. Writing to a
// returned mesh changes it for everyone using that shape; make a separate one with the Create
// functions to edit it. Names are matched exactly, case included.
std::shared_ptr<Mesh> MeshFilter::Primitive(const std::string& name) {
    static std::shared_ptr<Mesh> box, plane, sphere, quad;
    if (name == "Box") return box ? box : (box = Mesh::CreateBox());
    // Ground planes are scaled up hundreds of times; enough segments let the curved world bend them.
    if (name == "Plane") return plane ? plane : (plane = Mesh::CreatePlane(10, 10, 48));
    if (name == "Sphere") return sphere ? sphere : (sphere = Mesh::CreateSphere());
    if (name == "Quad") return quad ? quad : (quad = Mesh::CreateQuad());
    return nullptr;
}

// Walks all vertices on each call and caches nothing, so it follows edits to the arrays. A mesh
// without vertices gives a default Bounds.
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
    // Taken before the insert, since indices count from the start of the mesh: the second quad has
    // base 4 and adds 4, 5, 6, 4, 6, 7.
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
    // Each face gets its own four corners, 24 in all, because a corner shared by three faces would
    // need three normals. For the first face of a unit box, c is (0,0,-0.5) and the corners run
    // (-0.5,-0.5), (-0.5,0.5), (0.5,0.5), (0.5,-0.5) in x and y.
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
    // At least 1 keeps the divisions below from dividing by zero; at most 256 bounds the grid at
    // 257 × 257 vertices.
    int s = std::clamp(segments, 1, 256);
    for (int z = 0; z <= s; ++z)
        for (int x = 0; x <= s; ++x) {
            float fx = static_cast<float>(x) / static_cast<float>(s), fz = static_cast<float>(z) / static_cast<float>(s);
            m->vertices.push_back({(fx - 0.5f) * width, 0, (fz - 0.5f) * depth});
            m->normals.push_back(Vector3::up());
            m->uv.push_back({fx, fz});
        }
    // A row has one vertex more than it has quads. With 48 segments a row is 49 long, so idx(1, 1)
    // is 50.
    auto idx = [s](int x, int z) { return static_cast<std::uint32_t>(z * (s + 1) + x); };
    for (int z = 0; z < s; ++z)
        for (int x = 0; x < s; ++x)
            m->triangles.insert(m->triangles.end(), {idx(x, z), idx(x, z + 1), idx(x + 1, z + 1), idx(x, z),
                                                     idx(x + 1, z + 1), idx(x + 1, z)});
    return m;
}

// Lays out rings from the top pole to the bottom one. The normal is the unit direction from the
// centre, and the position is that direction times the radius.
std::shared_ptr<Mesh> Mesh::CreateSphere(float radius, int longitude, int latitude) {
    auto m = std::make_shared<Mesh>();
    m->name = "Sphere";
    // Fewer than 3 columns or 2 rings would enclose no volume.
    int lo = std::clamp(longitude, 3, 256), la = std::clamp(latitude, 2, 256);
    const float pi = 3.14159265358979f;
    for (int j = 0; j <= la; ++j) {
        float v = static_cast<float>(j) / static_cast<float>(la);
        float theta = v * pi; // from the top
        // The last column repeats the first one's positions with u = 1 instead of 0; without it
        // the final strip would run the texture backwards from near 1 to 0.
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
            // At each pole a whole ring falls on one point, so one triangle of each quad there
            // would have no area and is left out. With 24 columns and 16 rings that leaves 24 × 30
            // = 720 triangles.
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
