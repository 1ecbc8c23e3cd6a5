#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Vector2.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Graphic;

enum class EventTriggerType { PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick, BeginDrag, Drag, EndDrag };

// One pointer (a finger; the mouse is finger 0 on desktop) as the UI sees it, in screen pixels.
struct PointerEventData {
    int pointerId = -1;
    Vector2 position, delta, pressPosition;
    Ref<GameObject> pointerCurrentRaycast; // the graphic's object under the pointer
    Ref<GameObject> pointerPress;          // receives up and click
    Ref<GameObject> pointerDrag;           // receives the drag events
    bool dragging = false;
    bool eligibleForClick = false;
    std::vector<Ref<GameObject>> hovered;  // objects the pointer has entered
};

// A component that takes UI pointer events. Handles says which kinds it wants, so an object
// that wants only clicks does not capture drags meant for a scroll view above it.
class UIEventHandler {
public:
    virtual ~UIEventHandler() = default;
    virtual bool Handles(EventTriggerType type) const = 0;
    virtual void HandleEvent(EventTriggerType type, PointerEventData& data) = 0;
};

struct ExecuteEvents {
    // Sends the event to every active and enabled handler of it on `go`; true when one took it.
    static bool Execute(GameObject* go, EventTriggerType type, PointerEventData& data);
    // `go` or its nearest ancestor with an active handler of the event; null when none.
    static GameObject* GetEventHandler(GameObject* go, EventTriggerType type);
};

// "Root/Child/Leaf" of an object.
std::string ScenePath(const GameObject* go);

struct RaycastResult {
    Graphic* graphic = nullptr;
    GameObject* gameObject = nullptr;
};

// Routes touches to the UI: each touch goes to the top-most graphic under it (highest canvas
// sorting order, then the one drawn last) that is a raycastTarget, on an active canvas with a
// GraphicRaycaster, not under a CanvasGroup that blocks no raycasts. Press, drag and release:
// down goes to the first handler of it from the hit object upwards; moving pixelDragThreshold
// (points at 160 dpi, so scaled by Screen::dpi / 160) from the press starts a drag on the first
// drag handler; a drag on another object than the pressed one cancels the press; click fires
// on release when the release lands on the object that was pressed.
class EventSystem final : public Behaviour {
public:
    float pixelDragThreshold = 10;

    // The last created one that is active and enabled; null when none is.
    static EventSystem* current();
    float DragThresholdPixels() const;
    // Every hit at a screen point, top-most first (canvases are brought up to date first).
    static void RaycastAll(Vector2 screenPoint, std::vector<RaycastResult>& out);
    static RaycastResult Raycast(Vector2 screenPoint);

    EventSystem();
    ~EventSystem() override;
};

// Reads Input's touches once per frame and drives the event system; while it or the event
// system is disabled no UI event fires, and pointers held when it is disabled are released
// without a click.
class StandaloneInputModule final : public Behaviour {
public:
    void Update() override;
    void OnDisable() override;
    // Runs one frame of pointer processing now (the Update step; tests call it directly).
    void Process();
    const std::unordered_map<int, PointerEventData>& pointers() const { return m_pointers; }

private:
    void Release(PointerEventData& p, bool canceled);
    void UpdateHover(PointerEventData& p, GameObject* hit);
    std::unordered_map<int, PointerEventData> m_pointers;
};

// Makes a root canvas's graphics hit-testable.
class GraphicRaycaster final : public Behaviour {};

} // namespace engine
