#include "platform/storage/SqliteCloudStore.h"

#include <sqlite3.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <unistd.h>
#include <unordered_set>

#include "engine/core/Log.h"
#include "platform/storage/StorageFiles.h"

namespace {

constexpr const char* kLabel = "cloud";
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value,"
    " version INTEGER NOT NULL, device TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS kv_version ON kv(version);"
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
    "INSERT OR IGNORE INTO meta(name, value) VALUES('counter', 0);"
    "INSERT OR IGNORE INTO meta(name, value) VALUES('id', lower(hex(randomblob(16))));";
// Removed keys stay as rows of type 0 so that other devices learn of the removal.
enum : int { typeRemoved = 0, typeDouble = 1, typeLong = 2, typeBool = 3, typeText = 4 };
constexpr auto kRetryDelay = std::chrono::seconds(1);
// TryCommit's code when the writes would pass a limit because of other devices' writes.
constexpr int kOverLimit = -1;
// Keys and values in bytes, counted as CloudLimits counts them.
constexpr const char* kTotalsSql =
    "SELECT COUNT(*), TOTAL(LENGTH(CAST(key AS BLOB)) + CASE type WHEN 4 THEN LENGTH(CAST(value AS BLOB))"
    " WHEN 3 THEN 1 ELSE 8 END) FROM kv WHERE type <> 0";

// What the file holds under each key of a batch of writes, one row per key in their order (?n is
// the key of row n-1): no type when the file has no row, else the row and its bytes as counted
// by kTotalsSql.
const std::string& StoredSql(int rows) {
    static const auto sql = [] {
        std::unordered_map<int, std::string> m;
        for (int n : storage::kBatchRows) {
            std::string values;
            for (int i = 0; i < n; ++i) values += (i ? ", (" : "(") + std::to_string(i) + ", ?" + std::to_string(i + 1) + ")";
            m[n] = "WITH w(i, key) AS (VALUES " + values +
                   ") SELECT w.i, kv.type, kv.value, kv.version, kv.device, CASE kv.type WHEN 4 THEN"
                   " LENGTH(CAST(kv.value AS BLOB)) WHEN 3 THEN 1 ELSE 8 END FROM w LEFT JOIN kv ON kv.key = w.key"
                   " ORDER BY w.i";
        }
        return m;
    }();
    return sql.at(rows);
}

// The insert of one batch of rows: ?1 the version, ?2 the device, then key, type and value per row.
const std::string& PutSql(int rows) {
    static const auto sql = [] {
        std::unordered_map<int, std::string> m;
        for (int n : storage::kBatchRows)
            m[n] = storage::BatchSql("INSERT OR REPLACE INTO kv(key, type, value, version, device) VALUES",
                                     "(#, #, #, ?1, ?2)", "", n, 3);
        return m;
    }();
    return sql.at(rows);
}

// One stored row's value as both read paths see it: a value, a removal (type 0), or nothing
// usable (an unknown type, or a value that does not match its type code).
enum class RowKind { value, removed, invalid };
RowKind DecodeRow(const storage::Statement& q, int typeCol, int valueCol, CloudValue* out) {
    const long long type = q.ColumnLong(typeCol);
    const int col = q.ColumnType(valueCol);
    switch (type) {
    case typeRemoved: return RowKind::removed;
    case typeDouble:
        if (col != SQLITE_FLOAT && col != SQLITE_INTEGER) return RowKind::invalid;
        *out = q.ColumnDouble(valueCol);
        return RowKind::value;
    case typeLong:
        if (col != SQLITE_INTEGER) return RowKind::invalid;
        *out = q.ColumnLong(valueCol);
        return RowKind::value;
    case typeBool:
        if (col != SQLITE_INTEGER) return RowKind::invalid;
        *out = q.ColumnLong(valueCol) != 0;
        return RowKind::value;
    case typeText:
        if (col != SQLITE_TEXT) return RowKind::invalid;
        *out = q.ColumnText(valueCol);
        return RowKind::value;
    default: return RowKind::invalid;
    }
}

} // namespace

