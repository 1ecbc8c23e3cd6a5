/*
 * Turns the printed output of one run into data a test can query. ParseOutput sorts the JSON lines
 * into an event trace and a map of interface elements by path, and the other functions only read
 * such data. A missing event or element gives a plain value such as -1, 0 or false, so tests can
 * assert on absence.
 */
#include "SessionOutput.h"

#include <sstream>
#include <utility>

Output ParseOutput(BinaryRun run) {
    Output o;
    o.run = std::move(run);
    std::istringstream in(o.run.out);
    for (std::string line; std::getline(in, line);) {
        // With exceptions off, a line that is not JSON becomes a discarded value, which the object
        // check then skips.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_object()) continue;
        if (j.contains("event")) o.trace.push_back(j);
        else if (j.contains("ui"))
            for (auto& e : j["ui"]) o.ui[e["path"].get<std::string>()] = e;
    }
    o.result = nlohmann::json::parse(o.run.LastLine(), nullptr, false);
    return o;
}

int Traced(const Output& o, const std::string& event, const std::string& name, int from) {
    // An event without a frame counts as -1, so the default `from` of 0 passes over it.
    for (const auto& j : o.trace)
        if (j.value("event", "") == event && j.value("name", "") == name && j.value("frame", -1) >= from)
            return j.value("frame", -1);
    return -1;
}

int Count(const Output& o, const std::string& event, const std::string& name) {
    int n = 0;
    for (const auto& j : o.trace) n += j.value("event", "") == event && j.value("name", "") == name ? 1 : 0;
    return n;
}

std::vector<std::string> Names(const Output& o, const std::string& event) {
    std::vector<std::string> out;
    for (const auto& j : o.trace)
        if (j.value("event", "") == event) out.push_back(j.value("name", ""));
    return out;
}

std::string Text(const Output& o, const std::string& path) {
    // The contains check comes first because operator[] on a const json must not be given a
    // missing key.
    return o.ui.contains(path) ? o.ui[path].value("text", std::string("<no text>")) : "<not visible>";
}

bool Tappable(const Output& o, const std::string& path) {
    return o.ui.contains(path) && o.ui[path].value("hitTestable", false);
}

double CounterIn(const nlohmann::json& store, const std::string& key) {
    double total = 0;
    if (!store.is_object()) return total;
    // For key "coins", entries "coins": 5 and "coins@a": 2 add up to 7, while "coinsMax" is left
    // out.
    for (auto it = store.begin(); it != store.end(); ++it)
        if ((it.key() == key || it.key().rfind(key + "@", 0) == 0) && it->is_number()) total += it->get<double>();
    return total;
}

std::vector<nlohmann::json> Events(const Output& o, const std::string& event) {
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& j : o.trace)
        if (j.value("event", "") == event) out.push_back(j);
    return out;
}
