/*
 * Carries out backup, restore, clearing, import between back-ends and server installation, each
 * wrapped by guarded so that thrown errors become a failed MaintenanceResult. Restore unpacks the
 * archive into a temporary directory and checks the copy fully. Only then does it close the shared
 * connection through ReopenOnExit, which reopens it when the scope ends. The SQLite file is
 * swapped by a rename, a PostgreSQL database by two renames. Import runs in one destination
 * transaction: BulkLoadSettings tunes the session, IndexesSetAside drops each table's known
 * indexes, TableCopier streams rows into a BulkWriter, then the indexes are rebuilt and the server
 * counters advanced.
 */
#include "untDBMaintenance.h"

#include "untArchive.h"
#include "untBackup.h"
#include "untBulkWriter.h"
#include "untDBCheck.h"
#include "untDM.h"
#include "untLog.h"
#include "untSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &message) {
    throw std::runtime_error(message.toStdString());
}

QString uniqueSuffix() {
    // Id128 gives hex digits without braces or dashes. The first ten, lower-cased, keep connection
    // names and temporary database names apart and match the lower-case database names.
    return QUuid::createUuid().toString(QUuid::Id128).left(10).toLower();
}

// Each call gets its own connection name from the purpose plus a random suffix, so it never reuses
// the data module's connection.
std::unique_ptr<Database> openSeparate(const ConnectionSpec &settings, const char *purpose) {
    return Database::open(settings, QString::fromLatin1(purpose) + QLatin1Char('-') + uniqueSuffix());
}

void report(const MaintenanceProgress &progress, qint64 done, qint64 total) {
    if (progress)
        progress(done, total);
}

// Runs the work and turns what it throws into a failed result.
template <typename Work> MaintenanceResult guarded(Work work) {
    try {
        // Failures the work returns pass through unchanged; only thrown errors are converted.
        // DbError and ArchiveError are caught before std::exception so that their message() is
        // kept rather than what().
        return work();
    } catch (const DbError &e) {
        return MaintenanceResult::failure(e.message());
    } catch (const ArchiveError &e) {
        return MaintenanceResult::failure(e.message());
    } catch (const std::exception &e) {
        return MaintenanceResult::failure(QString::fromUtf8(e.what()));
    }
}

// A database name as the server spells it (names are folded to lower case when the settings are
// built), quoted for statements that cannot take it as a bound value.
QString quotedDatabase(const QString &name) {
    // Doubling each embedded double quote keeps the name a single identifier: a"b becomes "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

bool serverDatabaseExists(Database &server, const QString &name) {
    return server.scalar(QStringLiteral("select count(*) from pg_database where datname = ?"), {name})
               .toInt() > 0;
}

// Ends the other client sessions of a database. Background workers (autovacuum) are the server's:
// ending them needs a superuser, and they leave by themselves.
void endOtherSessions(Database &server, const QString &name) {
    // Only client backends other than this connection are ended, and the result rows of the select
    // are ignored.
    server.exec(
        QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname = ? and pid "
                       "<> pg_backend_pid() and backend_type = 'client backend'"),
        {name});
}

// Ended sessions leave the server a moment later; statements that need the database to themselves
// are tried again until then.
void execWhenAlone(Database &server, const QString &database, const QString &statement) {
    // Up to 51 attempts, 100 ms apart (about five seconds of waiting), before the last DbError is
    // rethrown. Sessions are ended again on each try, because new ones may have connected
    // meanwhile.
    for (int attempt = 0;; ++attempt) {
        try {
            endOtherSessions(server, database);
            server.exec(statement);
            return;
        } catch (const DbError &) {
            if (attempt >= 50)
                throw;
            QThread::msleep(100);
        }
    }
}

void dropServerDatabase(Database &server, const QString &name) {
    // IF EXISTS lets the cleanup paths call this whether or not creation got that far. FORCE ends
    // any sessions still on the database.
    server.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quotedDatabase(name)));
}

