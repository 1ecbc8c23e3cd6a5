/*
 * Keeps the pending list sorted by fire time, so that Poll can deliver from the front and stop at
 * the first entry not yet due.
 */
#include "platform/fake/FakeNotifications.h"

#include <algorithm>

bool FakeNotifications::Schedule(const LocalNotification& n) {
    if (n.id.empty() || n.text.empty()) return false;
    // The same id is removed before the limit is checked, so a full list still accepts a
    // replacement.
    std::erase_if(pending, [&](const LocalNotification& p) { return p.id == n.id; });
    if (pending.size() >= maxPending) return false;
    // upper_bound puts equal fire times in the order they were scheduled.
    auto at = std::upper_bound(pending.begin(), pending.end(), n.fireTime,
                               [](std::int64_t t, const LocalNotification& p) { return t < p.fireTime; });
    pending.insert(at, n);
    return true;
}

void FakeNotifications::Cancel(const std::string& id) {
    cancelled.push_back(id);
    std::erase_if(pending, [&](const LocalNotification& p) { return p.id == id; });
}

void FakeNotifications::Poll(std::int64_t nowSeconds) {
    while (!pending.empty() && pending.front().fireTime <= nowSeconds) {
        delivered.push_back(pending.front());
        pending.erase(pending.begin());
    }
}
