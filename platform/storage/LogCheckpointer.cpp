#include "platform/storage/LogCheckpointer.h"

#include <sqlite3.h>

namespace storage {

LogCheckpointer::LogCheckpointer(std::filesystem::path path) : m_path(std::move(path)) {}

LogCheckpointer::~LogCheckpointer() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) m_thread.join();
}

bool LogCheckpointer::Request() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stop || m_requested || m_running) return false;
        m_requested = true;
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
    return true;
}

int LogCheckpointer::Done() const {
    std::lock_guard lock(m_mutex);
    return m_done;
}

void LogCheckpointer::Run() {
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_requested || m_stop; });
            if (m_stop) break;
            m_requested = false;
            m_running = true;
        }
        if (!m_db) {
            // Never creates the file: the committing connection owns it.
            if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
                SQLITE_OK) {
                sqlite3_close_v2(m_db);
                m_db = nullptr;
                continue;
            }
            // The same syncs as the committing connection's: the log before the file is written,
            // the file before the log may start again.
            sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        }
        // Passive: never waits for readers or the writer; what it cannot move waits for the next.
        const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
        std::lock_guard lock(m_mutex);
        m_running = false;
        ++m_done;
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

} // namespace storage
