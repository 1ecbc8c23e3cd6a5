/*
 * Keeps finished runs as numbered files in one folder and prunes that folder after each new one.
 * Keep lists the folder, takes the next free number, writes the file, then passes the listing plus
 * the new entry to ToDrop and deletes what comes back. ToDrop works from the entries alone and
 * touches no disk. Age comes from the number in the file name, not from file times, so List and
 * Keep must agree on the name format.
 */
#include "game/replay/ReplayArchive.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// "run-000012-level03.replay" into its number and level.
bool ParseName(const std::string& name, std::int64_t& number, int& level) {
    constexpr std::string_view prefix = "run-", middle = "-level", suffix = ".replay";
    std::string_view s = name;
    if (!s.starts_with(prefix) || !s.ends_with(suffix)) return false;
    s = s.substr(prefix.size(), s.size() - prefix.size() - suffix.size());
    const std::size_t m = s.find(middle);
    if (m == std::string_view::npos || m == 0) return false;
    const std::string_view num = s.substr(0, m), lev = s.substr(m + middle.size());
    auto a = std::from_chars(num.data(), num.data() + num.size(), number);
    auto b = std::from_chars(lev.data(), lev.data() + lev.size(), level);
    // Both numbers must use up their whole part: in "run-12x-level03.replay" the first parse stops
    // at the x and the name is refused. An empty or overflowing number fails through ec. The
    // outputs may already be changed when this returns false.
    return a.ec == std::errc() && a.ptr == num.data() + num.size() && b.ec == std::errc() &&
           b.ptr == lev.data() + lev.size() && number >= 0 && level >= 1;
}

} // namespace

std::vector<std::string> ReplayArchive::ToDrop(const std::vector<Entry>& entries, std::size_t keepOthers) {
    std::vector<const Entry*> byAge;
    for (const Entry& e : entries) byAge.push_back(&e);
    std::stable_sort(byAge.begin(), byAge.end(), [](const Entry* a, const Entry* b) { return a->number < b->number; });
    // Each level's best, the oldest of equals: a later run must do better to take its place.
    std::map<int, const Entry*> best;
    for (const Entry* e : byAge) {
        if (!e->readable || e->practice) continue;
        auto [it, fresh] = best.emplace(e->level, e);
        if (!fresh && e->result.BetterThan(it->second->result)) it->second = e;
    }
    std::vector<const Entry*> others;
    for (const Entry* e : byAge) {
        const auto it = best.find(e->level);
        if (it == best.end() || it->second != e) others.push_back(e);
    }
    std::vector<std::string> drop;
    // The comparison keeps the unsigned subtraction from wrapping. With 53 others and 50 to keep,
    // the surplus is 3 and others[0] to others[2], the oldest, go; with 10 others it is 0.
    const std::size_t surplus = others.size() > keepOthers ? others.size() - keepOthers : 0;
    for (std::size_t i = 0; i < surplus; ++i) drop.push_back(others[i]->file);
    return drop;
}

std::vector<ReplayArchive::Entry> ReplayArchive::List(const std::string& dataDir) {
    std::vector<Entry> entries;
    std::error_code ec;
    const fs::path folder = fs::path(dataDir) / kFolder;
    // A folder that does not exist sets ec, so the loop is never entered and the list is empty.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        Entry e;
        e.file = it->path().filename().string();
        if (!ParseName(e.file, e.number, e.level)) continue;
        Replay r;
        std::string why;
        // A file whose header names another level than its file name counts as unreadable. It can
        // then be no level's best, but it still ages out among the others.
        e.readable = Replay::Load(it->path().string(), r, why) && r.level == e.level;
        if (e.readable) e.result = r.result;
        e.practice = e.readable && (r.tempo < 1 || r.practiceFrom > 0);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string ReplayArchive::Keep(const std::string& dataDir, const Replay& replay, std::string& error) {
    const fs::path folder = fs::path(dataDir) / kFolder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot create the replays folder '" + folder.string() + "': " + ec.message();
        return {};
    }
    std::vector<Entry> entries = List(dataDir);
    std::int64_t number = 1;
    // Unreadable files count here too, so their numbers are not taken again: files 3 and 7 give 8.
    for (const Entry& e : entries) number = std::max(number, e.number + 1);
    char name[64];
    std::snprintf(name, sizeof name, "run-%06lld-level%02d.replay", static_cast<long long>(number), replay.level);
    const fs::path path = folder / name;
    // Written beside and renamed, so that a run cut short never leaves half a replay.
    const fs::path part = folder / (std::string(name) + ".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << replay.Format();
        // Closing flushes, so a write that fails late, as on a full disk, shows in the stream
        // state before the rename. A leftover ".part" file does not pass ParseName and stays out
        // of the listing.
        out.close();
        if (!out) {
            fs::remove(part, ec);
            error = "cannot write the replay '" + path.string() + "'";
            return {};
        }
    }
    fs::rename(part, path, ec);
    if (ec) {
        fs::remove(part, ec);
        error = "cannot write the replay '" + path.string() + "': " + ec.message();
        return {};
    }
    Entry fresh;
    fresh.file = name;
    fresh.number = number;
    fresh.level = replay.level;
    fresh.readable = true;
    fresh.result = replay.result;
    // The listing was made before the file was written, so the new run is added by hand. Having
    // the highest number, it is either its level's best or the newest of the others, and so
    // survives the pruning.
    entries.push_back(fresh);
    for (const std::string& f : ToDrop(entries)) fs::remove(folder / f, ec);
    return path.string();
}
