#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class NotificationType { badge, alert, sound };
enum class NotificationPermission { notDetermined, granted, denied };

struct LocalNotification {
    std::string id;
    std::string title;
    std::string text;
    std::int64_t fireTime = 0;  // seconds since 1970-01-01 00:00 UTC
};

// The device's local-notification service. Every call runs on the main loop and never throws;
// failures are logged inside.
class INotifications {
public:
    static constexpr std::size_t maxPending = 64;

    virtual ~INotifications() = default;

    // Asks the player to allow notifications of one type; the answer shows in Permission.
    // Schedules nothing.
    virtual void RegisterForNotifications(NotificationType type) = 0;
    // The player's answer for type so far. Not a promise that a scheduled one will show.
    virtual NotificationPermission Permission(NotificationType type) const = 0;
    // Schedules n, replacing a pending one with the same id; false (and logged) for an empty id
    // or text, or when maxPending are already waiting. Not for messages that must show now.
    virtual bool Schedule(const LocalNotification& n) = 0;
    // Cancels the pending notification with id; an unknown id is no error.
    virtual void Cancel(const std::string& id) = 0;
    // Cancels every pending notification of the app. Leaves delivered ones alone.
    virtual void CancelAll() = 0;
    // Removes the app's delivered notifications from the notification area. Cancels nothing.
    virtual void ClearDelivered() = 0;
    // Pending notifications, earliest fire time first.
    virtual std::vector<LocalNotification> Pending() const = 0;
    // Delivered notifications still in the notification area, oldest first.
    virtual std::vector<LocalNotification> Delivered() const = 0;
    // Delivers every pending notification due at nowSeconds (wall-clock UTC seconds). Called
    // by the app loop only; wall-clock time never drives gameplay.
    virtual void Poll(std::int64_t nowSeconds) = 0;
};
