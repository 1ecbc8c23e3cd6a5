/*
 * Drops messages below a threshold and hands the rest to the sink or, when none is set, to stderr.
 * Threshold and sink share one state behind one mutex, which stays locked while the sink runs, so
 * a slow sink holds up other threads that log.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace engine {

namespace {
struct LogState {
    std::recursive_mutex mutex; // a sink may itself log
    LogLevel minimum = LogLevel::info;
    std::shared_ptr<Log::Sink> sink;
};
LogState& State() {
    // Built on first use, so logging works even from another static object's constructor.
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
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // A minimum of none silences everything, since no level passes both tests.
    if (level >= LogLevel::none || level < s.minimum) return;
    if (s.sink) {
        // held here so that a sink replacing itself does not destroy the running callable
        std::shared_ptr<Sink> sink = s.sink;
        (*sink)(level, msg);
        return;
    }
    // The precision bounds the print because a string_view need not end in a null character.
    std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(msg.size()), msg.data());
}

void Log::SetLevel(LogLevel minimum) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    State().minimum = minimum;
}

LogLevel Log::GetLevel() {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    return State().minimum;
}

void Log::SetSink(Sink sink) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    // An empty function is stored as a null pointer, which sends Write back to stderr.
    State().sink = sink ? std::make_shared<Sink>(std::move(sink)) : nullptr;
}

} // namespace engine
