#pragma once

#include <stdexcept>

#include "untDb.h"
#include "untGDI.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

// Fresh databases with the program's schema and seed rows, on either back-end.
//
// The embedded back-end copies a template file made once per test process; PostgreSQL clones a
// template database made once per process on the cluster that the test command started (the
// WARV_TEST_PG_* variables). Without such a cluster the PostgreSQL cases are skipped.
enum class Backend { Sqlite, Postgres };

std::string backendName(const ::testing::TestParamInfo<Backend> &info);

// The password of the "admin" user in every test database.
inline const char *kTestAdminPassword = "admin-test";

bool postgresConfigured();
// Connection settings of the test cluster for the given database.
ConnectionSpec postgresSpec(const QString &databaseName);

class TestDatabase {
public:
    // Creates a fresh database; `withSchema` false gives an empty one. Fails the test on error.
    explicit TestDatabase(Backend backend, bool withSchema = true);
    ~TestDatabase();

    Database &db() { return *m_db; }
    Backend backend() const { return m_backend; }
    // The SQLite file, or the PostgreSQL database name.
    const QString &location() const { return m_location; }
    // Connection settings of this database.
    ConnectionSpec settings() const;
    // Opens a second connection to the same database (another workstation).
    std::unique_ptr<Database> openAnother(const QString &connectionName) const;
    // Closes the connection (for tests that copy or inspect the file).
    void close();
    // Opens the connection again after close(), under a new name.
    void reopen();

private:
    Backend m_backend;
    QString m_location;
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
};

// Every row of every table of the program as sorted text, the same on both back-ends for equal
// data (date-times, numbers and pictures written one way): two databases with equal contents
// give equal lists.
QStringList tableContents(Database &db);

// Base of the test suites that run once per back-end: a fresh database per test, installed as
// the shared connection.
class BackendTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    void TearDown() override;
    // A skipped test has no database: a fixture that goes on after the skip fails instead of crashing.
    Database &db() { return testDb().db(); }
    TestDatabase &testDb() {
        if (!m_test)
            throw std::logic_error("no test database (the test was skipped)");
        return *m_test;
    }
    bool isPostgres() const { return GetParam() == Backend::Postgres; }

    std::unique_ptr<TestDatabase> m_test;
};

#define WARV_INSTANTIATE_BACKENDS(Suite)                                                                     \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values(Backend::Sqlite, Backend::Postgres),         \
                             backendName)
