/*
 * Turns sideways drags into changes of the content's anchoredPosition.x and, after release,
 * carries it on by inertia or eases it to a page. HandleEvent moves the content while m_dragging
 * is set, and Step, run from LateUpdate, stands still during that time. On EndDrag a positive
 * pageWidth hands over to SetPage, which clears the velocity and starts settling; otherwise the
 * smoothed velocity is left for Step to decay.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/RectTransform.h"

namespace engine {

float ScrollRect::UnitsPerPixel() const {
    RectTransform* c = content.get();
    RectTransform* parent = c && c->transform()->parent() ? c->transform()->parent()->gameObject()->GetComponent<RectTransform>() : nullptr;
    float s = parent ? parent->worldScale().x : 1.0f;
    // At a parent scale of 2, a 10 pixel drag moves the content 5 units; a scale near zero gives
    // 0, so nothing divides by it.
    return std::fabs(s) > 1e-6f ? 1.0f / s : 0.0f;
}

int ScrollRect::ClampPage(int p) const { return pageCount > 0 ? std::clamp(p, 0, pageCount - 1) : p; }

int ScrollRect::NearestPage(float x, float v, float width, int count, float projection) {
    if (!(width > 0)) return 0;
    float projected = x + (std::isfinite(v) ? v : 0.0f) * std::max(0.0f, projection);
    if (!std::isfinite(projected)) return 0;
    // With width 300, x -100, v -800 and projection 0.1, the projected offset is -180 and 0.6
    // rounds to page 1; without velocity 0.33 would stay on page 0.
    long page = std::lround(-projected / width);
    if (count > 0) page = std::clamp(page, 0L, static_cast<long>(count - 1));
    return static_cast<int>(std::clamp(page, -1000000L, 1000000L));
}

void ScrollRect::SetPage(int page, bool instant) {
    page = ClampPage(page);
    bool changed = page != m_page;
    m_page = page;
    velocity = Vector2::zero();
    if (RectTransform* c = content.get(); c && pageWidth > 0) {
        if (instant) {
            c->anchoredPosition.x = -static_cast<float>(page) * pageWidth;
            m_settling = false;
        } else {
            m_settling = true;
        }
    }
    // Fires last, so listeners already read the new currentPage(), and only when the clamped page
    // differs.
    if (changed) pageChanged.Invoke(page);
}

bool ScrollRect::Handles(EventTriggerType type) const {
    return type == EventTriggerType::PointerDown || type == EventTriggerType::BeginDrag ||
           type == EventTriggerType::Drag || type == EventTriggerType::EndDrag;
}

void ScrollRect::HandleEvent(EventTriggerType type, PointerEventData& data) {
    RectTransform* c = content.get();
    switch (type) {
    case EventTriggerType::PointerDown:
        velocity = Vector2::zero();
        m_settling = false;
        break;
    case EventTriggerType::BeginDrag:
        m_dragging = true;
        m_settling = false;
        velocity = Vector2::zero();
        // Starting from the press position makes the fallthrough below apply the distance covered
        // before the drag was recognised.
        m_lastDragPos = data.pressPosition;
        [[fallthrough]];
    case EventTriggerType::Drag: {
        if (!c) break;
        float dx = (data.position.x - m_lastDragPos.x) * UnitsPerPixel();
        m_lastDragPos = data.position;
        c->anchoredPosition.x += dx;
        float dt = Time::unscaledDeltaTime;
        // Blends towards this event's speed to even out jitter: a 0.02 s frame contributes 20%,
        // one of 0.1 s or longer replaces the old value.
        if (dt > 0) velocity.x = velocity.x + (dx / dt - velocity.x) * std::min(1.0f, dt * 10.0f);
        break;
    }
    case EventTriggerType::EndDrag:
        m_dragging = false;
        if (c && pageWidth > 0) SetPage(NearestPage(c->anchoredPosition.x, velocity.x, pageWidth, pageCount, projectionTime), false);
        if (!inertia) velocity = Vector2::zero();
        break;
    default: break;
    }
}

void ScrollRect::LateUpdate() { Step(Time::unscaledDeltaTime); }

void ScrollRect::Step(float dt) {
    RectTransform* c = content.get();
    if (!c || m_dragging || !(dt > 0)) return;
    if (m_settling) {
        float target = -static_cast<float>(m_page) * pageWidth;
        // The exponential makes easing independent of frame rate: snapSpeed 12 at 1/60 s covers
        // about 18% of the remaining distance.
        float k = 1.0f - std::exp(-std::max(0.0f, snapSpeed) * dt);
        c->anchoredPosition.x += (target - c->anchoredPosition.x) * k;
        if (std::fabs(target - c->anchoredPosition.x) < 0.01f) {
            c->anchoredPosition.x = target;
            m_settling = false;
        }
        return;
    }
    if (inertia && std::fabs(velocity.x) > 1.0f) {
        c->anchoredPosition.x += velocity.x * dt;
        // Raising the rate to dt keeps the decay per second the same at any frame rate: at 0.135,
        // a speed of 1000 falls to 135 after one second.
        velocity.x *= std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt);
    } else {
        velocity = Vector2::zero();
    }
}

ENGINE_COMPONENT(ScrollRect) {
    type.Base<Behaviour>()
        .Field("content", &ScrollRect::content)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("pageWidth", &ScrollRect::pageWidth)
        .Field("pageCount", &ScrollRect::pageCount)
        .Field("snapSpeed", &ScrollRect::snapSpeed)
        .Field("projectionTime", &ScrollRect::projectionTime)
        .Method("GoToPage", &ScrollRect::GoToPage);
}

} // namespace engine
