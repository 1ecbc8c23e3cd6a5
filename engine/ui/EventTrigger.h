#pragma once
#include <vector>

#include "engine/ui/EventSystem.h"
#include "engine/ui/UIEvent.h"

namespace engine {

// Calls bound to pointer events of its object: each entry names the event and holds the calls
// (persistent ones from the scene file, listeners added in code get the event data).
class EventTrigger : public Behaviour, public UIEventHandler {
public:
    struct Entry {
        EventTriggerType eventID = EventTriggerType::PointerClick;
        UIEvent<PointerEventData&> callback;
    };
    std::vector<Entry> triggers;

    // The entry for an event, added when missing.
    Entry& GetOrAdd(EventTriggerType type);

    bool Handles(EventTriggerType type) const override;
    void HandleEvent(EventTriggerType type, PointerEventData& data) override;
};

} // namespace engine