SqliteCloudStore::SqliteCloudStore(const std::filesystem::path& dataDir, const std::filesystem::path& cloudDir)
    : m_dataDir(dataDir), m_record(kLabel, dataDir) {
    m_cloudDirStable = storage::StablePath(cloudDir);
    m_writer = "?/" + storage::RandomHex(8);
    std::string why;
    if (!storage::EnsureDirectory(cloudDir, &why)) {
        m_path = cloudDir / fileName;
        engine::Log::Error(std::string(kLabel) + ": cannot use cloud dir " + cloudDir.string() + " (" + why +
                           "); cloud values are kept in memory only for now and writing is retried");
        return;
    }
    m_path = storage::FileInside(cloudDir, fileName);
    if (m_db.Open(m_path, kSchema, kLabel, &why) == storage::Database::OpenResult::unwritable) {
        const bool read = LoadReadOnly();
        engine::Log::Error(std::string(kLabel) + ": cannot write " + m_path.string() + " (" + why + "); " +
                           (read ? "its values are read, " : "") +
                           "cloud values are kept in memory only for now and writing is retried");
        return;
    }
    // Read before the values: a change committed while they load is then fetched again, not lost.
    long long counter = 0;
    {
        storage::Statement q(m_db.Handle(), "SELECT value FROM meta WHERE name = 'counter'");
        if (q.Step() == SQLITE_ROW) counter = q.ColumnLong(0);
    }
    std::vector<std::string> liveKeys;
    if (!LoadAll(&liveKeys)) return;
    StartDevice(liveKeys, counter);
}

SqliteCloudStore::~SqliteCloudStore() {
    if (m_db.IsOpen() && !Commit(true))
        engine::Log::Error(std::string(kLabel) + ": " + std::to_string(m_pending.size()) +
                           " change(s) could not be written to " + m_path.string() + " before exit and are lost");
}

std::string SqliteCloudStore::ReadCloudId() {
    storage::Statement q(m_db.Handle(), "SELECT value FROM meta WHERE name = 'id'");
    return q.Step() == SQLITE_ROW ? q.ColumnText(0) : std::string();
}

void SqliteCloudStore::NoteVersion(const std::string& key, long long version) {
    long long& v = m_keyVersion[key];
    v = std::max(v, version);
}

bool SqliteCloudStore::LoadAll(std::vector<std::string>* liveKeys) {
    m_replica.Clear();
    // A write still waiting was made before this read: it has not read what the file holds.
    m_keyVersion.clear();
    storage::Statement q(m_db.Handle(), "SELECT key, type, value, version FROM kv WHERE type <> 0");
    int rc = q.Ok() ? SQLITE_OK : q.PrepareCode();
    int skipped = 0;
    while (q.Ok() && (rc = q.Step()) == SQLITE_ROW) {
        const std::string key = q.ColumnText(0);
        Value v;
        if (DecodeRow(q, 1, 2, &v) != RowKind::value) {
            ++skipped;
            continue;
        }
        m_replica.Apply(key, std::move(v));
        if (!m_pending.count(key)) NoteVersion(key, q.ColumnLong(3));
        liveKeys->push_back(key);
    }
    if (rc != SQLITE_DONE) {
        const std::string cause = m_db.ErrorText();
        m_replica.Clear();
        liveKeys->clear();
        if (storage::Database::IsCorruption(rc) || storage::Database::IsForeignSchema(rc)) {
            Recover(cause);
            return m_db.IsOpen();
        }
        engine::Log::Error(std::string(kLabel) + ": cannot read " + m_path.string() + " (" + cause +
                           "); cloud values are kept in memory only for now and writing is retried");
        m_db.Close();
        return false;
    }
    if (skipped > 0)
        engine::Log::Warning(std::string(kLabel) + ": " + m_path.string() + " holds " + std::to_string(skipped) +
                             " value(s) of an unknown kind; they are ignored");
    m_cloudId = ReadCloudId();
    return true;
}

bool SqliteCloudStore::LoadReadOnly() {
    // Shown until the file can be opened for writing; Reopen then reads it again.
    return storage::Database::ReadOnly(m_path, [this](sqlite3* raw) {
        std::vector<std::pair<std::string, Value>> values;
        storage::Statement q(raw, "SELECT key, type, value FROM kv WHERE type <> 0");
        int rc = q.Ok() ? SQLITE_OK : q.PrepareCode();
        while (q.Ok() && (rc = q.Step()) == SQLITE_ROW) {
            Value v;
            if (DecodeRow(q, 1, 2, &v) == RowKind::value) values.emplace_back(q.ColumnText(0), std::move(v));
        }
        if (rc != SQLITE_DONE) return false;
        m_replica.Clear();
        for (auto& [key, value] : values) m_replica.Apply(key, std::move(value));
        return true;
    });
}

