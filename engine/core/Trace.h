#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/Time.h"

namespace engine {

// Notable-event trace for scripts and tests: one JSON line per event with the frame number,
// e.g. {"frame":12,"event":"sceneLoaded","name":"Startup","mode":"Single"}.
// Off unless enabled; listeners (the app's --until) see every event even when printing is off.
class Trace {
public:
    using Listener = std::function<void(const nlohmann::json&)>;

    static void SetPrinting(bool on) { State().printing = on; }
    static bool Printing() { return State().printing; }
    static void SetListener(Listener l) { State().listener = std::move(l); }

    // Whether anything takes events: callers that build costly extras can skip them when not.
    static bool Enabled() { return State().printing || static_cast<bool>(State().listener); }

    // `event` is the kind ("sceneLoaded", "menuPushed", "state", "sound", ...), `name` what it names.
    // Without extras nothing is built while tracing is off, so calls on the frame path cost no heap.
    static void Emit(std::string_view event, std::string_view name) {
        if (Enabled()) Emit(event, name, nlohmann::json::object());
    }
    static void Emit(std::string_view event, std::string_view name, nlohmann::json extra) {
        TraceState& s = State();
        if (!s.printing && !s.listener) return;
        nlohmann::json j = {{"frame", Time::frameCount}, {"event", event}, {"name", name}};
        if (extra.is_object()) j.update(extra);
        if (s.printing) {
            // names come from files; bad UTF-8 in them must not abort the run
            std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
            std::fflush(stdout);
        }
        if (s.listener) s.listener(j);
    }

private:
    struct TraceState {
        bool printing = false;
        Listener listener;
    };
    static TraceState& State() {
        static TraceState s;
        return s;
    }
};

} // namespace engine
