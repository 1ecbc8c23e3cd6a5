/*
 * Simulates an online achievement service with a timed sign-in, an in-memory map and an SQLite
 * table behind it. The constructor loads the table into the map; afterwards reads come from the
 * map, and Apply updates it before Store writes the row. Reports made during sign-in wait in a
 * queue until Poll finishes the countdown. Completions are not called directly but collected by
 * Later and run by Poll, so without regular Poll calls neither sign-in nor any callback completes.
 */
#include "platform/desktop/DesktopGameService.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/Log.h"
#include "platform/storage/StorageFiles.h"

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS achievements(id TEXT PRIMARY KEY NOT NULL, percent REAL NOT NULL, "
    "unlocked INTEGER NOT NULL) WITHOUT ROWID";
constexpr const char* kLabel = "game service";

std::string PercentText(double p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", p);
    return buf;
}

} // namespace

// A negative, infinite or NaN delay becomes 0, and sign-in then completes on the next Poll. If the
// folder or file cannot be used, the constructor returns early and the map simply starts empty.
DesktopGameService::DesktopGameService(const std::filesystem::path& dataDir, float signInDelay, Printer print)
    : m_print(std::move(print)), m_signInDelay(std::isfinite(signInDelay) && signInDelay > 0 ? signInDelay : 0) {
    // A string_view need not end in a zero byte, so the length is passed along with the pointer.
    if (!m_print) m_print = [](std::string_view line) { std::printf("%.*s\n", static_cast<int>(line.size()), line.data()); };
    std::string why;
    if (!storage::EnsureDirectory(dataDir, &why)) {
        m_path = dataDir / fileName;
        engine::Log::Error(std::string(kLabel) + ": cannot use data dir " + dataDir.string() + " (" + why +
                           "); achievements are kept in memory only");
        return;
    }
    m_path = storage::FileInside(dataDir, fileName);
    if (m_db.Open(m_path, kSchema, kLabel, &why) == storage::Database::OpenResult::unwritable) {
        engine::Log::Error(std::string(kLabel) + ": cannot write " + m_path.string() + " (" + why +
                           "); achievements are kept in memory only");
        return;
    }
    LoadAll();
}

// Fills the map from the table. Rows of the wrong shape are skipped and counted, while a failed
// read discards everything, so the map never holds half a table.
void DesktopGameService::LoadAll() {
    storage::Statement q(m_db.Handle(), "SELECT id, percent, unlocked FROM achievements");
    // rc carries a prepare failure past the loop, so it reaches the same error handling as a
    // failed step.
    int rc = q.Ok() ? SQLITE_OK : q.PrepareCode();
    int skipped = 0;
    while (q.Ok() && (rc = q.Step()) == SQLITE_ROW) {
        const int idType = q.ColumnType(0), pType = q.ColumnType(1);
        const double p = q.ColumnDouble(1);
        // SQLite does not enforce declared column types, so a REAL column can still hold text or a
        // blob.
        if (idType != SQLITE_TEXT || (pType != SQLITE_FLOAT && pType != SQLITE_INTEGER) || !std::isfinite(p)) {
            ++skipped;
            continue;
        }
        GameServiceAchievement a;
        a.id = q.ColumnText(0);
        a.percent = std::clamp(p, 0.0, 100.0);
        // A stored 100 percent counts as unlocked even when the flag column says 0, the same rule
        // Apply follows.
        a.unlocked = q.ColumnLong(2) != 0 || a.percent >= 100.0;
        if (!a.id.empty()) m_achievements[a.id] = a;
    }
    if (rc == SQLITE_DONE) {
        if (skipped > 0)
            engine::Log::Warning(std::string(kLabel) + ": " + m_path.string() + " holds " + std::to_string(skipped) +
                                 " achievement row(s) of an unknown shape; they are ignored");
        return;
    }
    // Read before Recreate works on the same database object, so the log names the original cause.
    const std::string cause = m_db.ErrorText();
    m_achievements.clear();
    if (storage::Database::IsCorruption(rc) || storage::Database::IsForeignSchema(rc)) {
        std::string why;
        if (m_db.Recreate(kLabel, cause, "achievements start empty", &why) == storage::Database::OpenResult::unwritable)
            engine::Log::Error(std::string(kLabel) + ": achievements are kept in memory only (" + why + ")");
    } else {
        engine::Log::Error(std::string(kLabel) + ": cannot read " + m_path.string() + " (" + cause +
                           "); achievements start empty");
    }
}

// Writes one achievement and tells whether it is stored. A corrupt file or foreign schema on the
// first attempt leads to a new file and one retry; another error ends at once with false, and the
// map keeps the value either way.
bool DesktopGameService::Store(const GameServiceAchievement& a) {
    // In memory-only mode there is nothing to write, and the report counts as a success.
    if (!m_db.IsOpen()) return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // max keeps stored progress from falling: with 40 in the row, a write of 25 leaves 40.
        storage::Statement s(m_db.Handle(),
                             "INSERT INTO achievements(id, percent, unlocked) VALUES(?1, ?2, ?3) "
                             "ON CONFLICT(id) DO UPDATE SET percent = max(percent, excluded.percent), "
                             "unlocked = max(unlocked, excluded.unlocked)");
        int rc = s.Ok() ? SQLITE_OK : s.PrepareCode();
        if (s.Ok()) {
            s.Bind(1, a.id).Bind(2, a.percent).Bind(3, static_cast<long long>(a.unlocked ? 1 : 0));
            rc = s.Run();
            if (rc == SQLITE_DONE) return true;
        }
        const std::string cause = m_db.ErrorText();
        if (attempt == 0 && (storage::Database::IsCorruption(rc) || storage::Database::IsForeignSchema(rc))) {
            std::string why;
            if (m_db.Recreate(kLabel, cause, "the achievements of this session are written anew", &why) ==
                storage::Database::OpenResult::unwritable) {
                engine::Log::Error(std::string(kLabel) + ": achievements are kept in memory only (" + why + ")");
                return false;
            }
            // The new file is empty: write back everything known before retrying this one.
            for (const auto& [id, known] : m_achievements) {
                // The retry writes this one itself, and its result decides the return value.
                if (id == a.id) continue;
                storage::Statement w(m_db.Handle(), "INSERT OR REPLACE INTO achievements(id, percent, unlocked) VALUES(?1, ?2, ?3)");
                if (w.Ok()) w.Bind(1, known.id).Bind(2, known.percent).Bind(3, static_cast<long long>(known.unlocked)).Run();
            }
            continue;
        }
        engine::Log::Error(std::string(kLabel) + ": cannot store achievement \"" + a.id + "\" in " + m_path.string() +
                           " (" + cause + "); it is kept for this session");
        return false;
    }
    return false;
}