void SqliteCloudStore::StartDevice(const std::vector<std::string>& liveKeys, long long counter) {
    const std::optional<storage::DeviceRecord> record = m_record.Read();
    const bool known = record.has_value();
    m_deviceId = known ? record->deviceId : storage::RandomHex(8);
    m_writer = m_deviceId + "/" + storage::RandomHex(8);

    if (!known) {
        if (!liveKeys.empty()) m_replica.Queue(CloudChangeReason::initialSync, liveKeys);
    } else if (record->cloud != m_cloudDirStable) {
        m_replica.Queue(CloudChangeReason::accountChange, liveKeys);
    } else {
        // A cloud file made anew since this device last read it: every change is news.
        m_lastSeen = record->cloudId == m_cloudId ? record->lastSeen : 0;
        CatchUp(true);
    }
    m_lastSeen = std::max(m_lastSeen, counter);
    CheckForChanges(true);
    SaveDeviceRecord();
}

void SqliteCloudStore::SaveDeviceRecord() {
    if (!m_deviceId.empty()) m_record.Save({m_deviceId, m_cloudDirStable, m_cloudId, m_lastSeen});
}

bool SqliteCloudStore::Initialize() { return m_db.IsOpen(); }

void SqliteCloudStore::Poll() {
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastCheck >= m_pollInterval) {
        m_lastCheck = now;
        CheckForChanges(false);
    }
    m_replica.Deliver(changed);
}

void SqliteCloudStore::CheckForChanges(bool force) {
    if (!m_db.IsOpen()) return;
    long long version = -1;
    {
        storage::Statement q(m_db.Handle(), "PRAGMA data_version");
        if (q.Step() == SQLITE_ROW) version = q.ColumnLong(0);
    }
    if (version == m_dataVersion && !force) return;
    m_dataVersion = version;
    CatchUp(false);
}

bool SqliteCloudStore::CatchUp(bool startup) {
    if (!startup) {
        // A counter below what this device has seen, or a new cloud id: the file was numbered
        // anew or made anew, so every row is news again.
        long long counter = 0;
        {
            storage::Statement c(m_db.Handle(), "SELECT value FROM meta WHERE name = 'counter'");
            if (c.Step() == SQLITE_ROW) counter = c.ColumnLong(0);
        }
        const std::string id = ReadCloudId();
        if (counter < m_lastSeen || (!id.empty() && id != m_cloudId)) {
            m_cloudId = id;
            m_lastSeen = 0;
            m_keyVersion.clear();
        }
    }
    storage::Statement q(m_db.Handle(),
                         "SELECT key, type, value, version, device FROM kv WHERE version > ?1 ORDER BY version");
    q.Bind(1, m_lastSeen);
    const std::string ownDevice = m_deviceId + "/";
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    long long newest = m_lastSeen;
    int skipped = 0;
    int rc = q.Ok() ? SQLITE_OK : q.PrepareCode();
    while (q.Ok() && (rc = q.Step()) == SQLITE_ROW) {
        const std::string key = q.ColumnText(0);
        const std::string writer = q.ColumnText(4);
        const long long version = q.ColumnLong(3);
        newest = std::max(newest, version);
        if (writer == m_writer) {
            NoteVersion(key, version);
            continue;
        }
        if (m_pending.count(key)) continue;  // the commit weighs this device's write against it
        // Taken already, when a commit kept it over this device's write.
        if (const auto it = m_keyVersion.find(key); !startup && it != m_keyVersion.end() && version <= it->second)
            continue;
        Value v;
        const RowKind kind = DecodeRow(q, 1, 2, &v);
        if (kind == RowKind::invalid) {
            ++skipped;
            continue;
        }
        m_replica.Apply(key, kind == RowKind::value ? std::optional<Value>(std::move(v)) : std::nullopt);
        NoteVersion(key, version);
        // At start-up this device's own earlier writes are no news to it.
        if (startup && writer.rfind(ownDevice, 0) == 0) continue;
        if (seen.insert(key).second) keys.push_back(key);
    }
    if (rc != SQLITE_DONE) {
        const std::string cause = m_db.ErrorText();
        if (storage::Database::IsCorruption(rc)) Recover(cause);
        else engine::Log::Warning(std::string(kLabel) + ": cannot read changes from " + m_path.string() + " (" + cause + ")");
        return false;
    }
    if (skipped > 0)
        engine::Log::Warning(std::string(kLabel) + ": " + m_path.string() + " holds " + std::to_string(skipped) +
                             " changed value(s) of an unknown kind; they are ignored");
    if (!keys.empty()) m_replica.Queue(CloudChangeReason::serverChange, std::move(keys));
    if (newest != m_lastSeen) {
        m_lastSeen = newest;
        if (!startup) SaveDeviceRecord();
    }
    return true;
}

