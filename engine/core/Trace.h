#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace engine {

// One value of a trace event: a number, a flag, a text or a short list of numbers (a position).
class TraceValue {
public:
    using Numbers = std::vector<double>;
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Numbers>;

    TraceValue() = default;
    TraceValue(bool b) : m_value(b) {}
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    TraceValue(T n) : m_value(static_cast<std::int64_t>(n)) {}
    template <class T>
        requires std::is_floating_point_v<T>
    TraceValue(T x) : m_value(static_cast<double>(x)) {}
    TraceValue(const char* s) : m_value(std::string(s)) {}
    TraceValue(std::string_view s) : m_value(std::string(s)) {}
    TraceValue(std::string s) : m_value(std::move(s)) {}
    TraceValue(std::initializer_list<double> xs) : m_value(Numbers(xs)) {}

    const Storage& value() const { return m_value; }

private:
    Storage m_value;
};

struct TraceField {
    std::string key;
    TraceValue value;
};

// The extras of one event, in order; a later field with the same key replaces the earlier one.
class TraceFields {
public:
    TraceFields() = default;
    TraceFields(std::initializer_list<TraceField> fields) : m_fields(fields) {}

    TraceFields& Add(std::string key, TraceValue value) {
        m_fields.push_back({std::move(key), std::move(value)});
        return *this;
    }
    const std::vector<TraceField>& fields() const { return m_fields; }

private:
    std::vector<TraceField> m_fields;
};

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
        if (Enabled()) Send(event, name, nullptr);
    }
    static void Emit(std::string_view event, std::string_view name, const TraceFields& extra) {
        if (Enabled()) Send(event, name, &extra);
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
    static void Send(std::string_view event, std::string_view name, const TraceFields* extra);
};

} // namespace engine
