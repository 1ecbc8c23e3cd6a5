#pragma once
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

struct sqlite3;

namespace storage {

// Moves a database's write-ahead log into the file on a thread of its own, through a connection
// of its own, so that the syncs a checkpoint needs never stall the thread that commits. The
// thread and its connection start at the first request.
class LogCheckpointer {
public:
    explicit LogCheckpointer(std::filesystem::path path);
    // Waits for a checkpoint under way and closes the thread's connection.
    ~LogCheckpointer();
    LogCheckpointer(const LogCheckpointer&) = delete;
    LogCheckpointer& operator=(const LogCheckpointer&) = delete;

    // Asks for one checkpoint soon; false, asking nothing, while an earlier one waits or runs:
    // commits come faster than this thread moves the log.
    bool Request();
    // Checkpoints done so far (tests).
    int Done() const;

private:
    void Run();

    std::filesystem::path m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_running = false;
    bool m_stop = false;
    int m_done = 0;
    std::thread m_thread;
    sqlite3* m_db = nullptr; // the thread's own
};

} // namespace storage
