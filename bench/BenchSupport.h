#pragma once

#include "untDb.h"
#include "untGDI.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// Fresh databases for the benchmarks: an SQLite file in a temporary directory, or a database on
// the PostgreSQL cluster that scripts/bench.sh starts (WARV_TEST_PG_* variables).
class BenchDatabase {
public:
    enum class Backend { Sqlite, Postgres };

    static bool postgresAvailable();

    explicit BenchDatabase(Backend backend);
    ~BenchDatabase();

    Database &db() { return *m_db; }
    // Where the database is, for tools that open their own connections.
    ConnectionSpec settings() const;
    // Closes the connection and opens it again (a restore replaces the database in between).
    void close() { m_db.reset(); }
    void reopen();
    const char *name() const { return m_backend == Backend::Sqlite ? "SQLite" : "PostgreSQL"; }

private:
    Backend m_backend;
    QTemporaryDir m_dir;
    QString m_pgName;
    std::unique_ptr<Database> m_db;
};

// Resident memory of this process in KiB (from /proc/self/status).
long residentKiB();
