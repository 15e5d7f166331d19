#pragma once

#include "untDb.h"
#include "untGDI.h"

#include <QString>
#include <functional>

// Database maintenance without widgets: backup into an archive, restore from one, clearing the
// business data, importing every table from the other back-end, and installing the server
// database. The maintenance dialogs and scripted commands both call these. Every operation
// reports its outcome as a MaintenanceResult and never throws.

// Called as the work advances: `done` of `total` steps (rows for copies, tables or stages
// otherwise). The total stays the same during one operation.
using MaintenanceProgress = std::function<void(qint64 done, qint64 total)>;

struct MaintenanceResult {
    bool ok = true;
    QString error;   // why it failed, in Chinese, without passwords; empty on success
    qint64 rows = 0; // rows copied by an import

    static MaintenanceResult failure(const QString &error) { return {false, error, 0}; }
    explicit operator bool() const { return ok; }
};

// The program's shared connection as a restore sees it: closed before the data are replaced and
// opened again afterwards, whatever happened.
class SharedConnection {
public:
    virtual ~SharedConnection() = default;
    // Where the shared connection points.
    virtual ConnectionSpec settings() const = 0;
    virtual void close() = 0;
    // Opens the connection again; false (with the reason logged) when that fails.
    virtual bool reopen() = 0;
};

class TfrmDM;

// The data module's shared connection ADOConn, as TDBLink names it.
class DataModuleConnection : public SharedConnection {
public:
    explicit DataModuleConnection(TfrmDM &dm) : m_dm(dm) {}
    ConnectionSpec settings() const override;
    void close() override;
    bool reopen() override;

private:
    TfrmDM &m_dm;
};

// Writes a backup of the database into the archive (".ab3" for SQLite, ".mb3" for PostgreSQL;
// see BackupToArchive).
MaintenanceResult BackupDatabaseToArchive(const Database &db, const QString &archivePath,
                                          const MaintenanceProgress &progress = {});

// Replaces the database the shared connection points at with the copy packed in the archive. The
// copy must be named like the archive with ".bak" for its extension; it is unpacked and checked
// first (it opens, passes its integrity check, has a schema this program reads, and is of the
// shared connection's back-end). Only then is the shared connection closed and the database
// replaced: an SQLite data file by an atomic rename, a PostgreSQL database by restoring into a new
// database that is renamed in place of the old one (other sessions on it are ended). On any
// failure the database stays as it was. The shared connection is opened again in every case.
MaintenanceResult RestoreDatabaseFromArchive(SharedConnection &shared, const QString &archivePath,
                                             const MaintenanceProgress &progress = {});

// Deletes the rows of every user table except the reference tables (schema::keptTables()), in one
// transaction: a failure leaves every row in place and is reported.
MaintenanceResult ClearBusinessData(Database &db, const MaintenanceProgress &progress = {});

// Replaces the contents of every table of the program in `destination` by the rows of `source`
// (the other back-end), in one transaction on the destination: a failure leaves it exactly as it
// was. Every column is copied, counters included, and the destination's counters continue after
// the largest copied value. Progress counts rows over all tables.
MaintenanceResult ImportAllTables(Database &source, Database &destination,
                                  const MaintenanceProgress &progress = {});

// Opens a separate connection with the settings and closes it again; the error text (without the
// password) when it cannot be opened, empty on success.
QString TestConnection(const ConnectionSpec &settings);

// The server's maintenance database, on the same server and login as `target`.
ConnectionSpec ServerMaintenanceSpec(const ConnectionSpec &target);

// Whether the server holds a database of the target's name. Throws DbError when the server
// cannot be reached.
bool ServerDatabaseExists(const ConnectionSpec &target);

// Creates the target database on the server with the program's tables and seed rows (the
// administrator "admin" with the given password, the company name). An existing database of that
// name is dropped first when `replaceExisting` is set, after its other sessions are ended; without
// it an existing database is an error. A failed creation leaves no half-made database behind.
MaintenanceResult InstallServerDatabase(const ConnectionSpec &target, const QString &adminPassword,
                                        const QString &companyName, bool replaceExisting);