void createServerDatabase(Database &server, const QString &name) {
    // Building from template0 with an explicit UTF8 encoding keeps objects and the encoding of
    // template1 out of the new database.
    server.exec(
        QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(quotedDatabase(name)));
}

// ---- restore --------------------------------------------------------------------------------------

// Reopens the shared connection when the restore leaves, whatever happened.
class ReopenOnExit {
public:
    explicit ReopenOnExit(SharedConnection &shared) : m_shared(shared) {}
    // The connection is reopened only when close() was called, so leaving before the swap leaves
    // it untouched. The result of reopen() is not looked at here.
    ~ReopenOnExit() {
        if (m_closed)
            m_shared.reopen();
    }
    void close() {
        m_shared.close();
        m_closed = true;
    }

private:
    SharedConnection &m_shared;
    bool m_closed = false;
};

void requireReady(const ConnectionSpec &copy) {
    // Full depth is used because the copy is about to replace live data. Any state that is not
    // ready fails with the check's cause.
    const DatabaseCheck check = CheckDatabase(copy, CheckDepth::Full);
    if (!check.ready())
        fail(QStringLiteral("备份文件中的数据库无法使用: %1").arg(check.cause));
}

bool startsWith(const QString &file, const QByteArray &magic) {
    QFile f(file);
    // A file that cannot be opened, or is shorter than the magic, counts as not matching.
    return f.open(QIODevice::ReadOnly) && f.read(magic.size()) == magic;
}

void replaceDataFile(const QString &copy, const QString &dataFile, ReopenOnExit &connection) {
    // The copy takes the existing file's permissions before the rename; otherwise the data file
    // would keep the temporary file's permissions.
    if (QFileInfo::exists(dataFile))
        QFile::setPermissions(copy, QFile::permissions(dataFile));
    connection.close();
    // Closing the last connection folds the write-ahead journal into the file and removes it. A
    // journal still holding pages belongs to another process using the file: replacing the file
    // under it would mix the two databases.
    const QString wal = dataFile + QStringLiteral("-wal");
    if (QFileInfo(wal).size() > 0)
        fail(QStringLiteral("数据文件正被其他程序使用, 未作改动"));
    // Once the journal is known to be empty, the old -wal and -shm files are removed so they do
    // not sit beside the new file.
    QFile::remove(wal);
    QFile::remove(dataFile + QStringLiteral("-shm"));
    // On POSIX systems std::rename replaces the existing file in one step, which QFile::rename
    // refuses to do. Both paths lie in the same directory.
    if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(dataFile).constData()) != 0)
        fail(QStringLiteral("无法替换数据文件 %1").arg(QDir::toNativeSeparators(dataFile)));
}

MaintenanceResult restoreEmbedded(SharedConnection &shared, const QString &archivePath,
                                  const MaintenanceProgress &progress) {
    const QString dataFile = shared.settings().databaseName;
    // Unpacked beside the data file, so that the checked copy replaces it by a rename.
    QTemporaryDir work(QFileInfo(dataFile).absolutePath() + QStringLiteral("/.warv-restore-XXXXXX"));
    if (!work.isValid())
        fail(QStringLiteral("无法在数据目录中建立临时目录: %1").arg(work.errorString()));
    // The copy is found inside the archive by the file name that ArchiveCopyPath derives from the
    // archive path. It is unpacked into the work directory, and the path of the unpacked copy is
    // returned.
    const QString copy =
        RestoreFile(archivePath, QFileInfo(ArchiveCopyPath(archivePath)).fileName(), work.path());
    // There are three stages: unpacked, checked, and replaced.
    report(progress, 1, 3);
    requireReady(BuildConnectionStringOfAccess(copy));
    report(progress, 2, 3);
    // This is declared after the check, so a failed check never closes the shared connection. From
    // here on, any failure still reopens it.
    ReopenOnExit connection(shared);
    replaceDataFile(copy, dataFile, connection);
    report(progress, 3, 3);
    // A default MaintenanceResult is a success with zero rows.
    return {};
}

