/*
 * Checks the link store (a SQLite settings file in the program directory), the startup of TfrmDM
 * and the program's `--init` and `--link` command-line modes. ProgramDirTest gives each test a
 * fresh temporary program directory and resets the process-wide DBLink and RunInfo state, which
 * the store, TfrmDM and the log all go through. Store tests sometimes open the same file through a
 * second, separately named QSqlDatabase connection to plant foreign rows, triggers or tables, then
 * read it back through LinkStore. Command-line tests run the program as a child process on the
 * directory. The PostgreSQL tests skip themselves when no test cluster is configured.
 */
#include "ProgramRun.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "untDBInit.h"
#include "untDM.h"
#include "untLinkStore.h"
#include "untLog.h"
#include "untPassword.h"
#include "untRecords.h"
#include "untSchema.h"
#include "untStartup.h"

#include <QRegularExpression>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// A program directory of its own for each test, with the records pointing at it.
class ProgramDirTest : public ::testing::Test {
protected:
    // The program directory and the connection settings are process-wide. They are reset before
    // every test, so a DBLink or Connected flag left by an earlier test cannot leak into this one.
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        SetProgramDir(m_home.path());
        DBLink() = TDBLink();
        RunInfo().Connected = false;
    }
    // ProgramDir is joined without a separator, so it ends in one. For example, file("Data/") is
    // what the startup test expects DBLink().DBPath to be.
    QString file(const QString &name) const { return RunInfo().ProgramDir + name; }
    LinkStore store() const { return LinkStore(LinkStore::defaultPath()); }
    QString readFile(const QString &name) const {
        QFile f(file(name));
        // The open result is not checked, so a missing file reads as an empty string rather than
        // failing the test. The log tests therefore check contents, not existence.
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

    // Runs the program on this directory with the arguments, the standard input and extra environment.
    std::pair<int, QString> runProgram(const QStringList &arguments, const QByteArray &input = {},
                                       const QStringList &environment = {}) const {
        // The child process gets this test's temporary directory as its program directory. Its
        // exit code and output come back as a pair.
        return RunProgram(m_home.path(), arguments, input, environment);
    }

    // Removed with everything in it when the fixture is destroyed, so nothing written by one test
    // is seen by the next.
    QTemporaryDir m_home;
};

using LinkStoreTest = ProgramDirTest;

// Keys are matched regardless of case in reads, writes and removals. Writing an existing key
// replaces its value instead of adding a second row.
TEST_F(LinkStoreTest, KeysMatchWithoutCaseAndWritesReplaceRows) {
    store().createEmpty();
    // A freshly created store reads an unknown key as an empty string, not as an error.
    EXPECT_EQ(store().read(QStringLiteral("DBNAME")), QString()); // empty store, no table yet

    store().write({{QStringLiteral("DBName"), QStringLiteral("SHOP")},
                   {QStringLiteral("UserName"), QStringLiteral("clerk")}});
    EXPECT_EQ(store().read(QStringLiteral("DBNAME")), QStringLiteral("SHOP"));
    EXPECT_EQ(store().read(QStringLiteral("username")), QStringLiteral("clerk"));

    store().write({{QStringLiteral("DBNAME"), QStringLiteral("OTHER")}});
    EXPECT_EQ(store().read(QStringLiteral("DBName")), QStringLiteral("OTHER"));
    store().remove({QStringLiteral("dbname")});
    EXPECT_EQ(store().read(QStringLiteral("DBName")), QString());
}

TEST_F(LinkStoreTest, RowsOfAnotherProductReadAsEmpty) {
    store().write({{QStringLiteral("IP"), QStringLiteral("ours")}});
    {
        // A second connection on the same file inserts a row whose third column names another
        // product. The read below must ignore that row.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(store().path());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("insert into LinkInfo values ('DBPATH', '/elsewhere/', 'OTHER')")));
        db.close();
    }
    // Removed only after the block, so the QSqlDatabase and QSqlQuery objects using the connection
    // are destroyed first, as Qt requires for removeDatabase.
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    EXPECT_EQ(store().read(QStringLiteral("DBPATH")), QString());
    EXPECT_EQ(store().read(QStringLiteral("IP")), QStringLiteral("ours"));
}

