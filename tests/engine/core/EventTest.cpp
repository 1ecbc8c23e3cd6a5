#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Event.h"

using engine::Event;

TEST(Event, FiresInSubscriptionOrderAndSurvivesSelfUnsubscribe) {
    Event<int> e;
    std::vector<int> calls;
    Event<int>::Token second = 0;
    e.Subscribe([&](int v) { calls.push_back(v * 10 + 1); });
    second = e.Subscribe([&](int v) {
        calls.push_back(v * 10 + 2);
        e.Unsubscribe(second);
    });
    e.Subscribe([&](int v) { calls.push_back(v * 10 + 3); });
    e.Invoke(1);
    e.Invoke(2);
    EXPECT_EQ(calls, (std::vector<int>{11, 12, 13, 21, 23}));
    EXPECT_EQ(e.Count(), 2u);
}
