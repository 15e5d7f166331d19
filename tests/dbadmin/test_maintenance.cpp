/*
 * Tests backup, clearing, restore, import between the SQLite and PostgreSQL back-ends, installing
 * the server database and trying a connection. MaintenanceTest runs once per back-end; each test
 * starts from addBusinessRows and a TestSharedConnection that counts closes and reopens, so a test
 * can check that a restore reopened the database once and never left it closed. Most checks take a
 * snapshot before the operation and compare it afterwards: tableContents for whole tables,
 * keptContents, index definitions, the data directory listing and stray server databases.
 * ImportTest is skipped without a PostgreSQL cluster and copies data between pairs of
 * TestDatabases. ConnectionTest checks that TestConnection leaves the connection names and the
 * shared Database as they were.
 */
#include "TestDatabase.h"
#include "untArchive.h"
#include "untBackup.h"
#include "untDBCheck.h"
#include "untDBMaintenance.h"
#include "untRecords.h"
#include "untSchema.h"
#include "untStartup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>

namespace {

// Business rows in most kinds of table, with the awkward values: Chinese text with quotes, a
// picture, fractions, a null date, a date-time with milliseconds.
void addBusinessRows(Database &db) {
    // Name and address are bound as parameters, so the quotes and the percent sign reach the table
    // unchanged.
    db.exec(QStringLiteral("insert into Ck (ID, Name, [Add], [Default]) values ('001', ?, ?, 1)"),
            {QStringLiteral("总仓"), QStringLiteral("上海市'南京路' 50%")});
    db.exec(
        QStringLiteral("insert into Stuff (ID, Name, Unit, Ckjj, Image) values ('01001', ?, ?, 12.375, ?)"),
        {QStringLiteral("螺丝"), QStringLiteral("个"), QByteArray("\x00\xFF\xD8 picture", 11)});
    // The birthday is a leap day, and OutDate is an explicit NULL.
    db.exec(QStringLiteral("insert into Employee (ID, Name, Birthday, OutDate) values ('E1', ?, ?, NULL)"),
            {QStringLiteral("张三"), QDateTime(QDate(1980, 2, 29), QTime(0, 0))});
    const QDateTime when(QDate(2024, 3, 15), QTime(9, 30, 15, 250));
    // For i from 1 to 3 this gives IDs RK20240315001 to RK20240315003, dates one to three days
    // after when, amounts 2.5, 5 and 7.5, and money 31.25, 62.5 and 93.75, which is each amount
    // times the unit price of 12.5.
    for (int i = 1; i <= 3; ++i) {
        const QString id = QStringLiteral("RK2024031500%1").arg(i);
        db.exec(QStringLiteral("insert into WlrkMaster (ID, Code, [Date], WarehouseID, Amount, [Money]) "
                               "values (?, '*001', ?, '001', ?, ?)"),
                {id, when.addDays(i), 2.5 * i, 31.25 * i});
        db.exec(QStringLiteral(
                    "insert into WlrkList (ID, StuffID, StuffName, Amount, UnitPrice, [Money], [Date], "
                    "Code, WarehouseID) values (?, '01001', ?, ?, 12.5, ?, ?, '*001', '001')"),
                {id, QStringLiteral("螺丝"), 2.5 * i, 31.25 * i, when.addDays(i)});
        db.exec(QStringLiteral("insert into WlAnalyzer (WarehouseID, Code, [Date], StuffID, Amount, [Money]) "
                               "values ('001', '*001', ?, '01001', ?, ?)"),
                {when.addDays(i), 2.5 * i, 31.25 * i});
    }
    // The stock line agrees with the three receipts: 2.5 + 5 + 7.5 = 15 units, and 15 × 12.5 =
    // 187.5.
    db.exec(QStringLiteral("insert into WlKcl (WarehouseID, StuffID, StuffName, UnitPrice, Amount, [Money]) "
                           "values ('001', '01001', ?, 12.5, 15, 187.5)"),
            {QStringLiteral("螺丝")});
}

qint64 rowCount(Database &db, const QString &table) {
    // The table name is concatenated into the SQL, so callers pass only fixed table names.
    return db.scalar(QStringLiteral("select count(*) from ") + table).toLongLong();
}

// Rows keep the order of tableContents; a row is kept when it begins with a kept table's name
// followed by a bar.
QStringList keptContents(Database &db) {
    QStringList kept;
    for (const QString &row : tableContents(db))
        for (const QString &table : schema::keptTables())
            if (row.startsWith(table + QLatin1Char('|')))
                kept << row;
    return kept;
}

// The index definitions of the database, sorted.
QStringList indexDefinitions(Database &db) {
    // SQLite's automatic indexes have a null sql column, so they show up as empty strings; they
    // are still counted and compared.
    QSqlQuery q =
        db.exec(db.kind() == Dialect::Kind::Postgres
                    ? QStringLiteral("select indexdef from pg_indexes where schemaname = current_schema()")
                    : QStringLiteral("select sql from sqlite_master where type = 'index'"));
    QStringList definitions;
    while (q.next())
        definitions << q.value(0).toString();
    // Sorting makes the comparison independent of the order in which the catalogue returns
    // indexes.
    definitions.sort();
    return definitions;
}

QString readAll(const QString &file) {
    QFile f(file);
    // The open result is not checked: a missing file reads as an empty string.
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// The shared connection of a test: the test database, closed and opened again by a restore.
class TestSharedConnection : public SharedConnection {
public:
    // Holds a reference, so the TestDatabase must outlive this object.
    explicit TestSharedConnection(TestDatabase &test) : m_test(test) {}
    ConnectionSpec settings() const override { return m_test.settings(); }
    void close() override {
        m_test.close();
        ++closes;
    }
    // The count goes up before the attempt, so a failed reopen is counted too; a DbError becomes
    // false instead of escaping.
    bool reopen() override {
        ++reopens;
        try {
            m_test.reopen();
        } catch (const DbError &) {
            return false;
        }
        // After a successful reopen the process-wide shared Database points at the test's reopened
        // connection again.
        Database::setShared(&m_test.db());
        return true;
    }
    int closes = 0;
    int reopens = 0;

private:
    TestDatabase &m_test;
};

class MaintenanceTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A skipped back-end returns here, with no rows and a null m_shared.
        if (IsSkipped())
            return;
        // Points the program directory at the temporary home, which is where the password check
        // reads log.txt.
        SetProgramDir(m_home.path());
        addBusinessRows(db());
        // Created after the rows are added, so it wraps a database that already holds them.
        m_shared = std::make_unique<TestSharedConnection>(testDb());
    }