// After every write, the file's modification time is set to LinkStore::stampTime(), and group
// read, other read and other write are all cleared.
TEST_F(LinkStoreTest, EveryWriteStampsTheFileTimeAndKeepsItPrivate) {
    store().write({{QStringLiteral("UserPwd"), QStringLiteral("secret")}});
    const QFileInfo info(store().path());
    EXPECT_EQ(info.lastModified(), LinkStore::stampTime());
    EXPECT_EQ(info.permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST_F(LinkStoreTest, WritesReplaceTheFileWholeAndAFailedOneLeavesItAlone) {
    store().write({{QStringLiteral("DBKIND"), QStringLiteral("0")}});
    // A reader that opened the store before a write keeps the settings it saw: the write makes a new
    // file and renames it over the old one instead of changing it in place.
    QFile before(store().path());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    store().write({{QStringLiteral("DBKIND"), QStringLiteral("1")}});
    before.seek(0);
    // The old handle still sees the old bytes, which holds only if the write replaced the file
    // rather than rewriting it.
    EXPECT_EQ(before.readAll(), old);
    EXPECT_EQ(store().read(QStringLiteral("DBKIND")), QStringLiteral("1"));

    // A write that fails half-way (here: the second row is refused) changes nothing at all.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("trap"));
        db.setDatabaseName(store().path());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The trigger lets the DBKIND row in but aborts the IP row. The two-row write below
        // therefore fails after its first row.
        ASSERT_TRUE(q.exec(QStringLiteral("create trigger refuse before insert on LinkInfo when new.DName = "
                                          "'IP' begin select raise(abort, 'refused'); end")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("trap"));
    // Snapshot of the file before the failing write, compared byte for byte afterwards.
    const QByteArray intact = readFile(QStringLiteral("LinkInfo.ocx")).toUtf8();
    const QFileInfo stamp(store().path());
    // The failure surfaces as a DbError, and the DBKIND value from the first row of the same call
    // must not survive it.
    EXPECT_THROW(store().write({{QStringLiteral("DBKIND"), QStringLiteral("0")},
                                {QStringLiteral("IP"), QStringLiteral("elsewhere")}}),
                 DbError);
    EXPECT_EQ(readFile(QStringLiteral("LinkInfo.ocx")).toUtf8(), intact);
    EXPECT_EQ(store().read(QStringLiteral("DBKIND")), QStringLiteral("1"));
    // Hidden files are listed too, so a leftover temporary or journal file from the failed write
    // would show up here.
    EXPECT_EQ(QDir(m_home.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("LinkInfo.ocx")}); // no temporary file left behind
}

using StartupTest = ProgramDirTest;

// With no store at all, startup ends as ChecksFailed. It writes I003 to the log and shows one
// message box, and it creates no database file.
TEST_F(StartupTest, MissingLinkStoreLogsI003WarnsAndConnectsNothing) {
    TfrmDM dm;
    EXPECT_EQ(dm.start(), TfrmDM::StartState::ChecksFailed);
    EXPECT_FALSE(RunInfo().Connected);
    // Log lines for the error ID end with CR LF.
    EXPECT_TRUE(readFile(QStringLiteral("log.txt")).contains(QStringLiteral(" Error ID I003\r\n")));
    ASSERT_EQ(testMessages().shown().size(), 1);
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("初始化"));
    EXPECT_TRUE(testMessages().lastText().startsWith(QStringLiteral("系统初始化失败!\n请联系软件作者")));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("Data/WARV.DB3"))));
    // The working directories and files are there all the same.
    for (const char *path : {"Data", "Backup", "log.txt", "config.ini"})
        EXPECT_TRUE(QFileInfo::exists(file(QString::fromLatin1(path)))) << path;
}

