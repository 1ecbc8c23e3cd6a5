#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace storage {
class LogCheckpointer;
}

// A thin owner of one SQLite connection and its prepared statements. Values reach SQL only
// through bound parameters.
namespace storage {

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& o) noexcept;
    Statement& operator=(Statement&& o) noexcept;

    bool Ok() const { return m_stmt != nullptr; }
    int PrepareCode() const { return m_prepareCode; }
    Statement& Bind(int index, long long value);
    Statement& Bind(int index, double value);
    Statement& Bind(int index, const std::string& value);
    // The text is not copied: it must stay unchanged until the statement is reset.
    Statement& BindUncopied(int index, const std::string& value);
    Statement& BindNull(int index);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    // Steps until done; the last code (SQLITE_DONE on success).
    int Run();
    void Reset();

    int ColumnType(int col) const;
    long long ColumnLong(int col) const;
    double ColumnDouble(int col) const;
    std::string ColumnText(int col) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_prepareCode = 0;
};

// Rows written or read in one statement each: a commit's rows go in batches of these sizes,
// largest first, each through a statement kept for its size.
inline constexpr int kBatchRows[] = {64, 16, 4, 1};

// The SQL of a batch of n rows: head, then n copies of row joined by ", ", then tail. Each "#"
// of the rows becomes the next parameter, numbered from firstParam.
std::string BatchSql(const char* head, const char* row, const char* tail, int n, int firstParam);

// Calls batch(first, size) for batches of kBatchRows sizes that cover count rows in order;
// stops at and returns the first code that is not SQLITE_OK.
template <class F>
int ForEachBatch(std::size_t count, F&& batch) {
    std::size_t first = 0;
    for (int size : kBatchRows)
        while (count - first >= static_cast<std::size_t>(size)) {
            if (const int rc = batch(first, size); rc != 0) return rc;
            first += static_cast<std::size_t>(size);
        }
    return 0;
}

class Database {
public:
    enum class OpenResult {
        opened,      // ready for reading and writing
        recreated,   // the old file was corrupt and is moved aside; a new empty one is open
        unwritable,  // could not be opened for writing; nothing is open
    };

    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating) path in WAL mode with a busy timeout, checks it and applies schema.
    // A corrupt file is moved aside with one log line naming it (label starts the line) and
    // replaced by a new one. why tells what failed when the result is unwritable.
    OpenResult Open(const std::filesystem::path& path, const char* schema, const std::string& label,
                    std::string* why);
    // Moves the open file aside after corruption was found while running and opens a new one;
    // outcome ends the log line (what the store does next).
    OpenResult Recreate(const std::string& label, const std::string& cause, const std::string& outcome,
                        std::string* why);
    void Close();

    bool IsOpen() const { return m_db != nullptr; }
    sqlite3* Handle() const { return m_db; }
    const std::filesystem::path& Path() const { return m_path; }
    // Runs SQL without parameters (fixed statements only); the result code.
    int Exec(const char* sql);
    // A statement of fixed SQL prepared once for the life of the connection, reset and with its
    // bindings cleared. Reset it once read, so that no read stays open between uses.
    Statement& Kept(const char* sql);
    Statement& Kept(const std::string& sql);
    // Exec of one fixed statement through Kept: SQLITE_OK when it ran to its end, else the code.
    int ExecKept(const char* sql);
    std::string ErrorText() const;
    // Makes every committed transaction survive a power loss: one sync of the write-ahead log
    // when anything was committed since the last one. Commits alone survive a killed process.
    int SyncLog();
    // Moves the whole log into the file and syncs it, waiting for a checkpoint under way, so
    // that the log starts again at the next commit; when another connection's reader keeps
    // that from happening, SyncLog. What a save that must survive a power loss uses.
    int SaveToFile();
    // Moves the WAL content into the database file and syncs it; truncate also empties the WAL
    // file, giving its space back (it waits for readers, so only when space ran out).
    int Checkpoint(bool truncate = false);

    static bool IsCorruption(int code);
    // The disk is full or failed to write (the file itself may be fine).
    static bool IsDiskTrouble(int code);
    // A failure of the file itself rather than of the folder, the disk or another process.
    static bool IsDamage(int code);
    // A fixed query failing to compile: the file holds tables of another shape than ours.
    static bool IsForeignSchema(int code);

    // Reads an existing file that cannot be opened for writing: query runs on each way of opening
    // it read-only until one reads to the end (true). A plain open sees a journal left by a crash;
    // in a folder that cannot be written a WAL file may open only as immutable (no journal, no locks).
    static bool ReadOnly(const std::filesystem::path& path, const std::function<bool(sqlite3*)>& query);

    // Whether connections opened from now on move their log into the file on a thread of their
    // own (the default), so that a commit never waits for the disk, or inline at a commit as
    // SQLite does by itself. For measuring one against the other.
    static void SetBackgroundCheckpoints(bool on);
    // Checkpoints this connection's thread has done (tests).
    int BackgroundCheckpoints() const;

private:
    int TryOpen(std::string* why, bool* corrupt);
    static int OnCommit(void* self, sqlite3* db, const char* name, int frames);
    void CheckpointSoon();

    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Statement>> m_kept; // finalized before the close
    std::filesystem::path m_path;
    std::string m_schema;
    std::unique_ptr<LogCheckpointer> m_checkpointer; // stopped before the connection closes
    bool m_logUnsynced = false;
    int m_roomCheckedAt = 0;        // log pages when the disk's free space was last looked at
    bool m_roomForLongLog = false;
};

} // namespace storage