    QString archive(const QString &name) const {
        // Backups sit in their own temporary directory, with the extension of the back-end under
        // test.
        return m_backups.filePath(
            name + BackupArchiveExtension(isPostgres() ? Dialect::Kind::Postgres : Dialect::Kind::Sqlite));
    }

    // Databases the restore made on the server besides the test's own (none may stay behind).
    int strayServerDatabases() {
        if (!isPostgres())
            return 0;
        // The LIKE pattern escapes the underscore, so it matches only names made of the test
        // database's name, a literal underscore and anything after it.
        auto server = Database::open(postgresSpec(QStringLiteral("postgres")), QStringLiteral("stray-check"));
        return server
            ->scalar(QStringLiteral("select count(*) from pg_database where datname like ?"),
                     {testDb().location() + QStringLiteral("\\_%")})
            .toInt();
    }

    QStringList dataDirectoryEntries() {
        // Only the embedded back-end has a data directory; on the server this stays empty, so the
        // comparisons pass trivially.
        if (isPostgres())
            return {};
        // Hidden entries are listed as well, so a journal or temporary file left next to the data
        // file changes the result.
        return QFileInfo(testDb().location())
            .dir()
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_home;
    QTemporaryDir m_backups;
    std::unique_ptr<TestSharedConnection> m_shared;
};

TEST_P(MaintenanceTest, BackupClearRestoreGivesBackEveryTable) {
    const QStringList before = tableContents(db());
    const QStringList keptBefore = keptContents(db());
    const QString file = archive(QStringLiteral("月底备份"));

    int progressCalls = 0;
    // The progress callback must run at least once; its arguments are ignored here.
    ASSERT_TRUE(BackupDatabaseToArchive(db(), file, [&](qint64, qint64) { ++progressCalls; }));
    EXPECT_GT(progressCalls, 0);
    // The archive holds exactly one entry, named after the archive's stem with .bak.
    EXPECT_EQ(ArchiveEntries(file), QStringList{QStringLiteral("月底备份.bak")});
    EXPECT_EQ(QDir(m_backups.path()).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});

