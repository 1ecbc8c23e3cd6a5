/*
 * Holds local notifications in two lists, pending and delivered, together with one permission
 * answer for each type, and mirrors them in a JSON file. The constructor loads the file, and each
 * later change rewrites it whole. The pending list stays sorted by fire time: loading sorts it,
 * scheduling inserts in place, and polling relies on it by looking only at the front. An empty
 * path means the data directory is unusable, and then storing does nothing while the lists go on
 * working in memory.
 */
#include "platform/storage/NotificationSchedule.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "platform/storage/StorageFiles.h"

namespace {

constexpr const char* kLabel = "notifications";
// Bounds the delivered list, and with it the file; polling drops the oldest entries beyond this.
constexpr std::size_t kMaxDelivered = 64;
// Both tables are indexed by the numeric enum value, and loading casts the index back, so their
// order must follow the enums. The names are also what the file holds: a changed name makes stored
// answers unreadable.
const char* const kTypeNames[] = {"badge", "alert", "sound"};
const char* const kPermissionNames[] = {"notDetermined", "granted", "denied"};

// A notification prints as one line whatever its text holds.
std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

nlohmann::json ToJson(const LocalNotification& n) {
    return {{"id", n.id}, {"title", n.title}, {"text", n.text}, {"fireTime", n.fireTime}};
}

// Id, text and an integer fire time are required and the id must not be empty; a missing title
// becomes empty. On false the target may be partly filled, so the caller must discard it.
bool FromJson(const nlohmann::json& j, LocalNotification* n) {
    if (!j.is_object()) return false;
    auto str = [&](const char* k, std::string* out) {
        auto it = j.find(k);
        if (it == j.end() || !it->is_string()) return false;
        *out = it->get<std::string>();
        return true;
    };
    auto t = j.find("fireTime");
    if (!str("id", &n->id) || !str("text", &n->text) || t == j.end() || !t->is_number_integer()) return false;
    if (!str("title", &n->title)) n->title.clear();
    n->fireTime = t->get<std::int64_t>();
    return !n->id.empty();
}

} // namespace

NotificationSchedule::NotificationSchedule(const std::filesystem::path& dataDir, Printer print)
    : m_print(std::move(print)) {
    if (!m_print)
        m_print = [](std::string_view line) {
            // A string_view need not end in a null character, hence the explicit length.
            std::fprintf(stdout, "%.*s\n", static_cast<int>(line.size()), line.data());
            std::fflush(stdout);
        };
    std::string why;
    if (!storage::EnsureDirectory(dataDir, &why)) {
        engine::Log::Error(std::string(kLabel) + ": cannot use data dir " + dataDir.string() + " (" + why +
                           "); the schedule is kept in memory only");
        m_warned = true;
        return;
    }
    m_path = storage::FileInside(dataDir, fileName);
    Load();
}

void NotificationSchedule::Load() {
    std::string text;
    std::error_code ec;
    // A missing file is the ordinary first start and is not logged.
    if (!std::filesystem::exists(m_path, ec)) return;
    if (!storage::ReadWholeFile(m_path, &text)) {
        engine::Log::Error(std::string(kLabel) + ": cannot read " + m_path.string() + "; starting with no schedule");
        return;
    }
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) {
        std::string why;
        const auto moved = storage::MoveAside(m_path, &why);
        engine::Log::Error(std::string(kLabel) + ": " + m_path.string() + " is not a valid schedule; " +
                           (moved.empty() ? "could not move it aside (" + why + ")" : "moved it to " + moved.string()) +
                           " and starting with no schedule");
        return;
    }
    int skipped = 0;
    if (auto p = j.find("permissions"); p != j.end() && p->is_object()) {
        for (int t = 0; t < 3; ++t) {
            auto it = p->find(kTypeNames[t]);
            if (it == p->end() || !it->is_string()) continue;
            const std::string v = it->get<std::string>();
            bool known = false;
            for (int k = 0; k < 3; ++k)
                if (v == kPermissionNames[k]) {
                    m_permission[t] = static_cast<NotificationPermission>(k);
                    known = true;
                }
            // An unknown answer leaves the type at notDetermined and counts as one unreadable
            // entry.
            skipped += known ? 0 : 1;
        }
    }
    auto list = [&](const char* name, std::vector<LocalNotification>* out) {
        auto it = j.find(name);
        if (it == j.end() || !it->is_array()) return;
        for (const auto& e : *it) {
            LocalNotification n;
            if (FromJson(e, &n)) out->push_back(std::move(n));
            else ++skipped;
        }
    };
    list("pending", &m_pending);
    list("delivered", &m_delivered);
    // Polling and the binary search in scheduling need ascending times, which a file does not
    // guarantee. The stable sort keeps the file's order among equal times.
    std::stable_sort(m_pending.begin(), m_pending.end(),
                     [](const LocalNotification& a, const LocalNotification& b) { return a.fireTime < b.fireTime; });
    if (skipped > 0)
        engine::Log::Warning(std::string(kLabel) + ": " + m_path.string() + " has " + std::to_string(skipped) +
                             " unreadable entr" + (skipped == 1 ? "y" : "ies") + "; they are ignored");
}