MaintenanceResult restoreServer(SharedConnection &shared, const QString &archivePath,
                                const MaintenanceProgress &progress) {
    const ConnectionSpec target = shared.settings();
    QTemporaryDir work;
    if (!work.isValid())
        fail(QStringLiteral("无法建立临时目录: %1").arg(work.errorString()));
    const QString copy =
        RestoreFile(archivePath, QFileInfo(ArchiveCopyPath(archivePath)).fileName(), work.path());
    // A PostgreSQL custom-format dump begins with the bytes PGDMP. Anything else, such as an
    // SQLite copy, is refused before the server is touched.
    if (!startsWith(copy, QByteArrayLiteral("PGDMP")))
        fail(QStringLiteral("备份文件不是 PostgreSQL 数据库的备份"));
    report(progress, 1, 4);

    // The database-level statements run over the maintenance database, because a database cannot
    // be renamed or dropped over a connection to itself.
    auto server = openSeparate(ServerMaintenanceSpec(target), "restore");
    ConnectionSpec staging = target;
    // A random suffix keeps the staging name unique: shop becomes shop_restore_ followed by ten
    // hex digits, so a leftover from an earlier run never collides.
    staging.databaseName = target.databaseName + QStringLiteral("_restore_") + uniqueSuffix();
    createServerDatabase(*server, staging.databaseName);
    // Any failure while loading or checking drops the staging database and leaves the target
    // untouched.
    try {
        RestoreServerDump(staging, copy);
        report(progress, 2, 4);
        requireReady(staging);
    } catch (...) {
        dropServerDatabase(*server, staging.databaseName);
        throw;
    }
    report(progress, 3, 4);

    // Swap the checked copy in by renaming: the old database stays whole until the copy stands in
    // its place.
    ReopenOnExit connection(shared);
    // The shared connection is closed first, because the server refuses to rename a database that
    // has sessions on it.
    connection.close();
    const QString previous = target.databaseName + QStringLiteral("_old_") + uniqueSuffix();
    // If the target cannot be renamed aside, only the staging database is dropped, and the target
    // still holds its old data.
    try {
        execWhenAlone(*server, target.databaseName,
                      QStringLiteral("ALTER DATABASE %1 RENAME TO %2")
                          .arg(quotedDatabase(target.databaseName), quotedDatabase(previous)));
    } catch (...) {
        dropServerDatabase(*server, staging.databaseName);
        throw;
    }
    try {
        server->exec(QStringLiteral("ALTER DATABASE %1 RENAME TO %2")
                         .arg(quotedDatabase(staging.databaseName), quotedDatabase(target.databaseName)));
    } catch (...) {
        // This undoes the first rename, so the old data are back under the target name before the
        // staging database is dropped.
        server->exec(QStringLiteral("ALTER DATABASE %1 RENAME TO %2")
                         .arg(quotedDatabase(previous), quotedDatabase(target.databaseName)));
        dropServerDatabase(*server, staging.databaseName);
        throw;
    }
    try {
        // By this point the restore has succeeded. A DbError while dropping the renamed old
        // database is only logged, so the result stays a success.
        dropServerDatabase(*server, previous);
    } catch (const DbError &e) {
        AppendLog(QStringLiteral("恢复数据库后无法删除原数据库 %1: %2").arg(previous, e.message()));
    }
    report(progress, 4, 4);
    return {};
}

// ---- import ---------------------------------------------------------------------------------------

// The columns of the table that the source holds, in the program's order.
std::vector<const schema::Column *> sharedColumns(Database &source, const schema::Table &table) {
    // The always-false condition returns no rows but still yields the source table's column names.
    const QSqlRecord record = source
                                  .exec(QStringLiteral("select * from %1 where 1 = 0")
                                            .arg(source.dialect().quoteIdentifier(table.name)))
                                  .record();
    QSet<QString> present;
    // Names are compared in lower case, so a difference in case between the source and the schema
    // does not hide a column.
    for (int i = 0; i < record.count(); ++i)
        present.insert(record.fieldName(i).toLower());
    std::vector<const schema::Column *> columns;
    // Walking the schema rather than the record fixes the column order and leaves out source
    // columns the program does not know.
    for (const schema::Column &c : table.columns)
        if (present.contains(c.name.toLower()))
            columns.push_back(&c);
    return columns;
}