void SqliteCloudStore::EndFrame() { Commit(false); }

bool SqliteCloudStore::Synchronize() {
    const bool ok = Commit(true);
    CheckForChanges(false);
    return ok && m_db.IsOpen();
}

bool SqliteCloudStore::TryCommit(int* code, std::string* message) {
    auto fail = [&](int c) {
        *code = c;
        *message = m_db.ErrorText();
        if (c != SQLITE_OK) m_db.ExecKept("ROLLBACK");
        return false;
    };
    int rc = m_db.ExecKept("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) {
        *code = rc;
        *message = m_db.ErrorText();
        return false;
    }
    long long version = 0;
    bool renumbered = false;
    {
        storage::Statement& q = m_db.Kept("SELECT value FROM meta WHERE name = 'counter'");
        rc = q.Step();
        version = rc == SQLITE_ROW ? q.ColumnLong(0) : 0;
        q.Reset();
        if (rc != SQLITE_ROW) return fail(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
    }
    if (version < 0 || version >= std::numeric_limits<long long>::max()) {
        // The counter cannot go on (or was damaged): number every row anew under a new cloud id,
        // so that every device, this one included, reads the whole store again instead of
        // skipping versions it believes it has seen.
        rc = m_db.Exec("UPDATE kv SET version = 1; UPDATE meta SET value = lower(hex(randomblob(16))) WHERE name = 'id'");
        if (rc != SQLITE_OK) return fail(rc);
        engine::Log::Warning(std::string(kLabel) + ": the change counter of " + m_path.string() +
                             " ran out; every value was numbered anew");
        version = 1;
        renumbered = true;
    }
    // Another device's better value that this device had not read stays instead of its write.
    std::vector<Held> kept;
    // How much the writes grow the file's totals, counted as kTotalsSql counts them: only writes
    // that grow them need the totals of the whole file.
    long long keysGrowth = 0;
    double bytesGrowth = 0;
    // The pending writes in one order for both batched statements; writes[i] is written unless kept.
    std::vector<const std::pair<const std::string, std::optional<Value>>*> writes;
    writes.reserve(m_pending.size());
    for (const auto& entry : m_pending) writes.push_back(&entry);
    std::vector<char> keep(writes.size(), 0);
    rc = storage::ForEachBatch(writes.size(), [&](std::size_t first, int rows) {
        storage::Statement& row = m_db.Kept(StoredSql(rows));
        if (!row.Ok()) return row.PrepareCode();
        for (int r = 0; r < rows; ++r) row.BindUncopied(r + 1, writes[first + static_cast<std::size_t>(r)]->first);
        int step;
        // One row per write, in their order; no type: the file has no row for the key.
        for (std::size_t i = first; (step = row.Step()) == SQLITE_ROW; ++i) {
            if (i >= first + static_cast<std::size_t>(rows) || row.ColumnLong(0) != static_cast<long long>(i - first)) {
                step = SQLITE_INTERNAL;
                break;
            }
            const auto& [key, mine] = *writes[i];
            bool counted = false;
            double countedBytes = 0;
            if (row.ColumnType(1) != SQLITE_NULL) {
                // A text row without a text counts as a key of no bytes, as in kTotalsSql.
                counted = row.ColumnLong(1) != typeRemoved;
                if (counted && row.ColumnType(5) != SQLITE_NULL)
                    countedBytes = static_cast<double>(key.size()) + row.ColumnDouble(5);
                std::optional<Value> held;
                Value v;
                if (DecodeRow(row, 1, 2, &v) == RowKind::value) held = std::move(v);
                const long long at = row.ColumnLong(3);
                const auto seen = m_keyVersion.find(key);
                // Renumbered versions say nothing of what was read.
                const bool unread = renumbered || seen == m_keyVersion.end() || at > seen->second;
                if (held && held != mine && unread && row.ColumnText(4) != m_writer &&
                    &cloudvalue::Merged(mine, held) == &held) {
                    kept.push_back({key, std::move(held), at});
                    keep[i] = 1;
                    continue;
                }
            }
            keysGrowth += (mine ? 1 : 0) - (counted ? 1 : 0);
            bytesGrowth += (mine ? static_cast<double>(key.size() + cloudvalue::Bytes(*mine)) : 0) - countedBytes;
        }
        row.Reset();
        return step == SQLITE_DONE ? SQLITE_OK : step;
    });
    if (rc != SQLITE_OK) return fail(rc);
    if (kept.size() == m_pending.size()) {
        // Nothing to write: the file stays as it is.
        rc = m_db.ExecKept("ROLLBACK");
        if (rc != SQLITE_OK) return fail(rc);
        Keep(kept);
        return true;
    }
    ++version;
    {
        storage::Statement& u = m_db.Kept("UPDATE meta SET value = ?1 WHERE name = 'counter'");
        rc = u.Bind(1, version).Step();
        u.Reset();
        if (rc != SQLITE_DONE) return fail(rc);
    }
    // Other devices write too: the limits hold for the shared file, not only for this cache.
    auto totals = [&](long long* keys, double* bytes) {
        storage::Statement& t = m_db.Kept(kTotalsSql);
        const int r = t.Step();
        *keys = t.ColumnLong(0);
        *bytes = t.ColumnDouble(1);
        t.Reset();
        return r;
    };
    long long keysBefore = 0;
    double bytesBefore = 0;
    const bool grows = keysGrowth > 0 || bytesGrowth > 0;
    if (grows) {
        rc = totals(&keysBefore, &bytesBefore);
        if (rc != SQLITE_ROW) return fail(rc);
    }
    std::vector<std::size_t> written;
    written.reserve(writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i)
        if (!keep[i]) written.push_back(i);
    rc = storage::ForEachBatch(written.size(), [&](std::size_t first, int rows) {
        storage::Statement& put = m_db.Kept(PutSql(rows));
        if (!put.Ok()) return put.PrepareCode();
        put.Bind(1, version).BindUncopied(2, m_writer);
        for (int r = 0; r < rows; ++r) {
            const auto& [key, value] = *writes[written[first + static_cast<std::size_t>(r)]];
            const int at = 3 * r + 3;
            put.BindUncopied(at, key);
            if (!value) {
                put.Bind(at + 1, static_cast<long long>(typeRemoved)).BindNull(at + 2);
            } else if (const double* d = std::get_if<double>(&*value)) {
                put.Bind(at + 1, static_cast<long long>(typeDouble)).Bind(at + 2, *d);
            } else if (const long long* l = std::get_if<long long>(&*value)) {
                put.Bind(at + 1, static_cast<long long>(typeLong)).Bind(at + 2, *l);
            } else if (const bool* b = std::get_if<bool>(&*value)) {
                put.Bind(at + 1, static_cast<long long>(typeBool)).Bind(at + 2, static_cast<long long>(*b ? 1 : 0));
            } else {
                put.Bind(at + 1, static_cast<long long>(typeText)).BindUncopied(at + 2, std::get<std::string>(*value));
            }
        }
        const int step = put.Step();
        put.Reset();
        return step == SQLITE_DONE ? SQLITE_OK : step;
    });
    if (rc != SQLITE_OK) return fail(rc);
    const long long keysAfter = keysBefore + keysGrowth;
    const double bytesAfter = bytesBefore + bytesGrowth;
    const bool overKeys =
        keysGrowth > 0 && keysAfter > static_cast<long long>(CloudLimits::maxKeys) && keysAfter > keysBefore;
    const bool overBytes =
        bytesGrowth > 0 && bytesAfter > static_cast<double>(CloudLimits::maxTotalBytes) && bytesAfter > bytesBefore;
    if (overKeys || overBytes) {
        m_db.ExecKept("ROLLBACK");
        *code = kOverLimit;
        *message = overKeys ? "other devices' keys leave no room" : "other devices' values leave no room";
        return false;
    }
    rc = m_db.ExecKept("COMMIT");
    if (rc != SQLITE_OK) return fail(rc);
    if (renumbered) {
        m_cloudId = ReadCloudId();
        m_lastSeen = 0;
        m_dataVersion = -1;
        m_keyVersion.clear();
    }
    for (std::size_t i : written) NoteVersion(writes[i]->first, version);
    Keep(kept);
    return true;
}

void SqliteCloudStore::Keep(const std::vector<Held>& kept) {
    std::vector<std::string> keys;
    for (const Held& h : kept) {
        m_replica.Apply(h.key, h.value);
        NoteVersion(h.key, h.version);
        keys.push_back(h.key);
    }
    // The device's game learns that its value gave way, as of any other device's change.
    m_replica.Queue(CloudChangeReason::serverChange, std::move(keys));
}

void SqliteCloudStore::RefuseGrowingWrites(const std::string& why) {
    storage::Statement row(m_db.Handle(), "SELECT type, value FROM kv WHERE key = ?1 AND type <> 0");
    std::vector<std::string> refused;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const std::string& key = it->first;
        row.Reset();
        row.Bind(1, key);
        std::optional<Value> stored;
        Value v;
        if (row.Step() == SQLITE_ROW && DecodeRow(row, 0, 1, &v) == RowKind::value) stored = std::move(v);
        const bool grows = it->second && (!stored || cloudvalue::Bytes(*it->second) > cloudvalue::Bytes(*stored));
        if (!grows) {
            ++it;
            continue;
        }
        refused.push_back(key);
        m_replica.Apply(key, std::move(stored));
        it = m_pending.erase(it);
    }
    for (const std::string& key : refused) m_replica.Refuse(key, why);
}

