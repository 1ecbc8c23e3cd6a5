/*
 * Runs a small scene through the headless backend and checks, from the null renderer's counters,
 * that each frame is rendered although nothing is shown.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/app/Application.h"
#include "engine/app/HeadlessBackend.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"

TEST(HeadlessBackend, EveryFrameGoesThroughTheNullRenderer) {
    engine::SceneRuntime::Reset();
    engine::Time::Reset();
    engine::Input::Reset();
    auto owned = std::make_unique<engine::HeadlessBackend>();
    // The reference is taken before the move, since owned is empty afterwards. Application then
    // owns the backend, so the reference must not be used after Shutdown.
    engine::HeadlessBackend& backend = *owned;
    engine::Application::Initialize(std::move(owned));
    engine::Scene scene = engine::SceneManager::CreateScene("Headless");
    engine::GameObject::Create("Camera", scene)->AddComponent<engine::Camera>();
    engine::GameObject* box = engine::GameObject::Create("Box", scene);
    box->AddComponent<engine::MeshFilter>()->primitive = "Box";
    box->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(std::make_shared<engine::Material>());

    for (int i = 0; i < 3; ++i) engine::Application::RunFrame();
    EXPECT_EQ(backend.renderer().frames(), 3u);
    EXPECT_EQ(backend.renderer().lastWidth(), engine::Screen::width);
    // The counts cover the last frame alone: one camera and one box give 1 and 1, not 3 after
    // three frames.
    EXPECT_EQ(backend.renderer().lastCounts().cameras, 1);
    EXPECT_EQ(backend.renderer().lastCounts().opaqueDraws, 1);

    engine::Application::Shutdown();
    engine::SceneRuntime::Reset();
    engine::Time::Reset();
}
