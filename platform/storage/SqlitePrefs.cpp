/*
 * Keeps typed preferences in a memory map and mirrors its changes into one SQLite table. Getters
 * look only at the map; setters and deletes change it and note the key in m_dirty, or the whole
 * table in m_clearAll. EndFrame, Save and the destructor all go through Commit, which has
 * TryCommit turn those marks into one transaction and clears them only once it has succeeded. When
 * the file cannot be opened or written the marks stay, and later commits retry, reopening the file
 * first if it is closed.
 */
#include "platform/storage/SqlitePrefs.h"

#include <sqlite3.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdint>

#include "engine/core/Log.h"
#include "platform/storage/StorageFiles.h"

namespace {

// The value column has no declared type, so SQLite keeps each value in the storage class it was
// bound with; the loaders compare that class with the type column.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID";
constexpr const char* kLabel = "prefs";
// These numbers are stored in the type column: changing one would make existing rows read as
// another kind or be skipped.
enum : int { typeInt = 1, typeFloat = 2, typeText = 3 };
// Without this pause an unwritable store would be tried again on every frame.
constexpr auto kRetryDelay = std::chrono::seconds(1);

// The insert of one batch of rows.
const std::string& PutSql(int rows) {
    // Built once, one text per batch size. The text for 4 rows has parameters 1 to 12, three for
    // each row.
    static const auto sql = [] {
        std::unordered_map<int, std::string> m;
        for (int n : storage::kBatchRows)
            m[n] = storage::BatchSql("INSERT OR REPLACE INTO prefs(key, type, value) VALUES", "(#, #, #)", "", n, 1);
        return m;
    }();
    // Throws for a size outside kBatchRows; ForEachBatch passes only sizes from that list.
    return sql.at(rows);
}

} // namespace

SqlitePrefs::SqlitePrefs(const std::filesystem::path& dataDir) : m_dataDir(dataDir) {
    std::string why;
    if (!storage::EnsureDirectory(dataDir, &why)) {
        // The path is set even though the folder is unusable, because Reopen gives up on an empty
        // path and could then never recover.
        m_path = dataDir / fileName;
        ReportUnwritable("cannot use data dir " + dataDir.string() + " (" + why + ")", false);
        return;
    }
    m_path = storage::FileInside(dataDir, fileName);
    const auto result = m_db.Open(m_path, kSchema, kLabel, &why);
    if (result == storage::Database::OpenResult::unwritable) {
        // A file that refuses writing may still be readable, so its values are used while changes
        // wait in memory.
        const bool loaded = LoadReadOnly();
        ReportUnwritable("cannot write " + m_path.string() + " (" + why + ")", loaded);
        return;
    }
    LoadAll();
}

// Setting m_failing here keeps Commit from logging the same trouble again, and makes the first
// successful write report that saving works.
void SqlitePrefs::ReportUnwritable(const std::string& what, bool storedValuesRead) {
    m_failing = true;
    m_retryAt = std::chrono::steady_clock::now() + kRetryDelay;
    engine::Log::Error(std::string(kLabel) + ": " + what +
                       "; preferences are kept in memory only for now and saving is retried" +
                       (storedValuesRead ? " (stored values were read)" : ""));
}

// Merges the file with what the session did meanwhile. With a DeleteAll pending the stored rows
// are not read at all, since the next commit removes them.
bool SqlitePrefs::Reopen() {
    std::string why;
    if (!storage::EnsureDirectory(m_dataDir, &why) || m_path.empty()) return false;
    if (m_db.Open(m_path, kSchema, kLabel, &why) == storage::Database::OpenResult::unwritable) return false;
    // Values the file holds that this session never saw (it could not read them) come back;
    // everything held in memory is written, since none of it may be in the file.
    if (!m_clearAll) {
        storage::Statement q(m_db.Handle(), "SELECT key, type, value FROM prefs");
        while (q.Step() == SQLITE_ROW) {
            std::string key = q.ColumnText(0);
            // Memory wins over the file. A key that is in m_dirty but not in m_values was deleted
            // in this session, and reading its row would bring it back.
            if (m_values.count(key) || m_dirty.count(key)) continue;
            const long long type = q.ColumnLong(1);
            if (type == typeInt && q.ColumnType(2) == SQLITE_INTEGER) m_values[key] = static_cast<int>(q.ColumnLong(2));
            else if (type == typeFloat && q.ColumnType(2) != SQLITE_NULL) m_values[key] = static_cast<float>(q.ColumnDouble(2));
            else if (type == typeText && q.ColumnType(2) != SQLITE_NULL) m_values[key] = q.ColumnText(2);
        }
    }
    for (const auto& [key, value] : m_values) m_dirty.insert(key);
    return true;
}