TEST_F(StartupTest, UnreadableLinkStoreIsReportedLikeAMissingOne) {
    // Creates a LinkInfo table whose columns differ from the store's layout. The store must refuse
    // this table instead of reading it.
    const auto foreignTable = [&] {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(store().path());
        db.open();
        QSqlQuery(db).exec(QStringLiteral("create table LinkInfo (Key TEXT, Value TEXT)"));
        db.close();
    };
    const struct {
        const char *name;
        std::function<void()> make;
        const char *reason;
    } cases[] = {
        {"random bytes",
         [&] {
             QFile f(store().path());
             f.open(QIODevice::WriteOnly);
             // 3000 bytes that form no SQLite file.
             f.write(QByteArray(3000, '\x17'));
         },
         "文件格式不符"},
        {"another table layout",
         [&] {
             foreignTable();
             // The helper's QSqlDatabase is already out of scope here, so the connection can be
             // removed.
             QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
         },
         "缺少列 DName, DValue, Note"},
    };
    // Each case starts without a store, log or recorded messages, so the single message and the
    // log reason belong to that case alone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(store().path());
        QFile::remove(file(QStringLiteral("log.txt")));
        testMessages().clear();
        c.make();
        // Reading either broken store throws, and startup then reports it just like a missing
        // store, with the specific reason written into the log.
        EXPECT_THROW(store().read(QStringLiteral("DBKIND")), DbError);

        TfrmDM dm;
        EXPECT_EQ(dm.start(), TfrmDM::StartState::ChecksFailed);
        EXPECT_FALSE(RunInfo().Connected);
        const QString log = readFile(QStringLiteral("log.txt"));
        EXPECT_TRUE(log.contains(QStringLiteral(" Error ID I003\r\n")));
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.reason))) << log.toStdString();
        ASSERT_EQ(testMessages().shown().size(), 1);
        EXPECT_TRUE(testMessages().lastText().startsWith(QStringLiteral("系统初始化失败!")));
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("Data/WARV.DB3"))));
    }
}

// An empty store yields the defaults: kind 0 (the embedded file), a local location, the program's
// Data/ directory, database WARV and user sa.
TEST_F(StartupTest, EmptyStoreMeansTheEmbeddedFileInTheDataDirectory) {
    store().createEmpty();
    TfrmDM dm;
    // Start stops at NoDatabase without creating the file or showing a message. Creating it is
    // left to InitializeDatabase.
    EXPECT_EQ(dm.start(), TfrmDM::StartState::NoDatabase); // a first start: none is created here
    EXPECT_EQ(DBLink().DBKind, 0);
    EXPECT_EQ(DBLink().DBAdd, QStringLiteral("本地"));
    EXPECT_EQ(DBLink().DBPath, file(QStringLiteral("Data/")));
    EXPECT_EQ(DBLink().IP, QStringLiteral("(local)"));
    EXPECT_EQ(DBLink().DBName, QStringLiteral("WARV"));
    EXPECT_EQ(DBLink().UserName, QStringLiteral("sa"));
    EXPECT_EQ(TfrmDM::AccessDataFile(), file(QStringLiteral("Data/WARV.DB3")));
    EXPECT_FALSE(QFile::exists(TfrmDM::AccessDataFile()));
    EXPECT_TRUE(testMessages().shown().isEmpty());

    // After InitializeDatabase creates the file, OpenConnection succeeds, and the data module's
    // connection becomes the shared one.
    ASSERT_EQ(InitializeDatabase(QStringLiteral("pw")).outcome, DatabaseInitResult::Outcome::Created);
    EXPECT_TRUE(dm.OpenConnection());
    EXPECT_TRUE(RunInfo().Connected);
    EXPECT_EQ(Database::shared(), dm.ADOConn());
    // A newly created database holds 7 rows in IDStyle.
    EXPECT_EQ(Database::shared()->scalar(QStringLiteral("select count(*) from IDStyle")).toInt(), 7);
}

