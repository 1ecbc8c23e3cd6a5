/*
 * Holds notifications in two lists, waiting and delivered, and moves them along only when Poll is
 * given a time. Permission answers are kept per type and do not gate Schedule.
 */
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/Notifications.h"

// In-memory notifications for tests: records every request; a permission request is answered
// with `answer`. Due notifications move to `delivered` on Poll.
class FakeNotifications : public INotifications {
public:
    // Read at the moment of a request, so changing it later leaves permissions already given as
    // they were.
    NotificationPermission answer = NotificationPermission::granted;
    std::vector<NotificationType> registered;  // every request, in order
    std::map<NotificationType, NotificationPermission> permissions;
    // Must stay sorted by fireTime, also when a test fills it directly, because Poll looks only at
    // the front.
    std::vector<LocalNotification> pending;
    std::vector<LocalNotification> delivered;
    int cancelAllCount = 0;
    int clearDeliveredCount = 0;
    std::vector<std::string> cancelled;

    void RegisterForNotifications(NotificationType type) override {
        registered.push_back(type);
        permissions[type] = answer;
    }
    NotificationPermission Permission(NotificationType type) const override {
        auto it = permissions.find(type);
        // A type that was never requested reads as notDetermined, whatever `answer` holds.
        return it == permissions.end() ? NotificationPermission::notDetermined : it->second;
    }
    bool Schedule(const LocalNotification& n) override;
    void Cancel(const std::string& id) override;
    void CancelAll() override {
        ++cancelAllCount;
        pending.clear();
    }
    void ClearDelivered() override {
        ++clearDeliveredCount;
        delivered.clear();
    }
    std::vector<LocalNotification> Pending() const override { return pending; }
    std::vector<LocalNotification> Delivered() const override { return delivered; }
    void Poll(std::int64_t nowSeconds) override;
};
