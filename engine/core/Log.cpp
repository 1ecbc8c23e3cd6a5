#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>

namespace engine {

namespace {
struct LogState {
    std::mutex mutex;
    LogLevel minimum = LogLevel::info;
    Log::Sink sink;
};
LogState& State() {
    static LogState s;
    return s;
}
} // namespace

const char* Log::LevelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::warning: return "warning";
    case LogLevel::error: return "error";
    case LogLevel::none: return "none";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view msg) {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (level < s.minimum) return;
    if (s.sink) {
        s.sink(level, msg);
        return;
    }
    std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(msg.size()), msg.data());
}

void Log::SetLevel(LogLevel minimum) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().minimum = minimum;
}

LogLevel Log::GetLevel() {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().minimum;
}

void Log::SetSink(Sink sink) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().sink = std::move(sink);
}

} // namespace engine
