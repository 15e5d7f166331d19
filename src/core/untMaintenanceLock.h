#pragma once

#include "untGDI.h"

#include <QString>
#include <memory>

class Database;

// Keeps database maintenance of different processes apart: while one process restores the
// database, no other checks, rebuilds, backs up, clears, imports or restores it, and a restore does
// not start while another process does one of those. Every maintenance operation holds the lock of
// its database for as long as it runs: a restore exclusively, everything else shared (two checks
// or a check and a backup may run together).
//
// - SQLite: flock() on "<data file>.lock" beside the data file. The kernel drops the lock when its
//   holder ends, also when it is killed, so a lock can never be left behind by a dead process; the
//   file itself stays and means nothing without a holder.
// - PostgreSQL: a session advisory lock in the server's maintenance database (a restore renames
//   the database away and ends the sessions on it, so the lock cannot live there), keyed by the
//   database name; the server drops it when the holding session ends.
//
// The lock is taken at once or not at all: nothing waits for another process.
class MaintenanceLock {
public:
    enum class Mode { Shared, Exclusive };

    MaintenanceLock(const ConnectionSpec &database, Mode mode);
    ~MaintenanceLock();
    MaintenanceLock(const MaintenanceLock &) = delete;
    MaintenanceLock &operator=(const MaintenanceLock &) = delete;

    bool held() const { return m_held; }
    // Another process holds the lock in a mode that excludes ours.
    bool busy() const { return m_busy; }
    // Why the lock is not held, in Chinese: the busy message, or why it could not be taken at all.
    const QString &error() const { return m_error; }

    // The lock file of an SQLite data file.
    static QString lockFilePath(const QString &dataFile);

private:
    void lockFile(const QString &dataFile, Mode mode);
    void lockServer(const ConnectionSpec &database, Mode mode);
    void refuse(Mode mode);

    bool m_held = false;
    bool m_busy = false;
    QString m_error;
    int m_fd = -1;
    std::unique_ptr<Database> m_server;
};