void SqliteCloudStore::Recover(const std::string& cause) {
    std::string why;
    const char* outcome = m_replica.KeyCount() == 0 ? "started from defaults" : "wrote the values held in memory to a new file";
    if (m_db.Recreate(kLabel, cause, outcome, &why) == storage::Database::OpenResult::unwritable) {
        engine::Log::Error(std::string(kLabel) + ": cloud values are kept in memory only (" + why + ")");
        m_pending.clear();
        return;
    }
    // Memory holds every value this device knew: write them all into the new file.
    m_pending.clear();
    for (const auto& [key, value] : m_replica.Values()) m_pending[key] = value;
    m_cloudId = ReadCloudId();
    m_lastSeen = 0;
    m_dataVersion = -1;
    m_keyVersion.clear();
    SaveDeviceRecord();
}

bool SqliteCloudStore::Reopen() {
    std::string why;
    if (m_path.empty() || !storage::EnsureDirectory(m_path.parent_path(), &why)) return false;
    if (m_db.Open(m_path, kSchema, kLabel, &why) == storage::Database::OpenResult::unwritable) return false;
    long long counter = 0;
    {
        storage::Statement q(m_db.Handle(), "SELECT value FROM meta WHERE name = 'counter'");
        if (q.Step() == SQLITE_ROW) counter = q.ColumnLong(0);
    }
    // The file's values, then this device's writes made meanwhile on top (they are newer).
    const auto pending = m_pending;
    std::vector<std::string> liveKeys;
    if (!LoadAll(&liveKeys)) return false;
    for (const auto& [key, value] : pending) m_replica.Apply(key, value);
    m_pending = pending;
    if (m_deviceId.empty()) {
        StartDevice(liveKeys, counter);
    } else {
        m_lastSeen = std::max(m_lastSeen, counter);
        if (!liveKeys.empty()) m_replica.Queue(CloudChangeReason::serverChange, liveKeys);
    }
    engine::Log::Info(std::string(kLabel) + ": " + m_path.string() + " can be used again");
    return true;
}

