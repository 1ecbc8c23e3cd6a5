#pragma once
#include "engine/core/Event.h"
#include "engine/ui/EventSystem.h"

namespace engine {

class RectTransform;

// Drags `content` sideways with the pointer (canvas units), keeps moving it after release with
// a velocity that decays by decelerationRate per second (inertia), and with pageWidth > 0
// settles on the nearest page: page i puts content at x = -i × pageWidth. A release projects
// the velocity over projectionTime to pick the page, so a flick moves on by one even when short.
// Motion runs on unscaled time.
class ScrollRect final : public Behaviour, public UIEventHandler {
public:
    Ref<RectTransform> content;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float pageWidth = 0;
    int pageCount = 0;          // pages 0..pageCount-1; 0 leaves the range open
    float snapSpeed = 12;       // per second, of the remaining distance (exponential)
    float projectionTime = 0.1f;

    Vector2 velocity;
    bool dragging() const { return m_dragging; }
    int currentPage() const { return m_page; }
    // Moves to a page, at once or by settling there; clamped to the page range.
    void SetPage(int page, bool instant);
    void GoToPage(int page) { SetPage(page, false); }
    // The page a release at content offset x with velocity v settles on.
    static int NearestPage(float offsetX, float velocityX, float pageWidth, int pageCount, float projectionTime);
    Event<int> pageChanged;

    bool Handles(EventTriggerType type) const override;
    void HandleEvent(EventTriggerType type, PointerEventData& data) override;
    void LateUpdate() override;
    // One step of inertia or settling over dt seconds (LateUpdate uses the unscaled frame time).
    void Step(float dt);

private:
    float UnitsPerPixel() const;
    int ClampPage(int p) const;
    bool m_dragging = false;
    bool m_settling = false;
    int m_page = 0;
    Vector2 m_lastDragPos;
};

} // namespace engine