// SQLite date-time text in the form the program writes; the server reads it as it stands.
bool isCanonicalDateTimeText(const QVariant &value) {
    // Only string values can qualify; any other value goes through the dialect conversion.
    if (value.typeId() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    // Only the length and the separator positions are checked, matching the form
    // YYYY-MM-DDTHH:MM:SS.mmm; the digits themselves are not checked.
    return text.size() == 23 && text[4] == QLatin1Char('-') && text[7] == QLatin1Char('-') &&
           text[10] == QLatin1Char('T') && text[13] == QLatin1Char(':') && text[16] == QLatin1Char(':') &&
           text[19] == QLatin1Char('.');
}

class TableCopier {
public:
    TableCopier(Database &source, Database &destination, const MaintenanceProgress &progress, qint64 total)
        : m_source(source), m_destination(destination), m_progress(progress), m_total(total) {}

    void copy(const schema::Table &table) {
        const auto columns = sharedColumns(m_source, table);
        // With no shared column the table is skipped, and progress is not reported for it.
        if (columns.empty())
            return;
        const auto writer = BulkWriter::create(m_destination, table, columns);

        QSqlQuery rows(m_source.handle());
        // Forward-only lets the driver hand over rows without keeping earlier ones for scrolling
        // back.
        rows.setForwardOnly(true);
        const QString select = QStringLiteral("select %1 from %2")
                                   .arg(selectList(columns), m_source.dialect().quoteIdentifier(table.name));
        if (!rows.exec(select))
            throw DbError(rows.lastError().text(), select);

        // There is one flag per column, in the same order as columns, so dateTime[i] tells how to
        // convert value i.
        std::vector<bool> dateTime;
        for (const schema::Column *c : columns)
            dateTime.push_back(c->type == schema::ColType::DateTime);
        // Date-times already in the canonical text need no round trip through QDateTime when
        // they go to the server.
        const bool passCanonicalText =
            m_source.kind() == Dialect::Kind::Sqlite && m_destination.kind() == Dialect::Kind::Postgres;
        QVariantList values;
        values.reserve(int(columns.size()));
        while (rows.next()) {
            values.clear();
            for (int i = 0; i < int(columns.size()); ++i) {
                const QVariant value = rows.value(i);
                const bool keepText =
                    passCanonicalText && dateTime[size_t(i)] && isCanonicalDateTimeText(value);
                // Kept text goes to the server as it stands. Every other value is converted from
                // the source's form by its dialect, with the column's date-time flag.
                values << (keepText ? value : m_source.dialect().fromDb(value, dateTime[size_t(i)]));
            }
            writer->add(values);
            advance();
        }
        // next() also returns false on an error, so the query's error is checked before the writer
        // is finished.
        if (rows.lastError().isValid())
            throw DbError(rows.lastError().text(), select);
        writer->finish();
        report(m_progress, m_done, m_total); // the bar moves per table, also for empty ones
    }

    qint64 copied() const { return m_done; }

private:
    // The source's columns; date-times from the server come as the text the SQLite file stores,
    // which spares parsing them into QDateTime and formatting them again.
    QString selectList(const std::vector<const schema::Column *> &columns) const {
        // The server's timestamp is formatted into the 23-character form with milliseconds that
        // isCanonicalDateTimeText accepts.
        const bool dateTimeAsText =
            m_source.kind() == Dialect::Kind::Postgres && m_destination.kind() == Dialect::Kind::Sqlite;
        QStringList list;
        for (const schema::Column *c : columns) {
            const QString name = m_source.dialect().quoteIdentifier(c->name);
            list << (dateTimeAsText && c->type == schema::ColType::DateTime
                         ? QStringLiteral("to_char(%1, 'YYYY-MM-DD\"T\"HH24:MI:SS.MS')").arg(name)
                         : name);
        }
        return list.join(QStringLiteral(", "));
    }

    void advance() {
        ++m_done;
        // Progress is reported every 10000 rows. A 25000-row table reports at 10000 and 20000,
        // then once more at the table's end.
        if (++m_sinceReport >= kRowsPerReport) {
            m_sinceReport = 0;
            report(m_progress, m_done, m_total);
        }
    }

    static constexpr qint64 kRowsPerReport = 10000;
    Database &m_source;
    Database &m_destination;
    // The callback is held by reference, so it must outlive the copier; inside ImportAllTables
    // both live in the same call.
    const MaintenanceProgress &m_progress;
    qint64 m_total;
    qint64 m_done = 0;
    qint64 m_sinceReport = 0;
};

qint64 countRows(Database &db, const schema::Table &table) {
    return db.scalar(QStringLiteral("select count(*) from %1").arg(db.dialect().quoteIdentifier(table.name)))
        .toLongLong();
}

// Counters continue after the largest copied value. SQLite's integer keys do so by themselves.
void continueCounters(Database &db, const schema::Table &table) {
    // Only the server needs this; on SQLite the function returns at once.
    if (db.kind() != Dialect::Kind::Postgres)
        return;
    for (const schema::Column &c : table.columns) {
        if (c.type != schema::ColType::Counter && c.type != schema::ColType::RowKey)
            continue;
        const QString column = db.dialect().quoteIdentifier(c.name);
        // With false as the third argument, setval makes the next value exactly max + 1: a largest
        // key of 41 gives 42 next, and an empty table gives 1. The names are bound in lower case,
        // as pg_get_serial_sequence reads the table name like an unquoted identifier.
        db.exec(QStringLiteral(
                    "select setval(pg_get_serial_sequence(?, ?), coalesce((select max(%1) from %2), 0) "
                    "+ 1, false)")
                    .arg(column, db.dialect().quoteIdentifier(table.name)),
                {table.name.toLower(), c.name.toLower()});
    }
}

// The names of the indexes the database holds, in lower case.
QSet<QString> indexNames(Database &db) {
    const QString list =
        db.kind() == Dialect::Kind::Postgres
            ? QStringLiteral("select indexname from pg_indexes where schemaname = current_schema()")
            : QStringLiteral("select name from sqlite_master where type = 'index'");
    QSet<QString> names;
    QSqlQuery q = db.exec(list);
    while (q.next())
        names.insert(q.value(0).toString().toLower());
    return names;
}

// The program's own indexes of the table that the destination holds. Rows load much faster into a
// table without them, and building an index over the loaded rows at once is faster than keeping it
// up row by row; a unique index refuses duplicate rows when it is built again, so the transaction
// still fails as a whole. Indexes the program does not know stay in place throughout.
class IndexesSetAside {
public:
    IndexesSetAside(Database &db, const schema::Table &table, const QSet<QString> &present)
        : m_db(db), m_table(table) {
        for (const schema::Index &index : table.indexes) {
            // Only indexes the destination actually has are dropped, so restore() rebuilds exactly
            // those and never creates a missing one.
            if (!present.contains(index.name.toLower()))
                continue;
            db.exec(QStringLiteral("DROP INDEX ") + index.name);
            m_dropped.push_back(&index);
        }
    }
    // This must be called after the rows are in. When copying throws, restore() is not reached and
    // nothing is rebuilt here.
    void restore() {
        for (const schema::Index *index : m_dropped)
            m_db.exec(schema::createIndexStatement(m_db.dialect(), m_table, *index));
    }

private:
    Database &m_db;
    const schema::Table &m_table;
    std::vector<const schema::Index *> m_dropped;
};

// Session settings for one bulk load on the destination: more memory for building indexes on the
// server, a larger page cache on SQLite. The previous page cache comes back afterwards.
class BulkLoadSettings {
public:
    explicit BulkLoadSettings(Database &db) : m_db(db) {
        if (db.kind() == Dialect::Kind::Postgres) {
            // SET LOCAL lasts only until the surrounding transaction ends, which is why this
            // object is built inside the Transaction.
            db.exec(QStringLiteral("SET LOCAL maintenance_work_mem = '256MB'"));
        } else {
            m_cacheSize = db.scalar(QStringLiteral("PRAGMA cache_size"));
            // A negative cache_size is counted in KiB, so -131072 asks for 128 MiB. The old value
            // is kept so it can be put back.
            db.exec(QStringLiteral("PRAGMA cache_size = -131072"));
        }
    }
    ~BulkLoadSettings() {
        // m_cacheSize stays invalid on the server, where SET LOCAL ends with the transaction, so
        // there is nothing to undo.
        if (!m_cacheSize.isValid())
            return;
        // Errors are swallowed because the destructor may run while another exception is
        // unwinding.
        try {
            m_db.exec(QStringLiteral("PRAGMA cache_size = %1").arg(m_cacheSize.toLongLong()));
        } catch (const DbError &) {
        }
    }

private:
    Database &m_db;
    QVariant m_cacheSize;
};

void requireProgramDatabase(Database &db, const QString &role) {
    if (!schema::hasSchema(db))
        fail(QStringLiteral("%1不是本程序的数据库").arg(role));
    // Only a newer stored version is refused; the current and older versions pass.
    if (schema::storedVersion(db) > schema::kVersion)
        fail(QStringLiteral("%1的版本比本程序新").arg(role));
}

} // namespace

