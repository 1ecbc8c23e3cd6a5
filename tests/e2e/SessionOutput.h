#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunBinary.h"

// What one `vorlen --headless --trace --dump-ui` run printed, split into its parts.
struct Output {
    BinaryRun run;
    std::vector<nlohmann::json> trace;            // the trace lines, in order
    nlohmann::json ui = nlohmann::json::object(); // visible elements by path
    nlohmann::json result;                        // the last line
};

Output ParseOutput(BinaryRun run);

// The frame of the first traced `event` named `name` at or after frame `from`; -1 when none.
int Traced(const Output& o, const std::string& event, const std::string& name, int from = 0);
int Count(const Output& o, const std::string& event, const std::string& name);
// The names of every traced `event`, in order.
std::vector<std::string> Names(const Output& o, const std::string& event);
// The text of a visible element as rendered, "<no text>" or "<not visible>".
std::string Text(const Output& o, const std::string& path);
// The element is visible and takes touches.
bool Tappable(const Output& o, const std::string& path);

// A counter in one store of a --dump-prefs object: the starting share under key plus every
// device's share under key + "@" + its share id (a store holds its own device's or all).
double CounterIn(const nlohmann::json& store, const std::string& key);

// Every traced `event`, whatever it names, in order.
std::vector<nlohmann::json> Events(const Output& o, const std::string& event);