bool SqliteCloudStore::Commit(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!m_db.IsOpen()) {
        // Nothing could be opened: the writes wait in memory and opening is tried again.
        if (m_path.empty() || (!force && now < m_retryAt)) return false;
        if (!Reopen()) {
            m_retryAt = now + kRetryDelay;
            return false;
        }
    }
    if (m_pending.empty()) return true;
    if (m_failing && !force && now < m_retryAt) return false;
    int code = SQLITE_OK;
    std::string message;
    bool ok = TryCommit(&code, &message);
    if (!ok && (code & 0xff) == SQLITE_FULL && m_db.Checkpoint(true) == SQLITE_OK) ok = TryCommit(&code, &message);
    if (!ok && storage::Database::IsCorruption(code)) {
        Recover(message);
        if (!m_db.IsOpen()) return false;
        ok = TryCommit(&code, &message);
    }
    if (!ok && code == kOverLimit) {
        RefuseGrowingWrites(message);
        ok = m_pending.empty() || TryCommit(&code, &message);
        CatchUp(false);
    }
    if (ok) {
        if (m_failing) engine::Log::Info(std::string(kLabel) + ": writing " + m_path.string() + " works again");
        m_failing = false;
        m_pending.clear();
        return true;
    }
    if (!m_failing)
        engine::Log::Error(std::string(kLabel) + ": cannot write " + m_path.string() + " (" + message +
                           "); changes are kept and retried");
    m_failing = true;
    m_retryAt = now + kRetryDelay;
    // A connection that failed to write its journal may stay unusable after space returns.
    if (storage::Database::IsDiskTrouble(code)) m_db.Close();
    return false;
}
