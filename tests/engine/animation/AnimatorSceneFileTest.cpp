/*
 * Writes a controller and a material into a temporary resource folder, loads a scene whose text
 * names both by path without extension, and checks that the loaded Animator moves its child and
 * fades the child's material. The steps depend on one another: the files come first, then the
 * resource root, then the scene that looks them up. At the end the scene, the loaded resources and
 * the folder are taken down in turn.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/animation/Animator.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"

using namespace engine;

namespace {

// A scene file reaches animators and materials by resource path.
TEST(AnimatorSceneFile, ControllerAndMaterialsLoadByPath) {
    SceneRuntime::Reset();
    auto dir = std::filesystem::temp_directory_path() / ("vorlen_animscene_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "animators");
    std::filesystem::create_directories(dir / "materials");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before the scene load asks for it.
    std::ofstream(dir / "animators" / "Door.json") << R"({
      "parameters": [{"name": "Active", "type": "bool"}],
      "layers": [{"states": [
          {"name": "Closed", "clip": {"length": 1, "curves": [{"path": "Panel", "property": "localPosition.y", "keys": [[0, 0]]}]}},
          {"name": "Open", "clip": {"length": 1, "curves": [{"path": "Panel", "property": "localPosition.y", "keys": [[0, 0], [1, 2]]},
                                                         {"path": "Panel", "property": "material._Opacity", "keys": [[0, 1], [1, 0]]}]}}],
        "transitions": [{"from": "Closed", "to": "Open", "conditions": [{"parameter": "Active"}]}]}]})";
    std::ofstream(dir / "materials" / "Glass.json") << R"({"shader": "Vorlen/Standard_Cheap", "floats": {"_Opacity": 1}})";
    Resources::SetRoot(dir.string());

    Scene scene = SceneManager::CreateScene("DoorTest");
    ASSERT_TRUE(SceneLoader::LoadText(R"({"objects": [{"name": "Door",
        "components": [{"type": "Animator", "runtimeAnimatorController": "animators/Door", "speed": 2}],
        "children": [{"name": "Panel", "components": [{"type": "MeshRenderer", "sharedMaterials": ["materials/Glass"]}]}]}]})",
                                      "DoorTest", scene));
    GameObject* door = GameObject::Find("Door");
    ASSERT_NE(door, nullptr);
    auto* animator = door->GetComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(animator->runtimeAnimatorController, nullptr);
    EXPECT_FLOAT_EQ(animator->speed, 2);
    EXPECT_TRUE(animator->isInitialized());

    auto* panel = door->transform()->Find("Panel");
    auto* r = panel->gameObject()->GetComponent<MeshRenderer>();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->sharedMaterial(), nullptr);
    EXPECT_EQ(r->sharedMaterial()->shader(), "Vorlen/Standard_Cheap");

    animator->SetBool("Active", true);
    // A step of 0 takes the transition, so Open begins at time 0. The next step advances 0.25 × 2
    // = 0.5 s, where y is halfway from 0 to 2 and the opacity halfway from 1 to 0.
    animator->Update(0);
    animator->Update(0.25f); // speed 2: half-way through Open
    EXPECT_FLOAT_EQ(panel->localPosition.y, 1);
    EXPECT_FLOAT_EQ(r->GetEffectiveFloat("_Opacity"), 0.5f);

    SceneRuntime::Reset();
    Resources::UnloadAll();
    Resources::SetRoot("");
    std::filesystem::remove_all(dir);
}

} // namespace