    const MaintenanceResult cleared = ClearBusinessData(db());
    ASSERT_TRUE(cleared) << cleared.error.toStdString();
    for (const char *table : {"Ck", "Stuff", "Employee", "WlrkMaster", "WlrkList", "WlAnalyzer", "WlKcl"})
        EXPECT_EQ(rowCount(db(), QString::fromLatin1(table)), 0) << table;
    EXPECT_EQ(keptContents(db()), keptBefore); // users, company, settings, codes, number styles
    // Guards against a vacuous comparison: with no kept rows, the check above would pass for any
    // clear.
    EXPECT_GT(keptBefore.size(), 15);

    // Taken after the clear, so the check after the restore is that it leaves nothing extra beside
    // the data file.
    const QStringList entriesBefore = dataDirectoryEntries();
    const MaintenanceResult restored = RestoreDatabaseFromArchive(*m_shared, file);
    ASSERT_TRUE(restored) << restored.error.toStdString();
    EXPECT_EQ(m_shared->reopens, 1);
    EXPECT_EQ(tableContents(db()), before);
    EXPECT_EQ(strayServerDatabases(), 0);
    EXPECT_EQ(dataDirectoryEntries(), entriesBefore);
    EXPECT_TRUE(QFileInfo::exists(file)); // the archive stays; its unpacked copy does not
    EXPECT_EQ(QDir(m_backups.path()).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});

    // The restored database takes new rows with fresh counters.
    db().exec(QStringLiteral("insert into WlrkMaster (ID, Code) values ('RK9', '*001')"));
    // The insert leaves out No; 4 shows that numbering continues after the three restored receipts
    // rather than starting again.
    EXPECT_EQ(db().scalar(QStringLiteral("select No from WlrkMaster where ID = 'RK9'")).toInt(), 4);
}

// A restore sees other workstations' sessions ended (server) and is refused while another program
// still writes the data file (embedded).
TEST_P(MaintenanceTest, RestoreReplacesTheDatabaseUnderOtherSessions) {
    const QString file = archive(QStringLiteral("x"));
    ASSERT_TRUE(BackupDatabaseToArchive(db(), file));
    // Ck is emptied after the backup, so a successful restore shows up as one warehouse row coming
    // back.
    db().exec(QStringLiteral("delete from Ck"));
    // The second session is opened after the delete and must see the empty table.
    auto other = testDb().openAnother(QStringLiteral("other-workstation"));
    ASSERT_EQ(rowCount(*other, QStringLiteral("Ck")), 0);

    const MaintenanceResult restored = RestoreDatabaseFromArchive(*m_shared, file);
    EXPECT_EQ(m_shared->reopens, 1);
    if (isPostgres()) {
        ASSERT_TRUE(restored) << restored.error.toStdString();
        EXPECT_EQ(rowCount(db(), QStringLiteral("Ck")), 1);
    } else {
        // The other connection keeps the write-ahead journal alive: the file is left alone.
        EXPECT_FALSE(restored);
        EXPECT_EQ(rowCount(db(), QStringLiteral("Ck")), 0);
        EXPECT_EQ(rowCount(*other, QStringLiteral("Ck")), 0);
    }
}

