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
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        SetProgramDir(m_home.path());
        DBLink() = TDBLink();
        RunInfo().Connected = false;
    }
    QString file(const QString &name) const { return RunInfo().ProgramDir + name; }
    LinkStore store() const { return LinkStore(LinkStore::defaultPath()); }
    QString readFile(const QString &name) const {
        QFile f(file(name));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

    QTemporaryDir m_home;
};

using LinkStoreTest = ProgramDirTest;

TEST_F(LinkStoreTest, KeysMatchWithoutCaseAndWritesReplaceRows) {
    store().createEmpty();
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
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(store().path());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("insert into LinkInfo values ('DBPATH', '/elsewhere/', 'OTHER')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    EXPECT_EQ(store().read(QStringLiteral("DBPATH")), QString());
    EXPECT_EQ(store().read(QStringLiteral("IP")), QStringLiteral("ours"));
}

TEST_F(LinkStoreTest, EveryWriteStampsTheFileTimeAndKeepsItPrivate) {
    store().write({{QStringLiteral("UserPwd"), QStringLiteral("secret")}});
    const QFileInfo info(store().path());
    EXPECT_EQ(info.lastModified(), LinkStore::stampTime());
    EXPECT_EQ(info.permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

using StartupTest = ProgramDirTest;

TEST_F(StartupTest, MissingLinkStoreLogsI003WarnsAndConnectsNothing) {
    TfrmDM dm;
    EXPECT_EQ(dm.start(), TfrmDM::StartState::ChecksFailed);
    EXPECT_FALSE(RunInfo().Connected);
    EXPECT_TRUE(readFile(QStringLiteral("log.txt")).contains(QStringLiteral(" Error ID I003\r\n")));
    ASSERT_EQ(testMessages().shown().size(), 1);
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("初始化"));
    EXPECT_TRUE(testMessages().lastText().startsWith(QStringLiteral("系统初始化失败!\n请联系软件作者")));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("Data/WARV.DB3"))));
    // The working directories and files are there all the same.
    for (const char *path : {"Data", "Backup", "log.txt", "config.ini"})
        EXPECT_TRUE(QFileInfo::exists(file(QString::fromLatin1(path)))) << path;
}

TEST_F(StartupTest, EmptyStoreMeansTheEmbeddedFileInTheDataDirectory) {
    store().createEmpty();
    TfrmDM dm;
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

    ASSERT_EQ(InitializeDatabase(QStringLiteral("pw")).outcome, DatabaseInitResult::Outcome::Created);
    EXPECT_TRUE(dm.OpenConnection());
    EXPECT_TRUE(RunInfo().Connected);
    EXPECT_EQ(Database::shared(), dm.ADOConn());
    EXPECT_EQ(Database::shared()->scalar(QStringLiteral("select count(*) from IDStyle")).toInt(), 7);
}

TEST_F(StartupTest, UnreachableServerLeavesTheFlagFalseWithoutAMessage) {
    store().write({{QStringLiteral("DBKIND"), QStringLiteral("1")},
                   {QStringLiteral("IP"), QStringLiteral("127.0.0.1,1")}});
    TfrmDM dm;
    EXPECT_EQ(dm.start(), TfrmDM::StartState::NotConnected);
    EXPECT_EQ(DBLink().DBKind, 1);
    EXPECT_FALSE(RunInfo().Connected);
    EXPECT_TRUE(testMessages().shown().isEmpty());
}

TEST_F(StartupTest, NonNumericKindAndBackslashedPathAreRead) {
    store().write({{QStringLiteral("DBKIND"), QStringLiteral("abc")},
                   {QStringLiteral("DBPATH"), QStringLiteral("D:\\data")}});
    TfrmDM::ReadConnectionSettings();
    EXPECT_EQ(DBLink().DBKind, 0);
    EXPECT_EQ(DBLink().DBPath, QStringLiteral("D:/data/"));
}

TEST_F(StartupTest, LogLinesCarryTimeAndMessage) {
    store().createEmpty();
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
        QProcess p;
        p.setProgram(QStringLiteral(WARV_EXE));
        p.setArguments(QStringList{QStringLiteral("--home"), m_home.path(), QStringLiteral("--init")} +
                       extra);
        p.start();
        p.waitForFinished(60000);
        return std::make_pair(p.exitCode(),
                              QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    // Without a password nothing can be created.
    auto [rc, out] = run({});
    EXPECT_NE(rc, 0);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("Data/WARV.DB3"))));

    std::tie(rc, out) = run({QStringLiteral("--admin-password"), QStringLiteral("pw1")});
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("已创建数据库"))) << out.toStdString();
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("LinkInfo.ocx"))));

    std::tie(rc, out) = run({QStringLiteral("--admin-password"), QStringLiteral("pw2")});
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(out.contains(QStringLiteral("未作改动"))) << out.toStdString();

    auto db = Database::open(BuildConnectionStringOfAccess(file(QStringLiteral("Data/WARV.DB3"))),
                             QStringLiteral("check"));
    const QString pwd =
        db->scalar(QStringLiteral("select PWD from Operator where OperatorID = 'admin'")).toString();
    EXPECT_TRUE(password::verify(pwd, QStringLiteral("pw1")));
}

TEST_F(StartupTest, ScriptedInstallCreatesTheServerDatabase) {
    if (!postgresConfigured())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    const QString name = QStringLiteral("warv_init_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const ConnectionSpec pg = postgresSpec(name);
    store().write({{QStringLiteral("DBKIND"), QStringLiteral("1")},
                   {QStringLiteral("DBADD"), QStringLiteral("远程")},
                   {QStringLiteral("IP"), pg.host + QLatin1Char(',') + QString::number(pg.port)},
                   {QStringLiteral("DBName"), name.toUpper()},
                   {QStringLiteral("UserName"), pg.userName},
                   {QStringLiteral("UserPwd"), pg.password}});
    TfrmDM::ReadConnectionSettings();
    EXPECT_EQ(InitializeDatabase(QStringLiteral("pw")).outcome, DatabaseInitResult::Outcome::Created);
    const DatabaseInitResult again = InitializeDatabase(QStringLiteral("pw"));
    EXPECT_EQ(again.outcome, DatabaseInitResult::Outcome::AlreadyPresent);
    EXPECT_FALSE(again.description.contains(pg.password));

    TfrmDM dm;
    EXPECT_EQ(dm.start(), TfrmDM::StartState::Connected);
    EXPECT_FALSE(DBLink().isLocal());
    EXPECT_EQ(dm.ADOConn()->kind(), Dialect::Kind::Postgres);
    EXPECT_EQ(schema::storedVersion(*dm.ADOConn()), schema::kVersion);
    dm.CloseConnection();

    auto admin = Database::open(postgresSpec(QStringLiteral("postgres")), QStringLiteral("cleanup"));
    admin->exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name));
}

} // namespace