SqlitePrefs::~SqlitePrefs() {
    // Forced, because there is no later frame to wait for the retry time. A pending DeleteAll
    // counts as one change in the message: with three keys set after it, four are reported.
    if (HasPendingChanges() && !Commit(true))
        engine::Log::Error(std::string(kLabel) + ": " + std::to_string(m_dirty.size() + (m_clearAll ? 1 : 0)) +
                           " change(s) could not be written to " + m_path.string() + " before exit and are lost");
}

// A row is accepted only when its type number and its actual storage class agree; others are
// counted and stay in the file untouched.
void SqlitePrefs::LoadAll() {
    storage::Statement q(m_db.Handle(), "SELECT key, type, value FROM prefs");
    int rc;
    int skipped = 0;
    while ((rc = q.Step()) == SQLITE_ROW) {
        std::string key = q.ColumnText(0);
        const long long type = q.ColumnLong(1);
        const int col = q.ColumnType(2);
        if (type == typeInt && col == SQLITE_INTEGER) {
            const long long v = q.ColumnLong(2);
            // SQLite integers have 64 bits. A stored 2147483648 is one above INT32_MAX and is
            // skipped rather than wrapped to a negative number.
            if (v >= INT32_MIN && v <= INT32_MAX) {
                m_values[std::move(key)] = static_cast<int>(v);
                continue;
            }
        } else if (type == typeFloat && (col == SQLITE_FLOAT || col == SQLITE_INTEGER)) {
            m_values[std::move(key)] = static_cast<float>(q.ColumnDouble(2));
            continue;
        } else if (type == typeText && col != SQLITE_NULL) {
            m_values[std::move(key)] = q.ColumnText(2);
            continue;
        }
        ++skipped;
    }
    if (rc != SQLITE_DONE) {
        // Taken before Recreate, which replaces the connection this text comes from.
        const std::string cause = m_db.ErrorText();
        // Rows read before the failure are dropped, so the session starts wholly from defaults and
        // not from a part of the file.
        m_values.clear();
        // CREATE TABLE IF NOT EXISTS leaves an existing prefs table of another shape alone, so
        // such a file shows itself only when the query fails to compile. It is moved aside like a
        // corrupt one.
        if (storage::Database::IsCorruption(rc) || storage::Database::IsForeignSchema(rc)) {
            std::string why;
            if (m_db.Recreate(kLabel, cause, "started from defaults", &why) == storage::Database::OpenResult::unwritable)
                engine::Log::Error(std::string(kLabel) + ": preferences are kept in memory only (" + why + ")");
        } else {
            engine::Log::Error(std::string(kLabel) + ": cannot read " + m_path.string() + " (" + cause +
                               "); starting from defaults");
        }
        return;
    }
    if (skipped > 0)
        engine::Log::Warning(std::string(kLabel) + ": " + m_path.string() + " holds " + std::to_string(skipped) +
                             " value(s) of an unknown kind; they are ignored");
}

bool SqlitePrefs::LoadReadOnly() {
    return storage::Database::ReadOnly(m_path, [this](sqlite3* raw) {
        // The query may run several times, once for each way of opening the file. Collecting into
        // a local map keeps rows of an attempt that broke off out of m_values.
        std::unordered_map<std::string, Value> values;
        storage::Statement q(raw, "SELECT key, type, value FROM prefs");
        // A query that did not compile never enters the loop, so its prepare code is what makes
        // this attempt fail.
        int rc = q.Ok() ? SQLITE_OK : q.PrepareCode();
        while (q.Ok() && (rc = q.Step()) == SQLITE_ROW) {
            const long long type = q.ColumnLong(1);
            if (type == typeInt && q.ColumnType(2) == SQLITE_INTEGER)
                values[q.ColumnText(0)] = static_cast<int>(q.ColumnLong(2));
            else if (type == typeFloat)
                values[q.ColumnText(0)] = static_cast<float>(q.ColumnDouble(2));
            else if (type == typeText)
                values[q.ColumnText(0)] = q.ColumnText(2);
        }
        if (rc != SQLITE_DONE) return false;
        m_values = std::move(values);
        return true;
    });
}

// No conversion between kinds: a key holding the float 1.5 gives defaultValue here, just like a
// missing key. GetFloat and GetString follow the same rule.
int SqlitePrefs::GetInt(const std::string& key, int defaultValue) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return defaultValue;
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : defaultValue;
}