// make writes a bad archive at bad, starting from the good archive, and may use scratch for
// intermediate files.
struct BadArchive {
    const char *name;
    std::function<void(const QString &good, const QString &bad, QTemporaryDir &scratch)> make;
};

void copyFile(const QString &from, const QString &to) {
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to));
}

void writeBytes(const QString &file, const QByteArray &bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readBytes(const QString &file) {
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

TEST_P(MaintenanceTest, WrongDamagedOrForeignArchivesAreRefusedWithTheDataIntact) {
    const QString good = archive(QStringLiteral("good"));
    ASSERT_TRUE(BackupDatabaseToArchive(db(), good));
    const Dialect::Kind other = isPostgres() ? Dialect::Kind::Sqlite : Dialect::Kind::Postgres;

    const std::vector<BadArchive> cases = {
        {"damaged in the middle",
         [](const QString &g, const QString &b, QTemporaryDir &) {
             QByteArray bytes = readBytes(g);
             // Flips 64 bytes starting one third into the file; for a 3000-byte archive that is
             // bytes 1000 to 1063.
             for (int i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i)
                 bytes[i] = char(bytes[i] ^ 0x5A);
             writeBytes(b, bytes);
         }},
        {"truncated",
         [](const QString &g, const QString &b, QTemporaryDir &) {
             // Keeps the first half of the archive.
             writeBytes(b, readBytes(g).left(readBytes(g).size() / 2));
         }},
        {"holds another file name",
         [](const QString &g, const QString &b, QTemporaryDir &) {
             copyFile(g, b);
         }}, // good.bak inside bad.*
        {"of the other back-end",
         [&](const QString &, const QString &b, QTemporaryDir &scratch) {
             // The inner file gets the name that ArchiveCopyPath gives for bad, so only its
             // contents are foreign.
             const QString copy = scratch.filePath(QFileInfo(ArchiveCopyPath(b)).fileName());
             if (other == Dialect::Kind::Sqlite) {
                 TestDatabase foreignDb(Backend::Sqlite);
                 BackupDatabase(foreignDb.db(), copy);
             } else if (postgresConfigured()) {
                 TestDatabase foreignDb(Backend::Postgres);
                 BackupDatabase(foreignDb.db(), copy);
             } else {
                 // Without a configured server, a short header and 4096 filler bytes take the
                 // place of a real server backup.
                 writeBytes(copy, QByteArray("PGDMP\x01\x0e\x00", 8) + QByteArray(4096, 'x'));
             }
             PackFile(copy, b);
         }},
        {"of another program",
         [&](const QString &, const QString &b, QTemporaryDir &scratch) {
             const QString copy = scratch.filePath(QFileInfo(ArchiveCopyPath(b)).fileName());
             // A database of the same back-end that holds only a notes table, packed the same way
             // as a real backup.
             TestDatabase foreignDb(GetParam(), false);
             foreignDb.db().exec(QStringLiteral("create table notes (body text)"));
             BackupDatabase(foreignDb.db(), copy);
             PackFile(copy, b);
         }},
        {"not a database",
         [](const QString &, const QString &b, QTemporaryDir &scratch) {
             const QString copy = scratch.filePath(QFileInfo(ArchiveCopyPath(b)).fileName());
             writeBytes(copy, QByteArray("just some text, not a database\n").repeated(200));
             PackFile(copy, b);
         }},
    };

    const QStringList before = tableContents(db());
    const QStringList entriesBefore = dataDirectoryEntries();
    for (const BadArchive &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh scratch directory; bad keeps the same path and is overwritten by
        // each case.
        QTemporaryDir scratch;
        const QString bad = archive(QStringLiteral("bad"));
        c.make(good, bad, scratch);
        const int reopensBefore = m_shared->reopens;
        const MaintenanceResult result = RestoreDatabaseFromArchive(*m_shared, bad);
        EXPECT_FALSE(result);
        EXPECT_FALSE(result.error.isEmpty());
        // Every close must be matched by a reopen, and each refused restore may reopen at most
        // once.
        EXPECT_EQ(m_shared->reopens, m_shared->closes); // never left closed
        EXPECT_LE(m_shared->reopens - reopensBefore, 1);
        EXPECT_EQ(tableContents(db()), before);
        EXPECT_EQ(dataDirectoryEntries(), entriesBefore);
        EXPECT_EQ(strayServerDatabases(), 0);
    }
    // Runs only when a test password is set; the log is the one in the temporary home set in
    // SetUp.
    const QString password = qEnvironmentVariable("WARV_TEST_PG_PASSWORD");
    if (!password.isEmpty()) {
        EXPECT_FALSE(readAll(m_home.filePath(QStringLiteral("log.txt"))).contains(password));
    }
}

// A statement that fails part-way: a trigger on the last table in list order refuses deletes.
void refuseDeletes(Database &db, const QString &table) {
    // SQLite can abort from inside the trigger; PostgreSQL needs a trigger function first, so this
    // runs once per database because the function name is fixed.
    if (db.kind() == Dialect::Kind::Sqlite) {
        db.exec(QStringLiteral("create trigger refuse_delete before delete on %1 begin select raise(abort, "
                               "'locked'); end")
                    .arg(table));
    } else {
        db.exec(QStringLiteral("create function refuse_delete() returns trigger language plpgsql as $$ begin "
                               "raise exception 'locked'; end $$"));
        db.exec(
            QStringLiteral("create trigger refuse_delete before delete on %1 for each row execute function "
                           "refuse_delete()")
                .arg(table));
    }
}

TEST_P(MaintenanceTest, FailingClearLeavesEveryRowAndSaysWhy) {
    // The trigger fires only when a row is deleted, so the table needs a row for the clear to
    // fail.
    db().exec(QStringLiteral("insert into ZzcxList (ID, StuffID) values ('ZZ1', '01001')"));
    refuseDeletes(db(), QStringLiteral("ZzcxList"));
    const QStringList before = tableContents(db());
    const MaintenanceResult result = ClearBusinessData(db());
    EXPECT_FALSE(result);
    // The error text carries the trigger's message.
    EXPECT_TRUE(result.error.contains(QLatin1String("locked"))) << result.error.toStdString();
    EXPECT_EQ(tableContents(db()), before);
}

WARV_INSTANTIATE_BACKENDS(MaintenanceTest);

// ---- import between the back-ends ---------------------------------------------------------------

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!postgresConfigured())
            GTEST_SKIP() << "no PostgreSQL test cluster (run the README's test command)";
        SetProgramDir(m_home.path());
    }
    QTemporaryDir m_home;
};