TEST_F(StartupTest, UnreachableServerLeavesTheFlagFalseWithoutAMessage) {
    // Kind 1 is the server. The IP value has the form "host,port", and port 1 on the loopback
    // address gives a connection that fails.
    store().write({{QStringLiteral("DBKIND"), QStringLiteral("1")},
                   {QStringLiteral("IP"), QStringLiteral("127.0.0.1,1")}});
    TfrmDM dm;
    // A failed server connection ends as NotConnected with no message shown, unlike a broken
    // store.
    EXPECT_EQ(dm.start(), TfrmDM::StartState::NotConnected);
    EXPECT_EQ(DBLink().DBKind, 1);
    EXPECT_FALSE(RunInfo().Connected);
    EXPECT_TRUE(testMessages().shown().isEmpty());
}

TEST_F(StartupTest, NonNumericKindAndBackslashedPathAreRead) {
    // A kind that is not a number falls back to 0. Backslashes in the path become slashes and a
    // trailing slash is added, so "D:\data" reads as "D:/data/".
    store().write({{QStringLiteral("DBKIND"), QStringLiteral("abc")},
                   {QStringLiteral("DBPATH"), QStringLiteral("D:\\data")}});
    TfrmDM::ReadConnectionSettings();
    EXPECT_EQ(DBLink().DBKind, 0);
    EXPECT_EQ(DBLink().DBPath, QStringLiteral("D:/data/"));
}

TEST_F(StartupTest, LogLinesCarryTimeAndMessage) {
    store().createEmpty();
    // The whole log is matched with ^ and $. The passing startup checks must therefore write
    // nothing to it, and the one appended line has the form "yyyy-MM-dd HH:mm:ss: message" ending
    // in a plain newline.
    ASSERT_TRUE(RunStartupChecks());
    AppendLog(QStringLiteral("错误信息: 测试"));
    const QString log = readFile(QStringLiteral("log.txt"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}: 错误信息: 测试\\n$"))
            .match(log)
            .hasMatch())
        << log.toStdString();
}

TEST_F(StartupTest, ScriptedInstallCreatesOnceAndThenLeavesTheDatabaseAlone) {
    const auto run = [&](const QStringList &extra) {
        // Every run uses --init, and the extra arguments follow it.
        return runProgram(QStringList{QStringLiteral("--init")} + extra);
    };
    // Without a password nothing can be created.
    auto [rc, out] = run({});
    // Without --admin-password the run fails, and no database file is made.
    EXPECT_NE(rc, 0);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("Data/WARV.DB3"))));

    std::tie(rc, out) = run({QStringLiteral("--admin-password"), QStringLiteral("pw1"),
                             QStringLiteral("--company"), QStringLiteral("东方五金")});
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("已创建数据库"))) << out.toStdString();
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("LinkInfo.ocx"))));

    // A second --init with a different password reports that nothing was changed. The
    // administrator password and company checked below stay those of the first run.
    std::tie(rc, out) = run({QStringLiteral("--admin-password"), QStringLiteral("pw2")});
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(out.contains(QStringLiteral("未作改动"))) << out.toStdString();

    auto db = Database::open(BuildConnectionStringOfAccess(file(QStringLiteral("Data/WARV.DB3"))),
                             QStringLiteral("check"));
    const QString pwd =
        db->scalar(QStringLiteral("select PWD from Operator where OperatorID = 'admin'")).toString();
    // The stored PWD value is checked with password::verify against the first password, not
    // compared as text.
    EXPECT_TRUE(password::verify(pwd, QStringLiteral("pw1")));
    EXPECT_EQ(db->scalar(QStringLiteral("select CorpName from Corp")).toString(), QStringLiteral("东方五金"));

    // A program directory that does not exist yet is made.
    const QString fresh = file(QStringLiteral("new/shop"));
    // The program directory here does not exist before the run. --init creates it along with
    // Data/WARV.DB3.
    std::tie(rc, out) = RunProgram(
        fresh, {QStringLiteral("--init"), QStringLiteral("--admin-password"), QStringLiteral("pw")}, {}, {});
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_TRUE(QFile::exists(fresh + QStringLiteral("/Data/WARV.DB3")));
}

