/*
 * Tests how starting on a database reacts when the data is missing, damaged, from another program,
 * from a newer schema, or on an unreachable server. Each test gets a fresh program directory with
 * an empty link store. Helpers either copy a real program database into Data/WARV.DB3 or point the
 * link store at a PostgreSQL database. Each case checks the verdict of CheckDatabase and the state
 * TfrmDM::start returns, then the one message shown and the log. The file cases also check that
 * the file is left byte for byte. rawSqlite edits a file outside the program's own connection
 * set-up.
 */
#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "untDBCheck.h"
#include "untDM.h"
#include "untLinkStore.h"
#include "untRecords.h"
#include "untSchema.h"
#include "untStartup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>

namespace {

// The result of open is ignored, so a missing or unreadable file yields an empty array.
QByteArray fileBytes(const QString &path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Creates the parent directory first; Truncate lets shorter content replace longer content.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Runs statements on a plain SQLite connection (no journal or session set-up of the program).
void rawSqlite(const QString &path, const QStringList &statements) {
    // A unique connection name avoids clashing with Qt's registry of named connections.
    // removeDatabase runs only after the inner scope has destroyed the QSqlDatabase and the query.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString &s : statements)
            ASSERT_TRUE(q.exec(s)) << s.toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A program directory whose link store points at the database under test.
class StartOnDatabaseTest : public ::testing::Test {
public:
    // Resets the link record and the Connected flag, and leaves an empty link store, so each test
    // writes only the keys it needs.
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        SetProgramDir(m_home.path());
        DBLink() = TDBLink();
        RunInfo().Connected = false;
        LinkStore(LinkStore::defaultPath()).createEmpty();
    }
    QString dataFile() const { return RunInfo().ProgramDir + QStringLiteral("Data/WARV.DB3"); }
    QString log() const {
        return QString::fromUtf8(fileBytes(RunInfo().ProgramDir + QStringLiteral("log.txt")));
    }
    // A database of this program, copied into the data directory.
    void placeValidDatabase() {
        // The source is closed before copying so the copy is taken from a database no connection
        // holds open.
        TestDatabase source(Backend::Sqlite);
        source.close();
        QDir().mkpath(QFileInfo(dataFile()).absolutePath());
        ASSERT_TRUE(QFile::copy(source.location(), dataFile()));
    }
    void pointAtServer(const QString &database) {
        const ConnectionSpec pg = postgresSpec(database);
        LinkStore(LinkStore::defaultPath())
            .write({{QStringLiteral("DBKIND"), QStringLiteral("1")},
                    {QStringLiteral("IP"), pg.host + QLatin1Char(',') + QString::number(pg.port)},
                    {QStringLiteral("DBName"), database},
                    {QStringLiteral("UserName"), pg.userName},
                    {QStringLiteral("UserPwd"), pg.password}});
    }

    QTemporaryDir m_home;
};

// make builds the data file for a case, state is the verdict expected from CheckDatabase, and
// cause must appear within the reported cause.
struct DamagedFileCase {
    const char *name;
    std::function<void(StartOnDatabaseTest &, const QString &file)> make;
    DatabaseState state;
    const char *cause; // a part of the cause the user reads
};

TEST_F(StartOnDatabaseTest, DamagedOrForeignDataFileIsReportedAndLeftAlone) {
    const std::vector<DamagedFileCase> cases{
        {"random bytes",
         [](StartOnDatabaseTest &, const QString &f) { writeBytes(f, QByteArray(5000, '\x5a')); },
         DatabaseState::Damaged, "不是数据库文件"},
        {"truncated",
         [](StartOnDatabaseTest &t, const QString &f) {
             t.placeValidDatabase();
             const QByteArray whole = fileBytes(f);
             // Keeps only the first half of a valid file.
             writeBytes(f, whole.left(whole.size() / 2));
         },
         DatabaseState::Damaged, "文件不完整"},
        {"another program's database",
         [](StartOnDatabaseTest &, const QString &f) {
             // An empty file lets rawSqlite create a fresh SQLite database holding one unrelated
             // table.
             writeBytes(f, {});
             rawSqlite(f, {QStringLiteral("create table Photos (ID integer, Data blob)")});
         },
         DatabaseState::Foreign, "不是本程序的数据库"},
        {"newer schema",
         [](StartOnDatabaseTest &t, const QString &f) {
             t.placeValidDatabase();
             // A user_version one above kVersion marks the file as coming from a newer program.
             rawSqlite(f, {QStringLiteral("PRAGMA user_version = %1").arg(schema::kVersion + 1)});
         },
         DatabaseState::Newer, "比本程序"},
        {"a table missing",
         [](StartOnDatabaseTest &t, const QString &f) {
             t.placeValidDatabase();
             // Drops one table that a program database contains.
             rawSqlite(f, {QStringLiteral("drop table WlKcl")});
         },
         DatabaseState::Damaged, "WlKcl"},
    };
    for (const DamagedFileCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's file and clears the messages, so the single-message check
        // counts only this case.
        QFile::remove(dataFile());
        testMessages().clear();
        c.make(*this, dataFile());
        // Snapshot compared after the start to prove that neither the check nor the start wrote to
        // the file.
        const QByteArray before = fileBytes(dataFile());

        const DatabaseCheck check = CheckDatabase(BuildConnectionStringOfAccess(dataFile()));
        EXPECT_EQ(check.state, c.state);
        EXPECT_TRUE(check.cause.contains(QString::fromUtf8(c.cause))) << check.cause.toStdString();

        TfrmDM dm;
        // An unusable database must stop the start, not be replaced by a new one.
        EXPECT_EQ(dm.start(), TfrmDM::StartState::Unusable);
        EXPECT_FALSE(RunInfo().Connected);
        ASSERT_EQ(testMessages().shown().size(), 1);
        EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("初始化"));
        EXPECT_TRUE(testMessages().lastText().contains(QDir::toNativeSeparators(dataFile())));
        EXPECT_TRUE(testMessages().lastText().contains(check.cause));
        EXPECT_TRUE(log().contains(check.message())) << log().toStdString();
        EXPECT_EQ(fileBytes(dataFile()), before);
        // No write-ahead log file is left beside the data file either.
        EXPECT_FALSE(QFile::exists(dataFile() + QStringLiteral("-wal")));
    }
}

// A missing file and a zero-byte file both count as no database and show no message; a valid file
// then connects at the current schema version.
TEST_F(StartOnDatabaseTest, NoFileOrAnEmptyOneIsAFirstStart) {
    TfrmDM dm;
    EXPECT_EQ(dm.start(), TfrmDM::StartState::NoDatabase);
    writeBytes(dataFile(), {});
    EXPECT_EQ(dm.start(), TfrmDM::StartState::NoDatabase);
    EXPECT_TRUE(testMessages().shown().isEmpty());

    QFile::remove(dataFile());
    placeValidDatabase();
    EXPECT_EQ(dm.start(), TfrmDM::StartState::Connected);
    EXPECT_EQ(schema::storedVersion(*dm.ADOConn()), schema::kVersion);
}

TEST_F(StartOnDatabaseTest, DataDirectoryThatCannotBeWrittenIsNoFirstStart) {
    // A data path below a plain file can never be created, whoever runs the program.
    LinkStore(LinkStore::defaultPath())
        .write({{QStringLiteral("DBPATH"), RunInfo().ProgramDir + QStringLiteral("log.txt/Data/")}});
    TfrmDM dm;
    EXPECT_EQ(dm.start(), TfrmDM::StartState::Unusable);
    ASSERT_EQ(testMessages().shown().size(), 1);
    EXPECT_TRUE(testMessages().lastText().contains(QStringLiteral("不存在或不可写")));
}

TEST_F(StartOnDatabaseTest, FullCheckFindsDamageInsideTheFile) {
    placeValidDatabase();
    const ConnectionSpec conn = BuildConnectionStringOfAccess(dataFile());
    ASSERT_EQ(CheckDatabase(conn, CheckDepth::Full).state, DatabaseState::Ready);
    // Scribble over the pages after the first one, as a bad disk block would.
    QByteArray bytes = fileBytes(dataFile());
    // Changes every seventh byte from offset 8192 up to the last 4096 bytes, leaving the first two
    // pages and the last page as they were. The full-depth check must find the damage.
    for (qsizetype i = 4096 * 2; i < bytes.size() - 4096; i += 7)
        bytes[i] = char(i * 31);
    writeBytes(dataFile(), bytes);
    const DatabaseCheck full = CheckDatabase(conn, CheckDepth::Full);
    EXPECT_EQ(full.state, DatabaseState::Damaged) << full.cause.toStdString();
}

struct ServerCase {
    const char *name;
    bool withSchema;
    const char *statement; // run on the database before the start
    DatabaseState state;
};

TEST_F(StartOnDatabaseTest, ServerDatabaseWithoutOurSchemaOrNewerIsReported) {
    if (!postgresConfigured())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    // The function returns kVersion + 1, which marks the server schema as newer.
    const QString newer = QStringLiteral("CREATE OR REPLACE FUNCTION WarvSchemaVersion() RETURNS integer "
                                         "LANGUAGE sql IMMUTABLE AS 'select %1'")
                              .arg(schema::kVersion + 1);
    const std::vector<ServerCase> cases{
        {"empty database", false, nullptr, DatabaseState::Empty},
        {"another program's tables", false, "create table invoices (id integer)", DatabaseState::Foreign},
        {"newer schema", true, nullptr, DatabaseState::Newer},
    };
    for (const ServerCase &c : cases) {
        SCOPED_TRACE(c.name);
        testMessages().clear();
        // withSchema decides whether the test database is created with the program's schema; the
        // optional statement then adds unrelated tables.
        TestDatabase server(Backend::Postgres, c.withSchema);
        if (c.statement)
            server.db().exec(QString::fromLatin1(c.statement));
        if (c.state == DatabaseState::Newer)
            server.db().exec(newer);
        pointAtServer(server.location());

        TfrmDM dm;
        EXPECT_EQ(dm.start(), TfrmDM::StartState::Unusable);
        EXPECT_FALSE(RunInfo().Connected);
        ASSERT_EQ(testMessages().shown().size(), 1);
        EXPECT_TRUE(testMessages().lastText().contains(server.location()));
        // The verdict is checked against the expected state for every case.
        EXPECT_EQ(CheckDatabase(server.settings()).state, c.state);
        // The failed start created no schema in an empty or foreign database.
        EXPECT_EQ(schema::hasSchema(server.db()), c.withSchema); // nothing was created
        // The configured password must never appear in the log.
        EXPECT_FALSE(log().contains(postgresSpec(server.location()).password));
    }
}

TEST_F(StartOnDatabaseTest, ServerFailureIsLoggedWithoutThePassword) {
    // Port 1 on the loopback address refuses the connection, which is a failure to connect, not an
    // unusable database.
    LinkStore(LinkStore::defaultPath())
        .write({{QStringLiteral("DBKIND"), QStringLiteral("1")},
                {QStringLiteral("IP"), QStringLiteral("127.0.0.1,1")},
                {QStringLiteral("UserPwd"), QStringLiteral("pw-never-logged")}});
    TfrmDM dm;
    EXPECT_EQ(dm.start(), TfrmDM::StartState::NotConnected);
    // No message is shown here; the only expectation is the NotConnected state.
    EXPECT_TRUE(testMessages().shown().isEmpty()); // the question comes from the start-up, not here
    // The log names the server and the database, but never the password.
    EXPECT_TRUE(log().contains(QStringLiteral("连接数据库失败: 127.0.0.1/warv: "))) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("pw-never-logged")));
}

} // namespace