TEST_F(ImportTest, SqliteToPostgresAndBackGivesEqualTablesAndCountersGoOn) {
    TestDatabase sqlite(Backend::Sqlite);
    addBusinessRows(sqlite.db());
    // Text holding what the bulk paths give a meaning: separators, escapes, the null marker.
    sqlite.db().exec(QStringLiteral("insert into Ck (ID, Name, [Add]) values ('002', ?, ?)"),
                     {QStringLiteral("a\tb\nc\r\\N"), QStringLiteral("\\x41 \\ ''")});
    TestDatabase server(Backend::Postgres);
    // This row is not in the SQLite source, and the import must leave the server with exactly the
    // source's rows.
    server.db().exec(QStringLiteral("insert into Ck (ID, Name) values ('999', ?)"),
                     {QStringLiteral("旧仓库")});

    // Index definitions are recorded before the import so the test can check the import leaves
    // none extra and none missing.
    const QStringList serverIndexes = indexDefinitions(server.db());
    QList<QPair<qint64, qint64>> steps;
    const MaintenanceResult there = ImportAllTables(sqlite.db(), server.db(), [&](qint64 done, qint64 total) {
        steps.append({done, total});
    });
    ASSERT_TRUE(there) << there.error.toStdString();
    const QStringList original = tableContents(sqlite.db());
    EXPECT_EQ(tableContents(server.db()), original);
    EXPECT_EQ(indexDefinitions(server.db()), serverIndexes);
    // The reported row count must equal the number of lines tableContents gives for the source.
    EXPECT_EQ(there.rows, original.size());
    ASSERT_FALSE(steps.isEmpty());
    // The last progress step reports done equal to total.
    EXPECT_EQ(steps.last(), qMakePair(qint64(original.size()), qint64(original.size())));
    // At least one step per table in the schema.
    EXPECT_GE(steps.size(), int(schema::tables().size())); // the bar moves per table

    // Counters continue after the largest copied value.
    server.db().exec(QStringLiteral("insert into WlrkMaster (ID, Code) values ('RK9', '*001')"));
    EXPECT_EQ(server.db().scalar(QStringLiteral("select No from WlrkMaster where ID = 'RK9'")).toInt(), 4);
    server.db().exec(
        QStringLiteral("insert into WlAnalyzer (WarehouseID, Code, StuffID) values ('002', '*001', 'x')"));
    // The three imported analyzer rows leave the next generated ID at 4.
    EXPECT_EQ(server.db().scalar(QStringLiteral("select max(ID) from WlAnalyzer")).toInt(), 4);
    server.db().exec(QStringLiteral("delete from WlrkMaster where ID = 'RK9'"));
    // Both test rows are removed again, so the server once more equals the original before it is
    // copied back.
    server.db().exec(QStringLiteral("delete from WlAnalyzer where ID = 4"));

    TestDatabase back(Backend::Sqlite);
    const QStringList backIndexes = indexDefinitions(back.db());
    const MaintenanceResult home = ImportAllTables(server.db(), back.db());
    ASSERT_TRUE(home) << home.error.toStdString();
    EXPECT_EQ(tableContents(back.db()), original);
    // The copy back must also leave the fresh SQLite database's indexes as they were.
    EXPECT_EQ(indexDefinitions(back.db()), backIndexes);
}