ConnectionSpec DataModuleConnection::settings() const {
    return TfrmDM::BuildConnectionSpec();
}

void DataModuleConnection::close() {
    m_dm.CloseConnection();
}

bool DataModuleConnection::reopen() {
    return m_dm.OpenConnection();
}

MaintenanceResult BackupDatabaseToArchive(const Database &db, const QString &archivePath,
                                          const MaintenanceProgress &progress) {
    return guarded([&] {
        // There are two steps: 0 of 1 before the backup and 1 of 1 after it.
        report(progress, 0, 1);
        BackupToArchive(db, archivePath);
        report(progress, 1, 1);
        return MaintenanceResult{};
    });
}

MaintenanceResult RestoreDatabaseFromArchive(SharedConnection &shared, const QString &archivePath,
                                             const MaintenanceProgress &progress) {
    const MaintenanceResult result = guarded([&] {
        if (!QFileInfo(archivePath).isFile())
            fail(QStringLiteral("备份文件不存在: %1").arg(QDir::toNativeSeparators(archivePath)));
        // The driver name chooses the back-end: QPSQL takes the server path, any other driver the
        // file path.
        return shared.settings().driver == QLatin1String("QPSQL")
                   ? restoreServer(shared, archivePath, progress)
                   : restoreEmbedded(shared, archivePath, progress);
    });
    // The failure is logged here, once, for either back-end; a success logs nothing.
    if (!result)
        AppendLog(QStringLiteral("恢复数据库失败: %1").arg(result.error));
    return result;
}

