#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Notifications.h"

// Local notifications on a desktop: the schedule and the answers to permission requests live in
// "notifications.json" of the data dir, written anew on every change. A desktop has no prompt,
// so a request is granted at once. A due notification prints one line "notification: <text>"
// when alerts are allowed and is dropped unseen when they are not.
class NotificationSchedule : public INotifications {
public:
    static constexpr const char* fileName = "notifications.json";
    using Printer = std::function<void(std::string_view line)>;

    // print receives each line without its newline; by default it goes to stdout.
    explicit NotificationSchedule(const std::filesystem::path& dataDir, Printer print = nullptr);

    void RegisterForNotifications(NotificationType type) override;
    NotificationPermission Permission(NotificationType type) const override;
    bool Schedule(const LocalNotification& n) override;
    void Cancel(const std::string& id) override;
    void CancelAll() override;
    void ClearDelivered() override;
    std::vector<LocalNotification> Pending() const override { return m_pending; }
    std::vector<LocalNotification> Delivered() const override { return m_delivered; }
    void Poll(std::int64_t nowSeconds) override;

    const std::filesystem::path& FilePath() const { return m_path; }

private:
    void Load();
    void Store();

    std::filesystem::path m_path;
    Printer m_print;
    NotificationPermission m_permission[3] = {NotificationPermission::notDetermined,
                                              NotificationPermission::notDetermined,
                                              NotificationPermission::notDetermined};
    std::vector<LocalNotification> m_pending;
    std::vector<LocalNotification> m_delivered;
    bool m_warned = false;
};