TEST_F(StartupTest, LinkCommandWritesTheWholeStoreWithThePasswordFromInputOnly) {
    const auto value = [&](const char *key) {
        return store().read(QString::fromLatin1(key));
    };
    // The password comes on standard input only. It must not appear in the output, yet it is
    // stored in full, including its space.
    auto [rc, out] = runProgram({QStringLiteral("--link"), QStringLiteral("postgres"),
                                 QStringLiteral("--host"), QStringLiteral("db.example"),
                                 QStringLiteral("--port"), QStringLiteral("5433"), QStringLiteral("--db"),
                                 QStringLiteral("SHOP"), QStringLiteral("--user"), QStringLiteral("clerk")},
                                "s3cret pw\n");
    ASSERT_EQ(rc, 0) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("s3cret")));
    EXPECT_EQ(value("DBKIND"), QStringLiteral("1"));
    EXPECT_EQ(value("DBADD"), QStringLiteral("远程"));
    // Host and port are stored together in IP as "host,port".
    EXPECT_EQ(value("IP"), QStringLiteral("db.example,5433"));
    EXPECT_EQ(value("DBNAME"), QStringLiteral("SHOP"));
    EXPECT_EQ(value("USERNAME"), QStringLiteral("clerk"));
    EXPECT_EQ(value("UserPwd"), QStringLiteral("s3cret pw"));
    // The current-user bits are masked out because they depend on who runs the test. What is left
    // must be exactly owner read and write, with no group or other bits.
    EXPECT_EQ(QFileInfo(store().path()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // With nothing on standard input, the password is taken from WARV_DB_PASSWORD. Host "(local)"
    // is stored as the local location, and without --db the name defaults to WARV.
    std::tie(rc, out) =
        runProgram({QStringLiteral("--link"), QStringLiteral("postgres"), QStringLiteral("--host"),
                    QStringLiteral("(local)"), QStringLiteral("--user"), QStringLiteral("sa")},
                   {}, {QStringLiteral("WARV_DB_PASSWORD=from-env")});
    ASSERT_EQ(rc, 0) << out.toStdString();
    EXPECT_EQ(value("UserPwd"), QStringLiteral("from-env"));
    EXPECT_EQ(value("DBADD"), QStringLiteral("本地"));
    EXPECT_EQ(value("DBNAME"), QStringLiteral("WARV"));

    // Refusals change nothing.
    for (const QStringList &wrong :
         {QStringList{QStringLiteral("--link"), QStringLiteral("oracle")},
          QStringList{QStringLiteral("--link"), QStringLiteral("postgres"), QStringLiteral("--host"),
                      QStringLiteral("h")},
          QStringList{QStringLiteral("--link"), QStringLiteral("postgres"), QStringLiteral("--host"),
                      QStringLiteral("h"), QStringLiteral("--user"), QStringLiteral("u"),
                      QStringLiteral("--port"), QStringLiteral("x")}}) {
        std::tie(rc, out) = runProgram(wrong);
        EXPECT_NE(rc, 0) << wrong.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(value("UserPwd"), QStringLiteral("from-env"));
    }

    // Back to the local file: nothing of the server stays in the store.
    std::tie(rc, out) = runProgram({QStringLiteral("--link"), QStringLiteral("sqlite")});
    ASSERT_EQ(rc, 0) << out.toStdString();
    EXPECT_EQ(value("DBKIND"), QStringLiteral("0"));
    EXPECT_EQ(value("UserPwd"), QString());
    EXPECT_EQ(value("IP"), QString());
}

TEST_F(StartupTest, SecondStationLinksToTheServerInitialisesAndStarts) {
    if (!postgresConfigured())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    // A fresh database name per run: the prefix plus the first 12 hex digits of a new UUID, so
    // parallel or repeated runs do not collide.
    const QString name = QStringLiteral("warv_link_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const ConnectionSpec pg = postgresSpec(name);
    auto [rc, out] =
        runProgram({QStringLiteral("--link"), QStringLiteral("postgres"), QStringLiteral("--host"), pg.host,
                    QStringLiteral("--port"), QString::number(pg.port), QStringLiteral("--db"), name,
                    QStringLiteral("--user"), pg.userName},
                   pg.password.toUtf8() + "\n");
    ASSERT_EQ(rc, 0) << out.toStdString();
    // With the store already pointing at the server, --init creates the schema there, and its
    // output must not echo the server password.
    std::tie(rc, out) =
        runProgram({QStringLiteral("--init"), QStringLiteral("--admin-password"), QStringLiteral("pw"),
                    QStringLiteral("--company"), QStringLiteral("南方仓储")});
    ASSERT_EQ(rc, 0) << out.toStdString();
    EXPECT_FALSE(out.contains(pg.password));

    TfrmDM dm;
    EXPECT_EQ(dm.start(), TfrmDM::StartState::Connected);
    EXPECT_EQ(dm.ADOConn()->scalar(QStringLiteral("select CorpName from Corp")).toString(),
              QStringLiteral("南方仓储"));
    dm.CloseConnection();
    // Cleanup goes through the postgres maintenance database. FORCE drops the test database even
    // if a session is still open on it.
    auto admin = Database::open(postgresSpec(QStringLiteral("postgres")), QStringLiteral("cleanup"));
    admin->exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name));
}

