/*
 * Turns one trace event into a JSON object, then prints it as a line, passes it to the listener,
 * or both. Emit checks Enabled before it calls Send.
 */
#include "engine/core/Trace.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/core/Time.h"

namespace engine {

namespace {

nlohmann::json ToJson(const TraceValue& v) {
    return std::visit(
        [](const auto& x) -> nlohmann::json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return nullptr;
            else
                return x;
        },
        v.value());
}

} // namespace

void Trace::Send(std::string_view event, std::string_view name, const TraceFields* extra) {
    TraceState& s = State();
    nlohmann::json j = {{"frame", Time::frameCount}, {"event", event}, {"name", name}};
    // Extras are assigned after the fixed keys, so an extra called "name" replaces the fixed one.
    if (extra)
        for (const TraceField& f : extra->fields()) j[f.key] = ToJson(f.value);
    if (s.printing) {
        // names come from files; bad UTF-8 in them must not abort the run
        std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        // Flushing per event lets a reader on a pipe see each line at once.
        std::fflush(stdout);
    }
    // The listener runs on the calling thread, before Send returns.
    if (s.listener) s.listener(j);
}

} // namespace engine