float SqlitePrefs::GetFloat(const std::string& key, float defaultValue) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return defaultValue;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

std::string SqlitePrefs::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return defaultValue;
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : defaultValue;
}

bool SqlitePrefs::HasKey(const std::string& key) const { return m_values.count(key) != 0; }

IPrefs::Kind SqlitePrefs::KindOf(const std::string& key) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return Kind::none;
    // The cases follow the order of the alternatives in Value (int, float, string); reordering
    // that variant would change the answers here.
    switch (it->second.index()) {
    case 0: return Kind::integer;
    case 1: return Kind::floating;
    default: return Kind::text;
    }
}

// Setting an equal value of the same kind marks nothing, so repeating a setter each frame causes
// no transaction. A change of kind, such as int 1 to float 1.0, does count as a change.
void SqlitePrefs::Put(const std::string& key, Value value) {
    auto it = m_values.find(key);
    // Bitwise for floats: -0 must replace 0.
    if (it != m_values.end() && it->second.index() == value.index()) {
        const float* a = std::get_if<float>(&it->second);
        const float* b = std::get_if<float>(&value);
        if (a ? std::bit_cast<std::uint32_t>(*a) == std::bit_cast<std::uint32_t>(*b) : it->second == value) return;
    }
    m_values[key] = std::move(value);
    m_dirty.insert(key);
}

void SqlitePrefs::SetInt(const std::string& key, int value) { Put(key, value); }

void SqlitePrefs::SetFloat(const std::string& key, float value) {
    // SQLite stores NaN as NULL, which would read back as a missing value.
    if (std::isnan(value)) {
        engine::Log::Error(std::string(kLabel) + ": refused to store NaN under \"" + key + "\"");
        return;
    }
    Put(key, value);
}

void SqlitePrefs::SetString(const std::string& key, const std::string& value) { Put(key, value); }

void SqlitePrefs::DeleteKey(const std::string& key) {
    // The key stays in m_dirty without a value in m_values, which is how TryCommit knows to delete
    // its row.
    if (m_values.erase(key) != 0) m_dirty.insert(key);
}

void SqlitePrefs::DeleteAll() {
    m_values.clear();
    // Earlier marks are covered by clearing the table. Keys set after this call are marked anew
    // and inserted after the clearing, in the same transaction.
    m_dirty.clear();
    m_clearAll = true;
}

bool SqlitePrefs::Save() {
    if (!Commit(true) || !m_db.IsOpen()) return false;
    // Runs even when nothing was pending, since commits from earlier frames may so far be only in
    // the log.
    const int rc = m_db.SaveToFile();
    if (rc == SQLITE_OK) return true;
    engine::Log::Error(std::string(kLabel) + ": cannot sync " + m_path.string() + " (" + sqlite3_errstr(rc) +
                       "); the values are written but may not survive a power loss");
    return false;
}

// The result can be dropped: after a failure the marks remain and a later frame tries again.
void SqlitePrefs::EndFrame() { Commit(false); }