TEST_F(StartupTest, ScriptedInstallCreatesTheServerDatabase) {
    if (!postgresConfigured())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    const QString name = QStringLiteral("warv_init_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const ConnectionSpec pg = postgresSpec(name);
    // The same settings --link would write are put in the store by hand, with the database name
    // upper-cased.
    store().write({{QStringLiteral("DBKIND"), QStringLiteral("1")},
                   {QStringLiteral("DBADD"), QStringLiteral("远程")},
                   {QStringLiteral("IP"), pg.host + QLatin1Char(',') + QString::number(pg.port)},
                   {QStringLiteral("DBName"), name.toUpper()},
                   {QStringLiteral("UserName"), pg.userName},
                   {QStringLiteral("UserPwd"), pg.password}});
    // The settings are loaded into DBLink, which InitializeDatabase reads.
    TfrmDM::ReadConnectionSettings();
    EXPECT_EQ(InitializeDatabase(QStringLiteral("pw")).outcome, DatabaseInitResult::Outcome::Created);
    // A second initialisation finds the database and reports AlreadyPresent, and its description
    // leaves the password out.
    const DatabaseInitResult again = InitializeDatabase(QStringLiteral("pw"));
    EXPECT_EQ(again.outcome, DatabaseInitResult::Outcome::AlreadyPresent);
    EXPECT_FALSE(again.description.contains(pg.password));

    TfrmDM dm;
    EXPECT_EQ(dm.start(), TfrmDM::StartState::Connected);
    EXPECT_FALSE(DBLink().isLocal());
    EXPECT_EQ(dm.ADOConn()->kind(), Dialect::Kind::Postgres);
    // The connected database carries the schema version this build expects.
    EXPECT_EQ(schema::storedVersion(*dm.ADOConn()), schema::kVersion);
    dm.CloseConnection();

    auto admin = Database::open(postgresSpec(QStringLiteral("postgres")), QStringLiteral("cleanup"));
    admin->exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name));
}

} // namespace