// When already signed in, the answer still goes through Later, so done does not run inside this
// call. Calls during a sign-in join the waiters without restarting the countdown.
void DesktopGameService::Authenticate(Completion done) {
    if (m_signedIn) {
        Later(std::move(done), true);
        return;
    }
    if (done) m_signInWaiters.push_back(std::move(done));
    if (m_signingIn) return;
    m_signingIn = true;
    m_signInLeft = m_signInDelay;
}

// Ending a sign-in in progress answers its waiters and queued reports with false on the next Poll.
// The achievements stay in the map and show again after the next sign-in.
void DesktopGameService::SignOut() {
    if (m_signingIn) {
        for (Completion& w : m_signInWaiters) Later(std::move(w), false);
        for (PendingReport& r : m_queued) Later(std::move(r.done), false);
    }
    m_signInWaiters.clear();
    m_queued.clear();
    m_signingIn = false;
    m_signedIn = false;
}

// Applies, queues or rejects a report depending on the sign-in state. NaN is refused because
// clamping cannot repair it; infinity passes and becomes 100.
void DesktopGameService::ReportProgress(const std::string& id, double percent, Completion done) {
    if (id.empty() || std::isnan(percent)) {
        engine::Log::Warning(std::string(kLabel) + ": refused a report " +
                             (id.empty() ? std::string("without an achievement id") : "for \"" + id + "\" without a number"));
        Later(std::move(done), false);
        return;
    }
    percent = std::clamp(percent, 0.0, 100.0);
    if (m_signedIn) {
        Apply(id, percent, std::move(done));
    } else if (m_signingIn) {
        m_queued.push_back({id, percent, std::move(done)});
    } else {
        Later(std::move(done), false);
    }
}

// Merges a report into the map, creating the entry on first use. Progress only rises: after 60, a
// report of 45 leaves 60, and unlocked never goes back to false.
void DesktopGameService::Apply(const std::string& id, double percent, Completion done) {
    GameServiceAchievement& a = m_achievements[id];
    a.id = id;
    a.percent = std::max(a.percent, percent);
    a.unlocked = a.unlocked || a.percent >= 100.0;
    Later(std::move(done), Store(a));
}

// Empty completions are dropped here, which lets Poll call each collected one without a test.
void DesktopGameService::Later(Completion done, bool ok) {
    if (done) m_callbacks.emplace_back(std::move(done), ok);
}

// Finishes a due sign-in first and runs callbacks second, so waiters hear of it in the same Poll.
// Waiters are added before the queued reports, so sign-in answers come ahead of report answers.
void DesktopGameService::Poll(float unscaledDeltaTime) {
    if (m_signingIn) {
        // A NaN would stick in the countdown and keep the sign-in from ever finishing, so only
        // positive finite times count.
        if (std::isfinite(unscaledDeltaTime) && unscaledDeltaTime > 0) m_signInLeft -= unscaledDeltaTime;
        // Frame times in single precision do not add up exactly: 60 frames of 1/60 s are one second.
        if (m_signInLeft <= 1e-5) {
            m_signingIn = false;
            m_signedIn = true;
            std::vector<PendingReport> queued;
            queued.swap(m_queued);
            for (Completion& w : m_signInWaiters) Later(std::move(w), true);
            m_signInWaiters.clear();
            for (PendingReport& r : queued) Apply(r.id, r.percent, std::move(r.done));
        }
    }
    // Callbacks may start new work; that work's callbacks run on the next Poll.
    std::vector<std::pair<Completion, bool>> ready;
    ready.swap(m_callbacks);
    for (auto& [done, ok] : ready) done(ok);
}

// Sorted by id, as the map is. While signed out the list is empty even though the map still holds
// the records.
std::vector<GameServiceAchievement> DesktopGameService::Achievements() const {
    std::vector<GameServiceAchievement> out;
    if (!m_signedIn) return out;
    for (const auto& [id, a] : m_achievements) out.push_back(a);
    return out;
}

void DesktopGameService::ShowAchievementsUI() {
    if (!m_signedIn) {
        engine::Log::Warning(std::string(kLabel) + ": the achievements view needs a signed-in player");
        return;
    }
    const std::vector<GameServiceAchievement> list = Achievements();
    if (m_view) {
        m_view(list);
        return;
    }
    m_print("achievements of " + std::string(localUserName) + ": " + std::to_string(list.size()));
    for (const GameServiceAchievement& a : list)
        m_print("  " + a.id + " " + PercentText(a.percent) + "%" + (a.unlocked ? " unlocked" : ""));
}
