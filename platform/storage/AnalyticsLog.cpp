/*
 * Turns each accepted event into one line of JSON and appends it to a file that stays open for the
 * object's lifetime. The constructor prepares the directory and file; if either fails, the object
 * stays usable but writes nothing. LogEvent checks the name and parameter count first, so bad
 * events are logged as warnings even when there is no file.
 */
#include "platform/storage/AnalyticsLog.h"

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "platform/storage/StorageFiles.h"

namespace {

constexpr const char* kLabel = "analytics";

std::string UtcNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // The remainder keeps only the part below a second, since strftime has no milliseconds.
    const long ms = static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    // Continues where strftime stopped; 7 ms is padded to ".007Z", which keeps the texts equally
    // long and sortable.
    std::snprintf(buf + n, sizeof buf - n, ".%03ldZ", ms);
    return buf;
}

// Compares against ASCII ranges, so the result does not depend on the locale.
bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > IAnalytics::maxNameBytes) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

} // namespace

AnalyticsLog::AnalyticsLog(const std::filesystem::path& dataDir, Clock clock) : m_clock(std::move(clock)) {
    if (!m_clock) m_clock = UtcNow;
    std::string why;
    if (!storage::EnsureDirectory(dataDir, &why)) {
        engine::Log::Error(std::string(kLabel) + ": cannot use data dir " + dataDir.string() + " (" + why +
                           "); events are not recorded");
        m_warned = true;
        return;
    }
    m_path = storage::FileInside(dataDir, fileName);
    // "a" keeps the lines of earlier runs, and "e" keeps child programs from inheriting the open
    // file.
    m_file = std::fopen(m_path.c_str(), "ae");
    if (!m_file) {
        engine::Log::Error(std::string(kLabel) + ": cannot open " + m_path.string() + "; events are not recorded");
        m_warned = true;
    }
}

AnalyticsLog::~AnalyticsLog() {
    if (m_file) std::fclose(m_file);
}

void AnalyticsLog::LogEvent(const std::string& name, const AnalyticsData& data) {
    if (!ValidName(name)) {
        engine::Log::Warning(std::string(kLabel) + ": dropped an event with the invalid name \"" + name +
                             "\" (1 to 40 letters, digits or _)");
        return;
    }
    if (data.size() > maxParameters) {
        engine::Log::Warning(std::string(kLabel) + ": dropped \"" + name + "\": " + std::to_string(data.size()) +
                             " parameters, at most " + std::to_string(maxParameters));
        return;
    }
    if (!m_file) return;
    nlohmann::json d = nlohmann::json::object();
    // Named members, not a structured binding: a lambda may not capture a binding before C++20
    // compilers all allow it (clang 14 refuses).
    for (const auto& entry : data) {
        const auto& key = entry.first;
        // The visitor stores the value in its own type, so numbers and flags are not turned into
        // text.
        std::visit([&](const auto& v) { d[key] = v; }, entry.second);
    }
    const nlohmann::json line = {{"time", m_clock()}, {"event", name}, {"data", d}};
    // With indent -1 the object takes one line, and line breaks inside texts are escaped. Invalid
    // UTF-8 is replaced, where the default handler would throw.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (std::fputs(text.c_str(), m_file) < 0 || std::fflush(m_file) != 0) {
        // A run of failed writes logs one error; the next success resets the flag, so a later
        // failure is logged again.
        if (!m_warned) engine::Log::Error(std::string(kLabel) + ": cannot write " + m_path.string());
        m_warned = true;
        // Clears the stream's error mark so that the next event can try again.
        std::clearerr(m_file);
        return;
    }
    m_warned = false;
}