// Writes all marked changes or none. It leaves m_dirty and m_clearAll as they are, so Commit can
// call it again after making room or recreating the file.
bool SqlitePrefs::TryCommit(int* code, std::string* message) {
    // IMMEDIATE takes the write lock at once, so a competing writer is met here and not halfway
    // through the changes.
    int rc = m_db.ExecKept("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) {
        *code = rc;
        *message = m_db.ErrorText();
        return false;
    }
    // The message is read before ROLLBACK, because a further statement can replace the
    // connection's last error.
    auto fail = [&](int c) {
        *code = c;
        *message = m_db.ErrorText();
        m_db.ExecKept("ROLLBACK");
        return false;
    };
    if (m_clearAll) {
        // Must come before the inserts, or it would remove the values set since DeleteAll.
        rc = m_db.Exec("DELETE FROM prefs");
        if (rc != SQLITE_OK) return fail(rc);
    }
    storage::Statement& del = m_db.Kept("DELETE FROM prefs WHERE key = ?1");
    if (!del.Ok()) return fail(del.PrepareCode());
    // Pointers into m_values stay valid because nothing changes the map until the transaction
    // ends.
    std::vector<const std::pair<const std::string, Value>*> puts;
    puts.reserve(m_dirty.size());
    for (const std::string& key : m_dirty) {
        auto it = m_values.find(key);
        if (it != m_values.end()) {
            puts.push_back(&*it);
            continue;
        }
        // SQLite refuses to bind to a statement that was stepped and not yet reset.
        del.Reset();
        rc = del.Bind(1, key).Step();
        if (rc != SQLITE_DONE) return fail(rc);
    }
    del.Reset();
    // With 87 values the batches are 64, 16, 4, 1, 1 and 1 rows.
    rc = storage::ForEachBatch(puts.size(), [&](std::size_t first, int rows) {
        storage::Statement& put = m_db.Kept(PutSql(rows));
        if (!put.Ok()) return put.PrepareCode();
        for (int r = 0; r < rows; ++r) {
            const auto& [key, v] = *puts[first + static_cast<std::size_t>(r)];
            // Row 0 uses parameters 1 to 3, and row 2 starts at 3 * 2 + 1 = 7.
            const int at = 3 * r + 1;
            put.BindUncopied(at, key);
            if (const int* i = std::get_if<int>(&v))
                put.Bind(at + 1, static_cast<long long>(typeInt)).Bind(at + 2, static_cast<long long>(*i));
            else if (const float* f = std::get_if<float>(&v))
                put.Bind(at + 1, static_cast<long long>(typeFloat)).Bind(at + 2, static_cast<double>(*f));
            else
                put.Bind(at + 1, static_cast<long long>(typeText)).BindUncopied(at + 2, std::get<std::string>(v));
        }
        const int step = put.Step();
        // Reset comes before the code is looked at, so the statement lets go of the uncopied texts
        // on failure too.
        put.Reset();
        // ForEachBatch stops at any code but 0, so SQLITE_DONE has to be turned into SQLITE_OK.
        return step == SQLITE_DONE ? SQLITE_OK : step;
    });
    if (rc != SQLITE_OK) return fail(rc);
    rc = m_db.ExecKept("COMMIT");
    // A failed COMMIT can leave the transaction open; without the rollback the next BEGIN would
    // fail.
    if (rc != SQLITE_OK) return fail(rc);
    return true;
}

// With force the retry time is ignored, as Save and the destructor need an answer now. True means
// that nothing is left to write.
bool SqlitePrefs::Commit(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!m_db.IsOpen()) {
        // Nothing could be opened (a read-only folder, a full disk): memory keeps every change
        // and opening is tried again now and then, so saving resumes once it can.
        if (m_path.empty() || (!force && now < m_retryAt)) return false;
        if (!Reopen()) {
            m_retryAt = now + kRetryDelay;
            return false;
        }
    }
    if (!HasPendingChanges()) return true;
    if (m_failing && !force && now < m_retryAt) return false;

    int code = SQLITE_OK;
    std::string message;
    bool ok = TryCommit(&code, &message);
    // The low byte of an extended code is its primary code: 778 (SQLITE_IOERR_WRITE) gives 10,
    // SQLITE_IOERR, and so does not count as a full disk.
    if (!ok && (code & 0xff) == SQLITE_FULL && m_db.Checkpoint(true) == SQLITE_OK) {
        // The log only grows until it is checkpointed; giving its space back may be enough.
        ok = TryCommit(&code, &message);
    }
    if (!ok && storage::Database::IsCorruption(code)) {
        // Rewrite everything into a fresh file: memory holds every value.
        std::string why;
        if (m_db.Recreate(kLabel, message, "wrote the values held in memory to a new file", &why) != storage::Database::OpenResult::unwritable) {
            // If the attempt below fails, this flag stays set and the next one again replaces the
            // whole table.
            m_clearAll = true;
            for (const auto& [key, value] : m_values) m_dirty.insert(key);
            ok = TryCommit(&code, &message);
        } else {
            engine::Log::Error(std::string(kLabel) + ": preferences are kept in memory only (" + why + ")");
            // Nothing is open now, so this second call takes the branch at the top that waits or
            // reopens.
            return Commit(force);
        }
    }
    if (ok) {
        if (m_failing) engine::Log::Info(std::string(kLabel) + ": writing " + m_path.string() + " works again");
        m_failing = false;
        m_dirty.clear();
        m_clearAll = false;
        return true;
    }
    // Only the first failure of a series is logged; the retries after it stay quiet.
    if (!m_failing)
        engine::Log::Error(std::string(kLabel) + ": cannot write " + m_path.string() + " (" + message +
                           "); changes are kept and retried");
    m_failing = true;
    m_retryAt = now + kRetryDelay;
    // A full disk or a failed journal file can leave the connection unusable even once space
    // returns: open it afresh on the next try.
    if (storage::Database::IsDiskTrouble(code)) m_db.Close();
    return false;
}
