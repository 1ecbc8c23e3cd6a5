#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// The options the engine itself reads. A program's own options go where its option table
// (see Option) puts them.
struct AppOptions {
    bool headless = false;
    std::optional<std::int64_t> frames;
    std::optional<std::string> until;
    std::string dataDir; // empty: the default (see ResolveDataFolder)
    // Set to the flag that asks for it ("--replay"): the run plays in a scratch data folder that
    // goes after it, unless a data folder is given.
    std::string scratchDataFor;
    std::string scratchDir; // set by RunApp: that scratch folder, empty when there is none
    bool trace = false;
    std::string scriptFile;
    std::string recordFile;
    std::optional<double> simulateFrameMs;
    std::string screenshotFile;
    // --screenshot-at: a picture after each of these frames (ascending, no repeats) into this folder.
    std::vector<std::int64_t> screenshotFrames;
    std::string screenshotDir;
    bool dumpUi = false;
    std::optional<int> fps;                  // timing checks: the window's frame rate, over the setting
    std::optional<double> hitchEverySeconds; // timing checks: a 100 ms stall this often
    // debug: scene objects ("Root/Child/...") kept switched off, to picture a frame without them
    std::vector<std::string> without;
    bool help = false;

    bool operator==(const AppOptions&) const = default;
};

enum class OptionKind {
    flag,           // no value
    count,          // a whole number, 0 or more
    positiveInt,    // a whole number, 1 or more, that fits an int
    positiveNumber, // a finite number above 0
    fraction,       // a number from 0 to 1
    text,           // a text, not empty
    framesAndFolder, // a comma list of frame numbers, then a folder as the next argument
    numberOrName,   // a positiveInt, or a word of up to 24 lower-case letters
};

// A parsed value: `whole` for the whole-number kinds (numberOrName given a number), `number`
// for positiveNumber and fraction, `text` for text, numberOrName given a name and the folder of
// framesAndFolder, `frames` for the frames of framesAndFolder.
struct OptionValue {
    std::int64_t whole = 0;
    double number = 0;
    std::string text;
    std::vector<std::int64_t> frames;
};

// One command-line option: "--name", the kind of its value, the value's name and the help text
// of --help, and where the value goes.
struct Option {
    Option() = default;
    Option(std::string optionName, OptionKind optionKind, std::string optionValueName, std::string helpText,
           std::function<void(AppOptions&, const OptionValue&)> applyValue, std::string neither = {})
        : name(std::move(optionName)), kind(optionKind), valueName(std::move(optionValueName)), help(std::move(helpText)),
          apply(std::move(applyValue)), neitherText(std::move(neither)) {}

    std::string name;
    OptionKind kind = OptionKind::flag;
    std::string valueName; // "N", "FILE"...; empty for a flag
    std::string help;
    std::function<void(AppOptions&, const OptionValue&)> apply;
    // numberOrName: what a value that is neither is told as (" is neither a number nor a
    // lower-case name" when empty).
    std::string neitherText;
};
using OptionTable = std::vector<Option>;

// The engine's own option of that name ("--headless", "--frames"...), to place in a program's
// table; throws std::out_of_range for a name the engine has no option of.
const Option& EngineOption(std::string_view name);
// Every engine option, in the order of EngineOption's table.
const OptionTable& EngineOptions();

struct ParsedCommandLine {
    std::optional<AppOptions> options; // empty when the line is bad
    std::string error;                 // names the bad flag or value
};

// Parses the arguments after the program name with the table. Both "--flag value" and
// "--flag=value" work; a value that starts with "--" counts as missing; the last of a repeated
// option wins. `check`, when given, judges the whole line once parsed: a text is the error.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, const OptionTable& table,
                                   const std::function<std::string(const AppOptions&)>& check = {});

// The usage text printed by --help and after a bad argument: "usage: PROGRAM [--flag]...", a
// line per option, then `note`.
std::string UsageText(std::string_view program, const OptionTable& table, std::string_view note);

// Fills dataDir when empty: $XDG_DATA_HOME/<folder> (when set to an absolute path), else
// $HOME/.local/share/<folder>. Returns an error text when no home folder is known, empty on success.
using EnvLookup = std::function<const char*(const char*)>;
std::string ResolveDataFolder(AppOptions& options, std::string_view folder, const EnvLookup& env);

} // namespace engine
