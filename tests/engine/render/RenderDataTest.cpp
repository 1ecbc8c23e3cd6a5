/*
 * Checks the data behind drawing without drawing anything: materials and their per-renderer
 * copies, the choice of main camera, generated meshes, material files, render settings and shader
 * warmup. Each test starts in a fresh scene from the RenderData fixture, builds a few objects or
 * materials there, changes one side and reads the effect back through the other. The resource root
 * and the warmup handler are process-wide, so the tests that set them put them back at their end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"

using namespace engine;

namespace {

// The runtime is reset before each test as well as after it, so objects left by another suite in
// the same process cannot reach the first test here. The main camera test depends on this, as it
// begins by expecting no camera.
class RenderData : public ::testing::Test {
protected:
    void SetUp() override {
        SceneRuntime::Reset();
        SceneManager::SetActiveScene(SceneManager::CreateScene("RenderTest"));
    }
    void TearDown() override { SceneRuntime::Reset(); }

    // The returned pointer does not own the renderer, so it must not be used after the object is
    // destroyed or the runtime is reset. A null material is allowed.
    MeshRenderer* MakeRenderer(const std::shared_ptr<Material>& m) {
        auto* r = GameObject::Create("R")->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(m);
        return r;
    }
};

TEST_F(RenderData, SharedMaterialChangeReachesEveryRenderer) {
    auto kill = std::make_shared<Material>("Vorlen/Standard_Cheap");
    MeshRenderer* a = MakeRenderer(kill);
    MeshRenderer* b = MakeRenderer(kill);
    // Only a rise in the version is asked for, not a step of exactly one.
    std::uint64_t v = kill->version();
    kill->SetFloat("_Offset", 0.4f);
    EXPECT_GT(kill->version(), v);
    EXPECT_FLOAT_EQ(a->sharedMaterial()->GetFloat("_Offset"), 0.4f);
    EXPECT_FLOAT_EQ(b->GetEffectiveFloat("_Offset"), 0.4f);
    EXPECT_EQ(a->sharedMaterial()->shader(), "Vorlen/Standard_Cheap");
}

TEST_F(RenderData, MaterialInstancesAreIndependent) {
    auto shared = std::make_shared<Material>();
    shared->name = "Tile";
    shared->SetColor("_Color", Color::white());
    MeshRenderer* a = MakeRenderer(shared);
    MeshRenderer* b = MakeRenderer(shared);

    // The first call to material() copies the shared material and puts the copy in the renderer's
    // own slot. From then on sharedMaterial() on that renderer gives the copy too, while b keeps
    // the original.
    std::shared_ptr<Material> inst = a->material();
    ASSERT_NE(inst, shared);
    EXPECT_EQ(inst->name, "Tile (Instance)");
    EXPECT_EQ(a->material(), inst); // made once
    EXPECT_EQ(a->sharedMaterial(), inst);
    inst->SetColor("_Color", Color::red());
    EXPECT_EQ(shared->GetColor("_Color"), Color::white());
    EXPECT_EQ(b->sharedMaterial()->GetColor("_Color"), Color::white());
    shared->SetFloat("_Opacity", 0.5f);
    EXPECT_FALSE(inst->HasProperty("_Opacity")); // the copy does not follow its source

    auto other = std::make_shared<Material>();
    // Assigning another shared material ends the use of the earlier copy, so the next material()
    // call has to make a new one. The test still holds inst, so its address cannot be reused and
    // the comparison below means something.
    a->SetSharedMaterial(other);
    std::shared_ptr<Material> second = a->material();
    EXPECT_NE(second, inst);
    EXPECT_NE(second, other);
    EXPECT_EQ(MakeRenderer(nullptr)->material(), nullptr);
}

// A getter gives the zero value of its type for a property that was never set, so a stored 0 and
// an unset property read alike; HasProperty tells them apart.
TEST_F(RenderData, PropertiesReadZeroWhenUnset) {
    Material m;
    EXPECT_FALSE(m.HasProperty("_BeatStrength"));
    EXPECT_EQ(m.GetFloat("_BeatStrength"), 0);
    EXPECT_EQ(m.GetColor("_Tint"), Color::clear());
    EXPECT_EQ(m.GetVector("_Dir"), Vector4::zero());
    EXPECT_EQ(m.GetTexture("_MainTex"), "");
    m.SetInt("_Mode", 3);
    EXPECT_EQ(m.GetInt("_Mode"), 3);
    m.SetTexture("_MainTex", "UI/Logo");
    EXPECT_TRUE(m.HasProperty("_MainTex"));
    // While renderQueue is untouched the queue follows the shader: 2000 for the default one, 3000
    // after the switch to the transparent one. A value written to renderQueue then wins over the
    // shader's.
    EXPECT_EQ(m.GetRenderQueue(), 2000);
    m.SetShader("Vorlen/Transparent");
    EXPECT_EQ(m.GetRenderQueue(), 3000);
    m.renderQueue = 2450;
    EXPECT_EQ(m.GetRenderQueue(), 2450);
}

TEST_F(RenderData, MainCameraIsTheEnabledOneTaggedMainCamera) {
    EXPECT_EQ(Camera::main(), nullptr);
    auto* ui = GameObject::Create("UICamera")->AddComponent<Camera>();
    // The greatest depth does not make a camera the main one: without the tag, main() stays null
    // even when this is the sole camera.
    ui->depth = 5;
    EXPECT_EQ(Camera::main(), nullptr);
    GameObject* g = GameObject::Create("GameCamera");
    g->tag = "MainCamera";
    auto* game = g->AddComponent<Camera>();
    // This camera is made second but has the lower depth, so finding it first in the list shows
    // that the order comes from depth and not from creation.
    game->depth = -1;
    EXPECT_EQ(Camera::main(), game);
    std::vector<Camera*> all;
    Camera::GetAllCameras(all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], game); // lowest depth first
    // Disabling the component and deactivating its object are tried separately, since either one
    // alone must take the camera out of main(), and undoing it must bring the camera back.
    game->SetEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
    game->SetEnabled(true);
    g->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    g->SetActive(true);
    EXPECT_EQ(Camera::main(), game);
    // The object is gone as soon as this call returns, so g and game must not be used below. The
    // untagged UI camera is the one still counted.
    Object::DestroyImmediate(g);
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::allCamerasCount(), 1);
}

// The triangles field counts whole triangles, not indices, and size is the full extent of the
// bounds, 0 along the axis in which a shape is flat.
struct MeshCase {
    const char* name;
    std::shared_ptr<Mesh> mesh;
    std::size_t vertices, triangles;
    Vector3 size;
};

TEST_F(RenderData, ProceduralMeshes) {
    // The box has 6 faces with 4 corners and 2 triangles each: 24 and 12. The plane's 2 × 2 cells
    // need 3 × 3 vertices and 8 triangles. The sphere has 8 segments around and 4 from pole to
    // pole, so (8 + 1) × (4 + 1) = 45 vertices, and 2 × 8 × (4 − 1) = 48 triangles because the
    // rows at the poles have one triangle per segment instead of two.
    const MeshCase cases[] = {
        {"box", Mesh::CreateBox({2, 1, 4}), 24, 12, {2, 1, 4}},
        {"plane", Mesh::CreatePlane(10, 6, 2), 9, 8, {10, 0, 6}},
        {"quad", Mesh::CreateQuad(2, 3), 4, 2, {2, 3, 0}},
        {"sphere", Mesh::CreateSphere(0.5f, 8, 4), 45, 48, {1, 1, 1}},
    };
    for (const MeshCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh& m = *c.mesh;
        // This has to stop the test on failure, because the loop below indexes vertices and
        // normals through the triangle list.
        ASSERT_TRUE(m.IsValid());
        EXPECT_EQ(m.vertices.size(), c.vertices);
        EXPECT_EQ(m.triangles.size() / 3, c.triangles);
        Vector3 s = m.bounds().size();
        EXPECT_NEAR(s.x, c.size.x, 1e-4f);
        EXPECT_NEAR(s.y, c.size.y, 1e-4f);
        EXPECT_NEAR(s.z, c.size.z, 1e-4f);
        // Clockwise seen from the front: the winding's cross product agrees with the normals.
        for (std::size_t t = 0; t < m.triangles.size(); t += 3) {
            // The comparison is strict, so a triangle without area, whose cross product is zero,
            // fails as well.
            const Vector3& a = m.vertices[m.triangles[t]];
            Vector3 n = Vector3::Cross(m.vertices[m.triangles[t + 1]] - a, m.vertices[m.triangles[t + 2]] - a);
            EXPECT_GT(Vector3::Dot(n, m.normals[m.triangles[t]]), 0) << "triangle " << t / 3;
        }
    }
}

TEST_F(RenderData, MeshFilterPrimitivesAreShared) {
    auto* a = GameObject::Create("A")->AddComponent<MeshFilter>();
    auto* b = GameObject::Create("B")->AddComponent<MeshFilter>();
    a->primitive = b->primitive = "Sphere";
    ASSERT_NE(a->mesh(), nullptr);
    EXPECT_EQ(a->mesh(), b->mesh());
    EXPECT_EQ(a->mesh()->name, "Sphere");
    auto* c = GameObject::Create("C")->AddComponent<MeshFilter>();
    c->primitive = "Teapot";
    EXPECT_EQ(c->mesh(), nullptr);
    c->sharedMesh = Mesh::CreateQuad();
    EXPECT_EQ(c->mesh()->name, "Quad");
}

TEST_F(RenderData, MaterialFiles) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    auto dir = std::filesystem::temp_directory_path() / ("vorlen_mat_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "materials");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything loads it.
    std::ofstream(dir / "materials" / "Kill.json")
        << R"({"shader": "Vorlen/Standard", "renderQueue": 2100, "floats": {"_Offset": 0.25},
              "colors": {"_Color": [1, 0, 0]}, "vectors": {"_Dir": [0, 1, 0, 0]}, "textures": {"_MainTex": "Textures/Noise"}})";
    std::ofstream(dir / "materials" / "Broken.json") << R"({"colors": {"_Color": "red"}})";
    Resources::SetRoot(dir.string());
    auto m = Resources::Load<Material>("materials/Kill");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "Kill");
    EXPECT_EQ(m->renderQueue, 2100);
    EXPECT_FLOAT_EQ(m->GetFloat("_Offset"), 0.25f);
    // The file gives three numbers for the colour; the alpha left out becomes 1.
    EXPECT_EQ(m->GetColor("_Color"), Color(1, 0, 0, 1));
    EXPECT_EQ(m->GetVector("_Dir"), Vector4(0, 1, 0, 0));
    EXPECT_EQ(m->GetTexture("_MainTex"), "Textures/Noise");
    EXPECT_EQ(Resources::Load<Material>("materials/Kill"), m); // one shared copy

    std::string error;
    // Loading straight from the file, not through Resources, gives the test the error text to look
    // at.
    EXPECT_EQ(Material::LoadFromFile((dir / "materials" / "Broken.json").string(), &error), nullptr);
    EXPECT_NE(error.find("Broken.json: colors \"_Color\": expected [r, g, b] or [r, g, b, a]"), std::string::npos)
        << error;
    const struct { const char* text; const char* message; } bad[] = {
        {"{", "not valid JSON"},
        {R"({"shader": 3})", "\"shader\" must be a non-empty string"},
        {R"({"floats": {"_X": "a"}})", "floats \"_X\": expected a number"},
        {R"({"renderQueue": 1.5})", "\"renderQueue\" must be an integer"},
        {R"({"textures": {"_MainTex": 1}})", "expected a texture path"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(Material::FromJsonText(b.text, "materials/X.json", &error), nullptr);
        // With a start position of 0, rfind can match only at the beginning, so this is a prefix
        // test. As error is reused across the cases, it also shows that each message replaces the
        // last one.
        EXPECT_EQ(error.rfind("materials/X.json: ", 0), 0u) << error;
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
    Resources::UnloadAll();
    Resources::SetRoot("");
    std::filesystem::remove_all(dir);
}

TEST_F(RenderData, SettingsAndWarmup) {
    RenderSettings::fog = true;
    RenderSettings::fogColor = Color(0.1f, 0.2f, 0.3f, 1);
    RenderSettings::Reset();
    EXPECT_FALSE(RenderSettings::fog);
    EXPECT_EQ(RenderSettings::fogColor, Color(0.5f, 0.5f, 0.5f, 1));

    // The count is kept for the whole process and other tests may have raised it, so only the
    // difference is checked.
    int before = Shader::warmupCount();
    Shader::WarmupAllShaders(); // no backend: nothing but the count
    int calls = 0;
    // The handler holds a reference to the local calls, so it must be removed before the test
    // returns. It is run by the second warmup only, while the count rises for both.
    Shader::SetWarmupHandler([&] { ++calls; });
    Shader::WarmupAllShaders();
    Shader::SetWarmupHandler(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Shader::warmupCount(), before + 2);
}

} // namespace