// The destination refuses a row (a unique index the source does not have): nothing of the import
// stays, in either direction.
TEST_F(ImportTest, FailingImportLeavesTheDestinationAsItWas) {
    for (const Backend destinationKind : {Backend::Postgres, Backend::Sqlite}) {
        SCOPED_TRACE(destinationKind == Backend::Postgres ? "into PostgreSQL" : "into SQLite");
        // The source is always the other back-end, so both import directions are tested.
        TestDatabase source(destinationKind == Backend::Postgres ? Backend::Sqlite : Backend::Postgres);
        addBusinessRows(source.db());
        TestDatabase destination(destinationKind);
        destination.db().exec(QStringLiteral("insert into Ck (ID, Name) values ('999', ?)"),
                              {QStringLiteral("旧仓库")});
        // The source's three WlrkList rows all have StuffID 01001, so the second of them breaks
        // this index.
        destination.db().exec(QStringLiteral("create unique index one_line_per_item on WlrkList (StuffID)"));
        // The snapshot includes the existing 999 warehouse row, which must survive the failed
        // import.
        const QStringList before = tableContents(destination.db());

        const MaintenanceResult result = ImportAllTables(source.db(), destination.db());
        EXPECT_FALSE(result);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(tableContents(destination.db()), before);
        // No transaction may be left open after the failure.
        EXPECT_EQ(destination.db().transactionDepth(), 0);
    }
}

TEST_F(ImportTest, ASourceWithoutTheProgramsTablesIsRefused) {
    TestDatabase empty(Backend::Sqlite, false);
    TestDatabase server(Backend::Postgres);
    const QStringList before = tableContents(server.db());
    // The server keeps exactly what it had before.
    EXPECT_FALSE(ImportAllTables(empty.db(), server.db()));
    EXPECT_EQ(tableContents(server.db()), before);
}

// ---- installing the server database ---------------------------------------------------------------

