#pragma once
#include <string>
#include <vector>

#include "platform/Analytics.h"

// Records every event for tests, in order.
class FakeAnalytics : public IAnalytics {
public:
    struct Event {
        std::string name;
        AnalyticsData data;
    };
    std::vector<Event> events;

    void LogEvent(const std::string& name, const AnalyticsData& data = {}) override { events.push_back({name, data}); }
    // Events with this name, in order.
    std::vector<Event> Named(const std::string& name) const {
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.name == name) out.push_back(e);
        return out;
    }
};
