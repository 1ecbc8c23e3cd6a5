/*
 * Runs the callbacks stored for a pointer event, matching entries by eventID. ExecuteEvents asks
 * Handles first, so an entry makes its object a target for that event even when its callback holds
 * no calls.
 */
#include "engine/ui/EventTrigger.h"

#include "engine/reflect/Registry.h"

namespace engine {

// The reference points into triggers, so adding another entry can invalidate it.
EventTrigger::Entry& EventTrigger::GetOrAdd(EventTriggerType type) {
    for (auto& e : triggers)
        if (e.eventID == type) return e;
    triggers.push_back({});
    triggers.back().eventID = type;
    return triggers.back();
}

bool EventTrigger::Handles(EventTriggerType type) const {
    for (const auto& e : triggers)
        if (e.eventID == type) return true;
    return false;
}

void EventTrigger::HandleEvent(EventTriggerType type, PointerEventData& data) {
    // An index loop: a callback may add entries.
    for (std::size_t i = 0; i < triggers.size(); ++i)
        if (triggers[i].eventID == type) {
            // Invoked through a copy: a callback that adds an entry can make triggers reallocate,
            // which would destroy the callable in the middle of its call. Entries sharing an
            // eventID run in turn.
            UIEvent<PointerEventData&> cb = triggers[i].callback;
            cb.Invoke(data);
        }
}

ENGINE_ENUM(EventTriggerType) {
    type.Value("PointerEnter", EventTriggerType::PointerEnter).Value("PointerExit", EventTriggerType::PointerExit)
        .Value("PointerDown", EventTriggerType::PointerDown).Value("PointerUp", EventTriggerType::PointerUp)
        .Value("PointerClick", EventTriggerType::PointerClick).Value("BeginDrag", EventTriggerType::BeginDrag)
        .Value("Drag", EventTriggerType::Drag).Value("EndDrag", EventTriggerType::EndDrag);
}
ENGINE_STRUCT_NAMED(UIEvent<PointerEventData&>, "PointerEvent") {
    type.Field("persistentCalls", &UIEvent<PointerEventData&>::persistentCalls);
}
ENGINE_STRUCT_NAMED(EventTrigger::Entry, "EventTrigger.Entry") {
    type.Field("eventID", &EventTrigger::Entry::eventID).Field("callback", &EventTrigger::Entry::callback);
}
ENGINE_COMPONENT(EventTrigger) { type.Base<Behaviour>().Field("triggers", &EventTrigger::triggers); }

} // namespace engine