MaintenanceResult ClearBusinessData(Database &db, const MaintenanceProgress &progress) {
    return guarded([&] {
        QSet<QString> kept;
        // Both sides are lower-cased, so the kept list matches whatever case the catalog uses.
        for (const QString &name : schema::keptTables())
            kept.insert(name.toLower());
        QStringList tables;
        QSqlQuery list = db.exec(db.dialect().listTablesSql());
        while (list.next())
            if (!kept.contains(list.value(0).toString().toLower()))
                tables << list.value(0).toString();

        Transaction tx(db);
        // Progress counts tables, so an empty list reports 0 of 0. A failed delete throws before
        // commit, and the deletes already done are not committed.
        report(progress, 0, tables.size());
        for (int i = 0; i < tables.size(); ++i) {
            db.exec(QStringLiteral("delete from ") + db.dialect().quoteIdentifier(tables[i]));
            report(progress, i + 1, tables.size());
        }
        tx.commit();
        return MaintenanceResult{};
    });
}

MaintenanceResult ImportAllTables(Database &source, Database &destination,
                                  const MaintenanceProgress &progress) {
    return guarded([&] {
        requireProgramDatabase(source, QStringLiteral("源数据库"));
        requireProgramDatabase(destination, QStringLiteral("目标数据库"));
        // Rows are counted before anything changes, so the progress total stays fixed for the
        // whole import.
        qint64 total = 0;
        for (const schema::Table &table : schema::tables())
            total += countRows(source, table);
        report(progress, 0, total);

        Transaction tx(destination);
        // This is declared after tx, so it is destroyed first: the SQLite cache size is put back
        // after the commit, while tx still exists.
        BulkLoadSettings settings(destination);
        // Every table of the program is emptied before any is filled, including tables the copier
        // later skips.
        for (const schema::Table &table : schema::tables())
            destination.exec(QStringLiteral("delete from ") +
                             destination.dialect().quoteIdentifier(table.name));
        // The names are collected once, after the deletes; each IndexesSetAside looks up its
        // table's indexes in this set.
        const QSet<QString> indexes = indexNames(destination);
        TableCopier copier(source, destination, progress, total);
        for (const schema::Table &table : schema::tables()) {
            IndexesSetAside setAside(destination, table, indexes);
            copier.copy(table);
            setAside.restore();
            // Counters are set after the rows are in, so they continue after the largest copied
            // value.
            continueCounters(destination, table);
        }
        tx.commit();
        MaintenanceResult result;
        result.rows = copier.copied();
        return result;
    });
}

