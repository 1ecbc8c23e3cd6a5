// vorlen-chart check CHART [--songs music.json]
// vorlen-chart compile CHART SCENE.json [--songs music.json]
// vorlen-chart stats CHART...    one row per level: its length, moves needed, hazards, pickups
// Errors go to stderr as "<chart>:<line>:<column>: <message>"; the exit code is 1 on a bad chart.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/chart/Chart.h"
#include "tools/chart/ChartSongs.h"
#include "tools/chart/ChartStats.h"

namespace {

// Returns 2, which sets a wrong command line apart from the 1 of a bad chart or a failed file.
int Usage(const std::string& why) {
    std::fprintf(stderr,
                 "vorlen-chart: %s\nusage: vorlen-chart check CHART [--songs FILE]\n"
                 "       vorlen-chart compile CHART SCENE [--songs FILE]\n"
                 "       vorlen-chart stats CHART...\n",
                 why.c_str());
    return 2;
}

// Reads the file byte for byte. An empty file still counts as read: copying no characters sets the
// fail state of ss, not of in.
bool ReadAll(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string songs;
    std::vector<std::string> rest;
    // Options may stand anywhere among the arguments; what is left in rest is the command followed
    // by its files.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--songs") {
            if (i + 1 >= args.size()) return Usage("--songs needs a file");
            // Steps over the file name as well, so it is not taken for a chart.
            songs = args[++i];
        } else if (args[i].rfind("--", 0) == 0) {
            return Usage("unknown option '" + args[i] + "'");
        } else {
            rest.push_back(args[i]);
        }
    }
    if (rest.empty()) return Usage("missing command");
    const std::string cmd = rest[0];
    if (cmd == "stats") {
        if (rest.size() < 2) return Usage("stats needs at least one chart");
        std::printf("%s\n", chart::StatsHeader().c_str());
        int bad = 0;
        // A chart that cannot be read or parsed is reported and skipped, so the remaining charts
        // still get their rows. The text, chart and errors are created anew each time, so nothing
        // carries over from one chart to the next.
        for (std::size_t i = 1; i < rest.size(); ++i) {
            std::string text;
            chart::Chart c;
            std::vector<chart::Diagnostic> errors;
            if (!ReadAll(rest[i], text)) {
                std::fprintf(stderr, "%s: cannot read the chart\n", rest[i].c_str());
                ++bad;
                continue;
            }
            if (!chart::Parse(text, c, errors)) {
                for (const chart::Diagnostic& d : errors) std::fprintf(stderr, "%s\n", chart::Format(rest[i], d).c_str());
                ++bad;
                continue;
            }
            const chart::Profile p = chart::Analyse(c);
            std::printf("%s\n", chart::StatsRow(std::filesystem::path(rest[i]).stem().string(), p).c_str());
            // A level with no way through still gets its row, but makes the exit code 1.
            bad += !p.passable;
        }
        return bad ? 1 : 0;
    }
    if (cmd != "check" && cmd != "compile") return Usage("unknown command '" + cmd + "'");
    // The command itself is part of rest: check needs 2 entries, compile 3.
    if (rest.size() != (cmd == "check" ? 2u : 3u)) return Usage("wrong number of arguments for " + cmd);
    const std::string file = rest[1];

    std::string text;
    if (!ReadAll(file, text)) {
        std::fprintf(stderr, "%s: cannot read the chart\n", file.c_str());
        return 1;
    }
    chart::Chart c;
    std::vector<chart::Diagnostic> errors;
    // The result can be ignored because a failed parse leaves at least one entry in errors, and
    // errors decides below.
    chart::Parse(text, c, errors);
    // A chart named 01.txt becomes Level_01. CheckSong also uses this name as the song when the
    // chart has no music line, so renaming a chart file can change the song it is checked against.
    const std::string scene = "Level_" + std::filesystem::path(file).stem().string();
    // The song is compared only for a chart without errors, since tempo and length of a failed
    // parse may not be filled in.
    if (errors.empty() && !songs.empty()) {
        std::string songText;
        if (!ReadAll(songs, songText)) {
            std::fprintf(stderr, "%s: cannot read the song list\n", songs.c_str());
            return 1;
        }
        chart::CheckSong(text, c, scene, songText, songs, errors);
    }
    for (const chart::Diagnostic& d : errors) std::fprintf(stderr, "%s\n", chart::Format(file, d).c_str());
    if (!errors.empty()) return 1;

    if (cmd == "check") {
        const chart::Totals t = chart::Count(c);
        std::printf("%s: %d tiles at %g BPM, %d diamonds, %d crowns, %d checkpoints, %zu objects\n", file.c_str(), c.length,
                    c.bpm, t.diamonds, t.crowns, t.checkpoints, c.objects.size());
        return 0;
    }
    const std::string out = rest[2];
    std::error_code ec;
    // A bare file name has an empty parent path and needs no directory. The result in ec is not
    // looked at here; without the directory, opening the file below fails and is reported there.
    if (auto dir = std::filesystem::path(out).parent_path(); !dir.empty()) std::filesystem::create_directories(dir, ec);
    // The scene is written beside its target and then renamed over it, so a write that fails here
    // leaves an earlier scene as it was. Using the same directory keeps the rename within one file
    // system.
    const std::string tmp = out + ".tmp";
    {
        // The inner block ends the stream's life, which flushes and closes the file before it is
        // renamed.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        // Compact: a level is read at every start of it, and indentation would be most of its bytes.
        f << chart::BuildScene(c, scene).dump() << "\n";
        // Also catches a file that could not be opened, since writing to such a stream does
        // nothing and leaves it failed.
        if (!f) {
            std::fprintf(stderr, "%s: cannot write the scene\n", out.c_str());
            return 1;
        }
    }
    std::filesystem::rename(tmp, out, ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot write the scene: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}
