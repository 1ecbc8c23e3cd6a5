#pragma once
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/Analytics.h"

// Usage statistics on a desktop: one JSON object per line in "analytics.jsonl" of the data dir,
// {"time": "<UTC ISO time>", "event": name, "data": {...}}, flushed line by line.
class AnalyticsLog : public IAnalytics {
public:
    static constexpr const char* fileName = "analytics.jsonl";
    using Clock = std::function<std::string()>;  // the "time" text of an event

    explicit AnalyticsLog(const std::filesystem::path& dataDir, Clock clock = nullptr);
    ~AnalyticsLog() override;
    AnalyticsLog(const AnalyticsLog&) = delete;
    AnalyticsLog& operator=(const AnalyticsLog&) = delete;

    void LogEvent(const std::string& name, const AnalyticsData& data = {}) override;

    const std::filesystem::path& FilePath() const { return m_path; }
    bool IsWriting() const { return m_file != nullptr; }

private:
    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
    Clock m_clock;
    bool m_warned = false;
};
