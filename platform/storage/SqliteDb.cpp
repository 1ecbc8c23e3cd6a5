#include "platform/storage/SqliteDb.h"

#include <cctype>
#include <cstdio>
#include <mutex>
#include <sqlite3.h>
#include <sys/statvfs.h>

#include "engine/core/Log.h"
#include "platform/storage/LogCheckpointer.h"
#include "platform/storage/StorageFiles.h"

namespace storage {

namespace {

// Each time the log starts again the committing thread syncs its new header, so a longer log
// means fewer syncs there. On a small or nearly full disk the log is moved into the file early
// and kept short, so that it never grows into the space left (it only shrinks at a checkpoint).
constexpr int kCheckpointFrames = 256;
constexpr int kShortLogFrames = 32;
constexpr unsigned long long kRoomForLongLog = 64ull << 20;
// A little above the longer log, so that a log that starts again keeps its space instead of
// being cut and grown again at every start.
constexpr const char* kLogLimit = "PRAGMA journal_size_limit=1200000";

bool HasRoomForLongLog(const std::filesystem::path& file) {
    struct statvfs fs {};
    if (::statvfs(file.parent_path().c_str(), &fs) != 0) return false;
    return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize >= kRoomForLongLog;
}
bool g_backgroundCheckpoints = true;

} // namespace

// Before SQLite's first use in the process: nothing reads its memory statistics, and keeping
// them takes a lock around every allocation.
static void ConfigureOnce() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

void Database::SetBackgroundCheckpoints(bool on) { g_backgroundCheckpoints = on; }

int Database::BackgroundCheckpoints() const { return m_checkpointer ? m_checkpointer->Done() : 0; }

Statement::Statement(sqlite3* db, const char* sql) {
    if (!db) {
        m_prepareCode = SQLITE_MISUSE;
        return;
    }
    m_prepareCode = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    if (m_prepareCode != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

Statement::Statement(Statement&& o) noexcept : m_stmt(o.m_stmt), m_prepareCode(o.m_prepareCode) {
    o.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        sqlite3_finalize(m_stmt);
        m_stmt = o.m_stmt;
        m_prepareCode = o.m_prepareCode;
        o.m_stmt = nullptr;
    }
    return *this;
}

Statement& Statement::Bind(int index, long long value) {
    if (m_stmt) sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Statement& Statement::Bind(int index, double value) {
    if (m_stmt) sqlite3_bind_double(m_stmt, index, value);
    return *this;
}

Statement& Statement::Bind(int index, const std::string& value) {
    if (m_stmt)
        sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

Statement& Statement::BindUncopied(int index, const std::string& value) {
    if (m_stmt) sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
    return *this;
}

Statement& Statement::BindNull(int index) {
    if (m_stmt) sqlite3_bind_null(m_stmt, index);
    return *this;
}

int Statement::Step() { return m_stmt ? sqlite3_step(m_stmt) : m_prepareCode; }

int Statement::Run() {
    int rc;
    while ((rc = Step()) == SQLITE_ROW) {
    }
    return rc;
}

void Statement::Reset() {
    if (!m_stmt) return;
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::ColumnType(int col) const { return m_stmt ? sqlite3_column_type(m_stmt, col) : SQLITE_NULL; }
long long Statement::ColumnLong(int col) const { return m_stmt ? sqlite3_column_int64(m_stmt, col) : 0; }
double Statement::ColumnDouble(int col) const { return m_stmt ? sqlite3_column_double(m_stmt, col) : 0.0; }

std::string Statement::ColumnText(int col) const {
    if (!m_stmt) return {};
    const unsigned char* p = sqlite3_column_text(m_stmt, col);
    const int n = sqlite3_column_bytes(m_stmt, col);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

Database::Database() = default;
Database::~Database() { Close(); }

void Database::Close() {
    m_checkpointer.reset();
    m_logUnsynced = false;
    m_kept.clear();
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool Database::IsCorruption(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool Database::IsForeignSchema(int code) { return (code & 0xff) == SQLITE_ERROR; }

bool Database::IsDiskTrouble(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN;
}

bool Database::IsDamage(int code) {
    switch (code & 0xff) {
    case SQLITE_OK:
    // The folder, the disk or another process is in the way: the file itself may be fine.
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_INTERRUPT:
    case SQLITE_AUTH:
        return false;
    default:
        return true;
    }
}

int Database::Exec(const char* sql) {
    if (!m_db) return SQLITE_MISUSE;
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
}

std::string BatchSql(const char* head, const char* row, const char* tail, int n, int firstParam) {
    std::string sql = head;
    int param = firstParam;
    for (int i = 0; i < n; ++i) {
        if (i > 0) sql += ", ";
        for (const char* c = row; *c; ++c) {
            if (*c == '#') sql += "?" + std::to_string(param++);
            else sql += *c;
        }
    }
    return sql + tail;
}

Statement& Database::Kept(const char* sql) { return Kept(std::string(sql)); }

Statement& Database::Kept(const std::string& sql) {
    auto& slot = m_kept[sql];
    // A statement that failed to prepare is tried again next time.
    if (!slot || !slot->Ok()) slot = std::make_unique<Statement>(m_db, sql.c_str());
    else slot->Reset();
    return *slot;
}

int Database::ExecKept(const char* sql) {
    if (!m_db) return SQLITE_MISUSE;
    Statement& s = Kept(sql);
    if (!s.Ok()) return s.PrepareCode();
    const int rc = s.Step();
    s.Reset();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string Database::ErrorText() const { return m_db ? sqlite3_errmsg(m_db) : std::string("not open"); }

int Database::OnCommit(void* self, sqlite3* db, const char* name, int frames) {
    auto* d = static_cast<Database*>(self);
    d->m_logUnsynced = true;
    if (frames < kShortLogFrames) {
        d->m_roomCheckedAt = 0;
        return SQLITE_OK;
    }
    // Looked at again every kShortLogFrames pages, as the disk may fill meanwhile.
    if (frames >= d->m_roomCheckedAt + kShortLogFrames) {
        d->m_roomCheckedAt = frames;
        d->m_roomForLongLog = HasRoomForLongLog(d->m_path);
    }
    if (d->m_roomForLongLog && frames < kCheckpointFrames) return SQLITE_OK;
    if (d->m_roomForLongLog && frames < 2 * kCheckpointFrames) {
        d->CheckpointSoon();
        return SQLITE_OK;
    }
    // The log starts again only at a commit that finds it wholly in the file, and commits that
    // come faster than the thread's checkpoints never do: here the whole log is moved before the
    // next commit, waiting for a checkpoint under way.
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    return SQLITE_OK;
}

void Database::CheckpointSoon() {
    // A passive checkpoint that finds the thread at work leaves the log to it.
    if (!m_checkpointer || !m_checkpointer->Request()) Checkpoint();
}

int Database::SaveToFile() {
    if (!m_db) return SQLITE_MISUSE;
    const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        m_logUnsynced = false;
        return rc;
    }
    return SyncLog();
}

int Database::SyncLog() {
    if (!m_db) return SQLITE_MISUSE;
    if (!m_logUnsynced) return SQLITE_OK;
    sqlite3_file* log = nullptr;
    int rc = sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
    if (rc != SQLITE_OK) return rc;
    // No log open: every commit is in the file, which the checkpoint synced.
    if (log && log->pMethods) rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    if (rc == SQLITE_OK) m_logUnsynced = false;
    return rc;
}

int Database::Checkpoint(bool truncate) {
    if (!m_db) return SQLITE_MISUSE;
    return sqlite3_wal_checkpoint_v2(m_db, nullptr, truncate ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE,
                                     nullptr, nullptr);
}

int Database::TryOpen(std::string* why, bool* corrupt) {
    *corrupt = false;
    Close();
    ConfigureOnce();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(m_path.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        if (why) *why = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        Close();
        return rc;
    }
    sqlite3_extended_result_codes(m_db, 1);
    // Start-up may wait for another process; frames may not (see below).
    sqlite3_busy_timeout(m_db, 3000);

    // Whatever fails while reading the file or applying the schema, other than the folder or
    // the disk, is the file's own damage ("unsupported file format", tables of another shape).
    auto fail = [&](int code) {
        *corrupt = IsDamage(code);
        if (why) *why = sqlite3_errmsg(m_db);
        Close();
        return code;
    };

    {
        Statement check(m_db, "PRAGMA quick_check");
        if (!check.Ok()) return fail(check.PrepareCode());
        rc = check.Step();
        if (rc != SQLITE_ROW) return fail(rc);
        const std::string verdict = check.ColumnText(0);
        if (verdict != "ok") {
            *corrupt = true;
            if (why) *why = "integrity check failed: " + verdict;
            Close();
            return SQLITE_CORRUPT;
        }
    }
    {
        Statement wal(m_db, "PRAGMA journal_mode=WAL");
        if (!wal.Ok()) return fail(wal.PrepareCode());
        rc = wal.Step();
        if (rc != SQLITE_ROW) return fail(rc);
        if (wal.ColumnText(0) != "wal") {
            if (why) *why = "the folder does not allow a write-ahead log";
            Close();
            return SQLITE_CANTOPEN;
        }
    }
    // WAL with NORMAL sync survives a killed process; SyncLog adds the sync against power loss.
    rc = Exec("PRAGMA synchronous=NORMAL");
    if (rc != SQLITE_OK) return fail(rc);
    rc = Exec(kLogLimit);
    if (rc != SQLITE_OK) return fail(rc);
    rc = Exec(m_schema.c_str());
    if (rc != SQLITE_OK) return fail(rc);
    // In place of SQLite's own checkpoint at a commit (same size of log).
    if (g_backgroundCheckpoints) m_checkpointer = std::make_unique<LogCheckpointer>(m_path);
    sqlite3_wal_hook(m_db, &Database::OnCommit, this);
    // Transactions last well under a millisecond; a longer wait means a stuck writer, and a
    // frame must not stall on it: the changes stay pending and are retried.
    sqlite3_busy_timeout(m_db, 250);
    return SQLITE_OK;
}

Database::OpenResult Database::Open(const std::filesystem::path& path, const char* schema,
                                    const std::string& label, std::string* why) {
    m_path = path;
    m_schema = schema;
    bool corrupt = false;
    std::string reason;
    int rc = TryOpen(&reason, &corrupt);
    if (rc == SQLITE_OK) return OpenResult::opened;
    if (!corrupt) {
        if (why) *why = reason;
        return OpenResult::unwritable;
    }
    return Recreate(label, reason, "started from defaults", why);
}

Database::OpenResult Database::Recreate(const std::string& label, const std::string& cause,
                                        const std::string& outcome, std::string* why) {
    Close();
    std::string moveWhy;
    const std::filesystem::path moved = MoveAside(m_path, &moveWhy);
    if (moved.empty()) {
        engine::Log::Error(label + ": " + m_path.string() + " is corrupt (" + cause + ") and could not be moved aside (" +
                           moveWhy + ")");
        if (why) *why = "corrupt and could not be moved aside: " + moveWhy;
        return OpenResult::unwritable;
    }
    engine::Log::Error(label + ": " + m_path.string() + " is corrupt (" + cause + "); moved it to " + moved.string() +
                       " and " + outcome);
    bool corrupt = false;
    std::string reason;
    const int rc = TryOpen(&reason, &corrupt);
    if (rc == SQLITE_OK) return OpenResult::recreated;
    if (why) *why = reason;
    return OpenResult::unwritable;
}

bool Database::ReadOnly(const std::filesystem::path& path, const std::function<bool(sqlite3*)>& query) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
    std::string immutable = "file:";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            immutable.push_back(static_cast<char>(c));
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            immutable += hex;
        }
    }
    immutable += "?immutable=1";
    const std::string attempts[] = {path.string(), immutable};
    ConfigureOnce();
    for (const std::string& name : attempts) {
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(raw);
            continue;
        }
        const bool ok = query(raw);
        sqlite3_close_v2(raw);
        if (ok) return true;
    }
    return false;
}

} // namespace storage
