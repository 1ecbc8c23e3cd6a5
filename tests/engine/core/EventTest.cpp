/*
 * Checks what an event does when its listeners change it while it is firing: removing themselves
 * or others, adding more, firing again, clearing, throwing or replacing the whole event. Handlers
 * append to a list or bump a counter, so both the order and the number of calls can be compared.
 * Count is read after the fire, when removals made during it must be complete.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Event.h"

using engine::Event;

namespace {

TEST(Event, FiresInSubscriptionOrderAndSurvivesSelfUnsubscribe) {
    Event<int> e;
    std::vector<int> calls;
    // Declared before the handler, which captures it by reference because the token exists only
    // once Subscribe has returned.
    Event<int>::Token second = 0;
    e.Subscribe([&](int v) { calls.push_back(v * 10 + 1); });
    second = e.Subscribe([&](int v) {
        calls.push_back(v * 10 + 2);
        e.Unsubscribe(second);
        calls.push_back(v * 10 + 2); // still running after removing itself
    });
    e.Subscribe([&](int v) { calls.push_back(v * 10 + 3); });
    e.Invoke(1);
    e.Invoke(2);
    // Each entry is the fired value times ten plus the listener's number; 12 appears twice because
    // the handler goes on after removing itself, and 22 not at all.
    EXPECT_EQ(calls, (std::vector<int>{11, 12, 12, 13, 21, 23}));
    EXPECT_EQ(e.Count(), 2u);
}

TEST(Event, UnsubscribingALaterListenerDuringFireSkipsIt) {
    Event<> e;
    std::vector<int> calls;
    Event<>::Token third = 0;
    e.Subscribe([&] {
        calls.push_back(1);
        EXPECT_TRUE(e.Unsubscribe(third));
        // A second removal with the same token reports false, even while the fire is still under
        // way.
        EXPECT_FALSE(e.Unsubscribe(third));
    });
    e.Subscribe([&] { calls.push_back(2); });
    third = e.Subscribe([&] { calls.push_back(3); });
    e();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(e.Count(), 2u);
}

TEST(Event, ListenersAddedDuringFireRunFromTheNextFire) {
    Event<> e;
    std::vector<int> calls;
    bool added = false;
    e.Subscribe([&] {
        calls.push_back(1);
        // enough subscriptions to reallocate the list while this handler runs
        if (!added)
            for (int i = 0; i < 64; ++i) e.Subscribe([&calls] { calls.push_back(2); });
        added = true;
        calls.push_back(1);
    });
    e();
    EXPECT_EQ(calls, (std::vector<int>{1, 1}));
    calls.clear();
    e();
    // The first listener records twice again, and the 64 added during the previous fire now run
    // once each.
    EXPECT_EQ(calls.size(), 2u + 64u);
}

TEST(Event, NestedFireRunsInnerListenersAndCompactsOnceAtTheEnd) {
    Event<int> e;
    std::vector<int> calls;
    Event<int>::Token last = 0;
    e.Subscribe([&](int depth) {
        calls.push_back(depth);
        if (depth == 0) e.Invoke(1);
    });
    last = e.Subscribe([&](int depth) {
        calls.push_back(100 + depth);
        // Removes itself in the inner fire, before the outer one has reached it.
        if (depth == 1) e.Unsubscribe(last);
    });
    e.Invoke(0);
    // inner fire: 1, 101 (removes itself); outer continues and skips the removed listener
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 101}));
    EXPECT_EQ(e.Count(), 1u);
}

TEST(Event, ClearDuringFireAndThrowingHandler) {
    Event<> e;
    int runs = 0;
    e.Subscribe([&] {
        ++runs;
        e.Clear();
    });
    e.Subscribe([&] { ++runs; });
    // The second listener has not run yet when the first clears the event, so only one run is
    // counted.
    e();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(e.HasSubscribers());

    Event<> t;
    // Unsubscribes and then throws, so the removal is still pending when the exception leaves the
    // fire.
    Event<>::Token bad = t.Subscribe([&] {
        t.Unsubscribe(bad);
        throw std::runtime_error("boom");
    });
    EXPECT_THROW(t(), std::runtime_error);
    // the fire depth unwound: removal is finished and later fires behave normally
    int ok = 0;
    t.Subscribe([&] { ++ok; });
    t();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(t.Count(), 1u);
}

} // namespace

namespace {

TEST(Event, ClearOrReassignFromInsideAHandlerIsSafe) {
    Event<int> e;
    std::vector<int> calls;
    std::string big(200, 'x');  // a capture too large for std::function's inline buffer
    e.Subscribe([&, big](int v) {
        e = Event<int>();  // drops this very handler while it runs
        // Reads its own captured string after the event was replaced, so the running callable has
        // to stay alive until it returns: 1 + 200 = 201.
        calls.push_back(v + static_cast<int>(big.size()));
    });
    e.Subscribe([&](int v) { calls.push_back(v); });
    e.Invoke(1);
    EXPECT_EQ(calls, (std::vector<int>{201}));
    EXPECT_EQ(e.Count(), 0u);

    Event<int> a;
    auto t = a.Subscribe([&](int v) { calls.push_back(v); });
    // A copy keeps the tokens but has its own listeners: removing t from b leaves a's handler in
    // place, so 7 is the last value recorded.
    Event<int> b = a;
    EXPECT_TRUE(b.Unsubscribe(t));
    a.Invoke(7);
    b.Invoke(8);
    EXPECT_EQ(calls.back(), 7);
}

} // namespace