TEST_F(ImportTest, InstallCreatesTheDatabaseAndReplacesAnOldOneOnlyWhenAsked) {
    // Id128 gives 32 hex digits; taking ten of them gives each run its own database name.
    const QString name =
        QStringLiteral("warv_install_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    const ConnectionSpec target = postgresSpec(name);
    auto server = Database::open(postgresSpec(QStringLiteral("postgres")), QStringLiteral("install-test"));
    // Declared after server and before the later sessions, so it is destroyed before server and
    // after them, and still drops the database when an ASSERT ends the test early; FORCE ends any
    // session still connected.
    struct DropAtEnd {
        Database &server;
        QString name;
        ~DropAtEnd() { server.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name)); }
    } dropAtEnd{*server, name};

    EXPECT_FALSE(ServerDatabaseExists(target));
    // An empty password is refused, and the database must not be created.
    EXPECT_FALSE(InstallServerDatabase(target, QString(), QStringLiteral("甲公司"), false)); // no password
    EXPECT_FALSE(ServerDatabaseExists(target));

    const MaintenanceResult installed =
        InstallServerDatabase(target, QStringLiteral("pw"), QStringLiteral("甲公司"), false);
    ASSERT_TRUE(installed) << installed.error.toStdString();
    // The new database must pass the readiness check.
    EXPECT_TRUE(CheckDatabase(target).ready());
    {
        // The block closes this connection before the next install.
        auto db = Database::open(target, QStringLiteral("installed"));
        EXPECT_EQ(db->scalar(QStringLiteral("select CorpName from Corp")).toString(),
                  QStringLiteral("甲公司"));
        EXPECT_EQ(rowCount(*db, QStringLiteral("Operator")), 1);
        db->exec(QStringLiteral("insert into Ck (ID, Name) values ('001', 'x')"));
    }

    // A second install without leave to replace changes nothing.
    EXPECT_FALSE(InstallServerDatabase(target, QStringLiteral("pw"), QString(), false));
    auto session = Database::open(target, QStringLiteral("other-session"));
    EXPECT_EQ(rowCount(*session, QStringLiteral("Ck")), 1);

    // Replacing ends the other session and leaves a fresh database.
    const MaintenanceResult replaced = InstallServerDatabase(target, QStringLiteral("pw2"), QString(), true);
    ASSERT_TRUE(replaced) << replaced.error.toStdString();
    session.reset();
    auto fresh = Database::open(target, QStringLiteral("fresh"));
    EXPECT_EQ(rowCount(*fresh, QStringLiteral("Ck")), 0);
    // An empty company name gives the schema's default company name.
    EXPECT_EQ(fresh->scalar(QStringLiteral("select CorpName from Corp")).toString(),
              QString::fromUtf8(schema::kDefaultCompanyName));
}

TEST(ConnectionTest, TestConnectionUsesASeparateConnectionAndNamesNoPassword) {
    TestDatabase sqlite(Backend::Sqlite);
    // The shared Database is set first so the test can check that TestConnection leaves it alone.
    Database::setShared(&sqlite.db());
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    // An empty string means the connection worked; any other result is an error message.
    EXPECT_TRUE(TestConnection(sqlite.settings()).isEmpty());
    EXPECT_FALSE(
        TestConnection(BuildConnectionStringOfAccess(QStringLiteral("/nonexistent/WARV.DB3"))).isEmpty());
    const QString error =
        TestConnection(BuildConnectionStringOfMSSQL(QStringLiteral("127.0.0.1,1"), QStringLiteral("warv"),
                                                    QStringLiteral("sa"), QStringLiteral("geheim-123")));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains(QLatin1String("geheim-123")));
    // Every connection TestConnection opened must be removed again.
    EXPECT_EQ(QSqlDatabase::connectionNames(), connectionsBefore);
    EXPECT_EQ(Database::shared(), &sqlite.db());
    // Cleared before the SQLite database is destroyed at the end of the test.
    Database::setShared(nullptr);
}

} // namespace
