#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { debug = 0, info = 1, warning = 2, error = 3, none = 4 };

// Process-wide log. Lines go to stderr as "[level] text" unless a sink is set.
// Game code logs only the literal lines its behaviour defines; the rest is engine diagnostics.
class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Debug(std::string_view msg) { Write(LogLevel::debug, msg); }
    static void Info(std::string_view msg) { Write(LogLevel::info, msg); }
    static void Warning(std::string_view msg) { Write(LogLevel::warning, msg); }
    static void Error(std::string_view msg) { Write(LogLevel::error, msg); }
    // `none` is only a threshold: writing at it prints nothing.
    static void Write(LogLevel level, std::string_view msg);

    static void SetLevel(LogLevel minimum);
    static LogLevel GetLevel();
    // Replaces the stderr output; pass nullptr to restore it. Tests use this to capture lines.
    static void SetSink(Sink sink);
    static const char* LevelName(LogLevel level);
};

} // namespace engine