QString TestConnection(const ConnectionSpec &settings) {
    try {
        // The returned connection is destroyed at once; only whether opening throws matters.
        openSeparate(settings, "test-connection");
        return {};
    } catch (const DbError &e) {
        // An empty driver message is replaced by a generic text, so an empty return always means
        // success.
        return e.message().isEmpty() ? QStringLiteral("无法连接") : e.message();
    }
}

ConnectionSpec ServerMaintenanceSpec(const ConnectionSpec &target) {
    ConnectionSpec maintenance = target;
    // postgres is the server's default maintenance database, which can be reached while the target
    // is missing or being replaced.
    maintenance.databaseName = QStringLiteral("postgres");
    return maintenance;
}

bool ServerDatabaseExists(const ConnectionSpec &target) {
    auto server = openSeparate(ServerMaintenanceSpec(target), "install");
    return serverDatabaseExists(*server, target.databaseName);
}

MaintenanceResult InstallServerDatabase(const ConnectionSpec &target, const QString &adminPassword,
                                        const QString &companyName, bool replaceExisting) {
    return guarded([&] {
        if (adminPassword.isEmpty())
            fail(QStringLiteral("创建数据库需要管理员密码"));
        auto server = openSeparate(ServerMaintenanceSpec(target), "install");
        if (serverDatabaseExists(*server, target.databaseName)) {
            if (!replaceExisting)
                fail(QStringLiteral("服务器上已有数据库 %1").arg(target.databaseName));
            // Other sessions are ended before the drop, so the drop does not run while clients are
            // still on the database.
            endOtherSessions(*server, target.databaseName);
            dropServerDatabase(*server, target.databaseName);
        }
        // The database is created empty and filled over a separate connection to it. A failure in
        // that step drops it again.
        createServerDatabase(*server, target.databaseName);
        try {
            auto db = openSeparate(target, "install-schema");
            schema::createSchema(*db, adminPassword, companyName);
        } catch (...) {
            dropServerDatabase(*server, target.databaseName);
            throw;
        }
        return MaintenanceResult{};
    });
}