void NotificationSchedule::Store() {
    if (m_path.empty()) return;
    nlohmann::json j = {{"version", 1}};
    nlohmann::json perms = nlohmann::json::object();
    for (int t = 0; t < 3; ++t) perms[kTypeNames[t]] = kPermissionNames[static_cast<int>(m_permission[t])];
    j["permissions"] = perms;
    j["pending"] = nlohmann::json::array();
    for (const auto& n : m_pending) j["pending"].push_back(ToJson(n));
    j["delivered"] = nlohmann::json::array();
    for (const auto& n : m_delivered) j["delivered"].push_back(ToJson(n));
    std::string why;
    if (storage::WriteFileAtomically(m_path, j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                                     &why)) {
        // A success arms the warning again, so a run of failures logs once and a later run logs
        // once more.
        m_warned = false;
    } else if (!m_warned) {
        engine::Log::Error(std::string(kLabel) + ": cannot write " + m_path.string() + " (" + why + ")");
        m_warned = true;
    }
}

void NotificationSchedule::RegisterForNotifications(NotificationType type) {
    const int t = static_cast<int>(type);
    if (t < 0 || t > 2) return;
    if (m_permission[t] == NotificationPermission::granted) return;
    m_permission[t] = NotificationPermission::granted;
    Store();
}

NotificationPermission NotificationSchedule::Permission(NotificationType type) const {
    const int t = static_cast<int>(type);
    // A type outside the table reads as never asked for, so the array is not indexed out of range.
    return t >= 0 && t <= 2 ? m_permission[t] : NotificationPermission::notDetermined;
}

bool NotificationSchedule::Schedule(const LocalNotification& n) {
    if (n.id.empty() || n.text.empty()) {
        engine::Log::Error(std::string(kLabel) + ": refused a notification without " + (n.id.empty() ? "id" : "text"));
        return false;
    }
    // An entry with the same id is replaced. Removing it first frees its slot, so rescheduling
    // works even when the list is full.
    auto same = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& p) { return p.id == n.id; });
    if (same != m_pending.end()) {
        m_pending.erase(same);
    } else if (m_pending.size() >= maxPending) {
        engine::Log::Error(std::string(kLabel) + ": refused \"" + n.id + "\": " + std::to_string(maxPending) +
                           " notifications are already pending");
        return false;
    }
    // Finds the first entry due strictly later, so equal times keep the order they were scheduled
    // in: a new 20 among 10, 20, 20, 30 goes in just before the 30.
    auto at = std::upper_bound(m_pending.begin(), m_pending.end(), n.fireTime,
                               [](std::int64_t t, const LocalNotification& p) { return t < p.fireTime; });
    m_pending.insert(at, n);
    Store();
    return true;
}

void NotificationSchedule::Cancel(const std::string& id) {
    const auto before = m_pending.size();
    std::erase_if(m_pending, [&](const LocalNotification& p) { return p.id == id; });
    // An unknown id changes nothing and costs no write.
    if (m_pending.size() != before) Store();
}

void NotificationSchedule::CancelAll() {
    if (m_pending.empty()) return;
    m_pending.clear();
    Store();
}

void NotificationSchedule::ClearDelivered() {
    if (m_delivered.empty()) return;
    m_delivered.clear();
    Store();
}

void NotificationSchedule::Poll(std::int64_t nowSeconds) {
    // With nothing due, a poll ends here without touching the file, which keeps frequent polling
    // cheap.
    if (m_pending.empty() || m_pending.front().fireTime > nowSeconds) return;
    while (!m_pending.empty() && m_pending.front().fireTime <= nowSeconds) {
        // Taken off the list before the permission check, so a notification that may not be shown
        // is used up too and does not return when alerts are granted later.
        LocalNotification n = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        // Without the player's consent to alerts a due notification passes unseen, as on a phone.
        if (m_permission[static_cast<int>(NotificationType::alert)] != NotificationPermission::granted) continue;
        m_print("notification: " + OneLine(n.text));
        m_delivered.push_back(std::move(n));
    }
    // Keeps the newest: with 70 delivered, the first 6 go.
    if (m_delivered.size() > kMaxDelivered)
        m_delivered.erase(m_delivered.begin(), m_delivered.end() - static_cast<std::ptrdiff_t>(kMaxDelivered));
    // One write covers the whole batch, including entries dropped unseen.
    Store();
}
