/*
 * Checks that small presentation components pass their settings on to the material, renderer,
 * transform, image or animator they serve. Most tests build a few objects and call Start, Awake or
 * Update by hand, so no frame passes; only the last test ends frames, because it watches objects
 * being destroyed. GameManager::Instance acts as the switch between editing and playing: while it
 * is null, the curved world and edit-only objects behave as in the editor. The fixture therefore
 * clears it after each test, together with the fake curved world.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/animation/Animator.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/TrailRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "game/frame/GameManager.h"
#include "game/presentation/SetCurvedCamera.h"
#include "game/presentation/SetRenderQueue.h"
#include "game/presentation/SortingOrder.h"
#include "game/presentation/AimAtCamera.h"
#include "game/presentation/CopyImageColor.h"
#include "game/presentation/DestroyIfPlaying.h"
#include "game/presentation/DisableAnimationWithButton.h"
#include "platform/Platform.h"
#include "platform/fake/FakeCurvedWorld.h"

namespace {

class RenderSetupTest : public ::testing::Test {
protected:
    // Stands in for the platform's curved world and records the last pivot and how often one was
    // set. Platform holds only its address, so TearDown must clear that before the fixture goes.
    FakeCurvedWorld curved;

    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Level_Edit"));
        Platform::curvedWorld = &curved;
    }
    void TearDown() override {
        Platform::curvedWorld = nullptr;
        GameManager::Instance = nullptr;
        engine::SceneRuntime::Reset();
    }
};

TEST_F(RenderSetupTest, TheCurvedWorldPivotsOnTheMainCameraInTheGameAndTheEditCameraAlone) {
    auto* main = engine::GameObject::Create("GameCamera");
    main->tag = "MainCamera";
    main->AddComponent<engine::Camera>();
    // This object has no Camera component, so the setter can rely only on its transform.
    auto* edit = engine::GameObject::Create("EditCamera");
    auto* setter = engine::GameObject::Create("Curve")->AddComponent<SetCurvedCamera>();

    // With no GameManager the edit camera is chosen, even though a tagged main camera exists in
    // the scene.
    setter->Start();
    EXPECT_EQ(curved.GetPivot(), edit->transform());

    // The same setter is started again, now with a game present, so only the GameManager can
    // account for the new pivot.
    GameManager::Instance = engine::GameObject::Create("GameManager")->AddComponent<GameManager>();
    setter->Start();
    EXPECT_EQ(curved.GetPivot(), main->transform());
    // One call for each Start: the setter must not set the pivot twice or skip the second time.
    EXPECT_EQ(curved.setCount, 2);
}

TEST_F(RenderSetupTest, RenderQueueGoesToTheSharedMaterialOrToAnOwnCopy) {
    auto shared = std::make_shared<engine::Material>("Vorlen/Transparent");
    // The order matters. The shared material gets 3100 first, then the copy gets 3200, so the
    // check after the loop can tell whether the second pass reached the shared one.
    for (bool useShared : {true, false}) {
        auto* go = engine::GameObject::Create("Quad");
        auto* r = go->AddComponent<engine::MeshRenderer>();
        r->sharedMaterials = {shared};
        auto* q = go->AddComponent<SetRenderQueue>();
        q->sharedMaterial = useShared;
        q->queue = useShared ? 3100 : 3200;
        q->Start();
        // Compares identity, not content: the component must hold the very same material when
        // sharing and a different object when not.
        EXPECT_EQ(q->queueMaterial == shared, useShared);
        EXPECT_EQ(q->queueMaterial->GetRenderQueue(), q->queue);
    }
    // The own copy left the shared material at the first queue.
    EXPECT_EQ(shared->GetRenderQueue(), 3100);
}

TEST_F(RenderSetupTest, SortingGoesToTheFirstRendererByPreference) {
    auto* both = engine::GameObject::Create("Both");
    // The trail is added before the mesh, so the mesh must win by preference and not by the order
    // of adding.
    auto* trail = both->AddComponent<engine::TrailRenderer>();
    auto* mesh = both->AddComponent<engine::MeshRenderer>();
    auto* s = both->AddComponent<SortingOrder>();
    s->sortLayer = "Front";
    s->sortOrder = 7;
    s->Awake();
    EXPECT_EQ(mesh->sortingLayerName, "Front");
    EXPECT_EQ(mesh->sortingOrder, 7);
    // Only one renderer is set; the trail keeps its default layer.
    EXPECT_EQ(trail->sortingLayerName, "Default");

    auto* line = engine::GameObject::Create("Line");
    auto* lineTrail = line->AddComponent<engine::TrailRenderer>();
    auto* s2 = line->AddComponent<SortingOrder>();
    // A negative order must arrive unchanged, here on the trail, as there is no mesh to prefer.
    s2->sortOrder = -2;
    s2->Awake();
    EXPECT_EQ(lineTrail->sortingOrder, -2);

    // Without a renderer on the object, Awake has nothing to set and must simply return.
    auto* bare = engine::GameObject::Create("Bare")->AddComponent<SortingOrder>();
    EXPECT_NO_FATAL_FAILURE(bare->Awake());
}

TEST_F(RenderSetupTest, AimAtCameraStaysInFrontAtItsDistance) {
    auto* cam = engine::GameObject::Create("Camera")->transform();
    auto* aimed = engine::GameObject::Create("Shield");
    aimed->transform()->localPosition = {0, 0, 5};
    auto* aim = aimed->AddComponent<AimAtCamera>();
    aim->aimTarget = cam;
    // Start measures the distance once, from the camera at the origin to (0, 0, 5), which gives 5.
    // Update keeps that distance however the camera moves later.
    aim->Start();
    EXPECT_FLOAT_EQ(aim->distance, 5);
    cam->localPosition = {1, 2, 3};
    // A 90 degree yaw turns the camera's forward from +z to +x. The object then belongs at (1, 2,
    // 3) + 5 * (1, 0, 0) = (6, 2, 3).
    cam->localRotation = engine::Quaternion::Euler(0, 90, 0);
    aim->Update();
    const engine::Vector3 p = aimed->transform()->position();
    EXPECT_NEAR(p.x, 6, 1e-4f);
    EXPECT_NEAR(p.y, 2, 1e-4f);
    EXPECT_NEAR(p.z, 3, 1e-4f);
    // The object faces the way the camera looks, not back towards it.
    EXPECT_NEAR(aimed->transform()->forward().x, 1, 1e-4f);
}

TEST_F(RenderSetupTest, ButtonStateDrivesImageColourAndAnimator) {
    auto* button = engine::GameObject::Create("Button")->AddComponent<engine::Button>();
    button->colors.normalColor = {0, 1, 0, 1};
    button->colors.disabledColor = {0.5f, 0.5f, 0.5f, 0.5f};
    auto* image = engine::GameObject::Create("Icon")->AddComponent<engine::Image>();
    auto* copy = engine::GameObject::Create("Copy")->AddComponent<CopyImageColor>();
    copy->sourceButton = button;
    copy->targetImage = image;
    auto* animator = engine::GameObject::Create("Glow")->AddComponent<engine::Animator>();
    auto* gate = engine::GameObject::Create("Gate")->AddComponent<DisableAnimationWithButton>();
    gate->animator = animator;
    gate->button = button;
    // Both components get their references before Start or Update runs, since those read the
    // button, the image and the animator.
    gate->Start();
    copy->Update();
    gate->Update();
    // Green is 1 only in the normal colour; the disabled colour is told apart by its alpha of 0.5
    // below.
    EXPECT_FLOAT_EQ(image->color.g, 1);
    EXPECT_TRUE(animator->enabled());
    // Neither component is told of the change. Each reads the button's state in its own Update, so
    // both must run before the checks.
    button->interactable = false;
    copy->Update();
    gate->Update();
    EXPECT_FLOAT_EQ(image->color.a, 0.5f);
    EXPECT_FALSE(animator->enabled());
    EXPECT_FALSE(gate->playing);
    button->interactable = true;
    // An Update alone brings the animator back, without a second Start.
    gate->Update();
    EXPECT_TRUE(animator->enabled());
}

TEST_F(RenderSetupTest, EditOnlyObjectsLeaveTheRunningGame) {
    auto* alone = engine::GameObject::Create("Gizmo");
    alone->AddComponent<DestroyIfPlaying>();
    // Destruction takes effect at the end of a frame, so the frame must end before survival means
    // anything.
    engine::SceneRuntime::EndOfFrame();
    EXPECT_NE(engine::GameObject::Find("Gizmo"), nullptr);

    GameManager::Instance = engine::GameObject::Create("GameManager")->AddComponent<GameManager>();
    auto* go = engine::GameObject::Create("Gizmo2");
    // The Ref turns false once its object is destroyed, whereas the raw pointer would dangle and
    // could not be tested.
    engine::Ref<engine::GameObject> ref(go);
    go->AddComponent<DestroyIfPlaying>();
    engine::SceneRuntime::EndOfFrame();
    EXPECT_FALSE(ref);
}

} // namespace
