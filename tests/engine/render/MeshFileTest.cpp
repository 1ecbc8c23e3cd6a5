/*
 * Checks how meshes are read from JSON text and from the resource files. Good input must give a
 * valid mesh, with normals and uv filled in when the text leaves them out. Bad input must give no
 * mesh and an error that names the file and the fault. The shipped meshes serve twice: one is cut
 * at many lengths to exercise the parser, and two are loaded by resource path.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/render/Mesh.h"
#include "engine/resources/Resources.h"

namespace {

using engine::Mesh;

TEST(MeshFileTest, AFileWithoutNormalsGetsTheFacesNormalAndZeroUv) {
    // Clockwise seen from +y: the face looks up.
    std::string error;
    // The edges from vertex 0 are (0,0,1) and (1,0,0); their cross product in that order is
    // (0,1,0), the normal expected below.
    auto m = Mesh::FromJsonText(R"({"name": "Tri", "vertices": [[0,0,0],[0,0,1],[1,0,0]], "triangles": [0,1,2]})", "tri.mesh", &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->name, "Tri");
    ASSERT_TRUE(m->IsValid());
    for (const auto& n : m->normals) EXPECT_EQ(n, engine::Vector3(0, 1, 0));
    for (const auto& uv : m->uv) EXPECT_EQ(uv, engine::Vector2(0, 0));
    // The built-in quad faces -z with the same winding rule.
    auto quad = Mesh::CreateQuad();
    // Here the first two edges are (0,1,0) and (1,1,0), whose cross product is (0,0,-1), so the
    // computed normals can be compared with the built-in quad's.
    const std::string text = R"({"vertices": [[-0.5,-0.5,0],[-0.5,0.5,0],[0.5,0.5,0],[0.5,-0.5,0]], "triangles": [0,1,2,0,2,3]})";
    auto mine = Mesh::FromJsonText(text, "quad.mesh", &error);
    ASSERT_TRUE(mine) << error;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(mine->normals[i], quad->normals[i]);
}

TEST(MeshFileTest, BrokenFilesAreRefusedNamingTheFileAndTheFault) {
    struct Case {
        const char* text;
        const char* fault;
    };
    // Each text is meant to trip one check, and fault is a piece of the message expected. In the
    // last one the product 3e30 * 3e30 is about 9e60, far beyond a float's limit of about 3.4e38.
    const Case cases[] = {
        {"", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {R"({"vertices": [[0,0,0]], "triangles": [0,0)", "not a JSON object"},
        {R"({"triangles": []})", "\"vertices\" is missing"},
        {R"({"vertices": [[0,0]], "triangles": []})", "vertex 0 is not [x, y, z]"},
        {R"({"vertices": [[0,0,"a"]], "triangles": []})", "vertex 0 is not [x, y, z]"},
        {R"({"vertices": [[0,0,0]]})", "\"triangles\" is missing"},
        {R"({"vertices": [[0,0,0]], "triangles": [0, 1, 0]})", "triangle index 1 is not a vertex"},
        {R"({"vertices": [[0,0,0]], "triangles": [-1, 0, 0]})", "triangle index -1 is not a vertex"},
        {R"({"vertices": [[0,0,0]], "triangles": [0, 0]})", "not a multiple of three"},
        {R"({"vertices": [[0,0,0]], "triangles": [], "normals": []})", "\"normals\" needs one"},
        {R"({"vertices": [[0,0,0]], "triangles": [], "normals": [[0,1]]})", "normal 0 is not"},
        {R"({"vertices": [[0,0,0]], "triangles": [], "uv": [[0,1,2]]})", "uv 0 is not [u, v]"},
        {R"({"vertices": [[0,0,0]], "triangles": [], "uv": {}})", "\"uv\" needs one"},
        // Finite, but their cross product overflows: the normal would be NaN.
        {R"({"vertices": [[0,0,0],[0,0,3e30],[3e30,0,0]], "triangles": [0,1,2]})", "vertex 0 is too far out"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Mesh::FromJsonText(c.text, "broken.mesh", &error)) << c.text;
        EXPECT_NE(error.find("mesh file broken.mesh: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(MeshFileTest, TruncatedShippedMeshesNeverCrash) {
    std::string text;
    const std::string file = engine::Resources::ResolveFile("meshes/UI_TransitionHexagon.mesh");
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(engine::Resources::ReadFile(file, text));
    // The whole file must load first; otherwise the cuts below would prove nothing about a good
    // file.
    ASSERT_TRUE(Mesh::FromJsonText(text, file));
    // Cuts at 0, 7, 14 and so on fall in the middle of numbers, names and brackets. A cut may
    // still parse, for example if it loses just trailing white space, so both outcomes are
    // accepted: an error text or a valid mesh.
    for (std::size_t n = 0; n < text.size(); n += 7) {
        std::string error;
        auto m = Mesh::FromJsonText(text.substr(0, n), "cut.mesh", &error);
        if (!m) {
            EXPECT_FALSE(error.empty());
        } else {
            EXPECT_TRUE(m->IsValid());
        }
    }
}

TEST(MeshFileTest, ShippedMeshesLoadByResourcePath) {
    // These paths carry no .mesh extension, unlike the one given to ResolveFile above.
    for (const char* path : {"meshes/UI_TransitionHexagon", "meshes/UI_PopupTriangle"}) {
        auto m = engine::Resources::Load<Mesh>(path);
        ASSERT_TRUE(m) << path;
        EXPECT_TRUE(m->IsValid()) << path;
        EXPECT_FALSE(m->triangles.empty()) << path;
    }
}

} // namespace
