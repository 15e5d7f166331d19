// The maintenance commands (check, rebuild, backup, restore) run as child processes on a program
// directory whose connection settings point at the test database, on both back-ends.
#include "ProgramRun.h"
#include "TestDatabase.h"
#include "untDM.h"
#include "untLinkStore.h"
#include "untMaintenanceLock.h"
#include "untRecords.h"
#include "untStartup.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

namespace {

// The fixture writes the link store so the child program reaches the test database. It closes the
// test's own connection and reloads the connection settings, so conn() builds the same spec the
// commands use.
class CommandTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        SetProgramDir(m_home.path());
        const ConnectionSpec conn = testDb().settings();
        const LinkStore store(LinkStore::defaultPath());
        // PostgreSQL stores host and port as one "host,port" value. SQLite stores the directory of
        // the database file with a trailing slash, marked as remote.
        if (isPostgres())
            store.write({{QStringLiteral("DBKIND"), QStringLiteral("1")},
                         {QStringLiteral("DBADD"), QString::fromUtf8(kLocationLocal)},
                         {QStringLiteral("IP"), conn.host + QLatin1Char(',') + QString::number(conn.port)},
                         {QStringLiteral("DBName"), conn.databaseName},
                         {QStringLiteral("UserName"), conn.userName},
                         {QStringLiteral("UserPwd"), conn.password}});
        else
            store.write(
                {{QStringLiteral("DBKIND"), QStringLiteral("0")},
                 {QStringLiteral("DBADD"), QString::fromUtf8(kLocationRemote)},
                 {QStringLiteral("DBPATH"), QFileInfo(conn.databaseName).absolutePath() + QLatin1Char('/')}});
        testDb().close(); // the commands are the database's only users
        // Clears the shared pointer so nothing in this process still refers to the closed
        // connection.
        Database::setShared(nullptr);
        // Loads the settings just written; conn() relies on them through BuildConnectionSpec.
        TfrmDM::ReadConnectionSettings();
    }
    void TearDown() override {
        // Resets the process-wide link record so the next test starts from defaults.
        DBLink() = TDBLink();
        BackendTest::TearDown();
    }

    std::pair<int, QString> run(const QStringList &arguments) const {
        return RunProgram(m_home.path(), arguments);
    }
    static ConnectionSpec conn() { return TfrmDM::BuildConnectionSpec(); }
    // A statement on a connection of its own, closed again before the next command runs.
    static void exec(const QString &sql) {
        // Each helper uses a new UUID-based connection name so that no two helpers share one named
        // connection. The temporary returned by open is destroyed at the end of the statement.
        Database::open(conn(), QStringLiteral("edit-") + QUuid::createUuid().toString(QUuid::Id128))
            ->exec(sql);
    }
    static QString company() {
        return Database::open(conn(), QStringLiteral("peek-") + QUuid::createUuid().toString(QUuid::Id128))
            ->scalar(QStringLiteral("select CorpName from Corp"))
            .toString();
    }
    static void setCompany(const QString &name) {
        Database::open(conn(), QStringLiteral("edit-") + QUuid::createUuid().toString(QUuid::Id128))
            ->exec(QStringLiteral("update Corp set CorpName = ?"), {name});
    }
    QString file(const QString &name) const { return m_home.filePath(name); }
    QString extension() const { return isPostgres() ? QStringLiteral(".mb3") : QStringLiteral(".ab3"); }

    QTemporaryDir m_home;
};

TEST_P(CommandTest, CheckNamesDamageAndRebuildMendsTheStockButNotTheDocuments) {
    // Exit code 0 is a clean check; 3 means the check found something to report.
    EXPECT_EQ(run({QStringLiteral("check")}).first, 0);

    // A stock balance row with no documents behind it: the check names its warehouse and item, and
    // rebuild recomputes the balances from the documents, after which the check is clean.
    exec(QStringLiteral(
        "insert into WlKcl (WarehouseID, StuffID, [Amount], [Money]) values ('01', 'X1', 5, 1)"));
    auto [rc, out] = run({QStringLiteral("check")});
    EXPECT_EQ(rc, 3) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("库存余额 仓库 01 物品 X1"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("可用 rebuild 按单据重建"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("单据本身的问题"))) << out.toStdString();
    EXPECT_EQ(run({QStringLiteral("rebuild")}).first, 0);
    EXPECT_EQ(run({QStringLiteral("check")}).first, 0);

    // A line without a header is named, and left to a person: the rebuild does not touch documents.
    exec(QStringLiteral("insert into WlckList (ID, StuffID, [Amount], [Code], WarehouseID) "
                        "values ('CK9', 'A1', 1, '*003', '01')"));
    // Two rounds show that rebuild exits 0 yet leaves the headerless line alone, so the second
    // check still reports it.
    for (int round = 0; round < 2; ++round) {
        std::tie(rc, out) = run({QStringLiteral("check")});
        EXPECT_EQ(rc, 3) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("单号 CK9 的 1 行明细没有单据头"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("rebuild 不修改单据"))) << out.toStdString();
        EXPECT_EQ(run({QStringLiteral("rebuild")}).first, 0);
    }
    // A program directory that does not exist must make the command fail.
    EXPECT_NE(RunProgram(file(QStringLiteral("none")), {QStringLiteral("check")}).first, 0);
}

TEST_P(CommandTest, RestoreBringsBackABackupAndRefusesADamagedFile) {
    setCompany(QStringLiteral("备份前"));
    // --out is given without an extension, and the archive is expected under that name plus the
    // back-end's extension.
    const QString archive = file(QStringLiteral("saved")) + extension();
    auto [rc, out] = run({QStringLiteral("backup"), QStringLiteral("--out"), file(QStringLiteral("saved"))});
    ASSERT_EQ(rc, 0) << out.toStdString();
    ASSERT_TRUE(QFileInfo(archive).isFile());

    setCompany(QStringLiteral("备份后"));
    std::tie(rc, out) = run({QStringLiteral("restore"), archive});
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_EQ(company(), QStringLiteral("备份前"));

    setCompany(QStringLiteral("改过"));
    const QString damaged = file(QStringLiteral("damaged")) + extension();
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    // A file of filler bytes and a path that does not exist must both exit 1 with the failure
    // text, leaving the company name unchanged.
    for (const QString &bad : {damaged, file(QStringLiteral("none")) + extension()}) {
        std::tie(rc, out) = run({QStringLiteral("restore"), bad});
        EXPECT_EQ(rc, 1) << bad.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("恢复失败"))) << out.toStdString();
        EXPECT_EQ(company(), QStringLiteral("改过"));
    }
    // restore without an archive argument fails.
    EXPECT_NE(run({QStringLiteral("restore")}).first, 0);
}

// Another process restoring holds the lock exclusively, one checking or backing up holds it shared.
TEST_P(CommandTest, NoMaintenanceCommandRunsBesideARestore) {
    const QString archive = file(QStringLiteral("saved")) + extension();
    ASSERT_EQ(run({QStringLiteral("backup"), QStringLiteral("--out"), archive}).first, 0);
    const QString other = file(QStringLiteral("other")) + extension();
    {
        // This process holds the lock exclusively, as a restore would, so each command must exit 4
        // without doing its work.
        const MaintenanceLock restoring(conn(), MaintenanceLock::Mode::Exclusive);
        ASSERT_TRUE(restoring.held()) << restoring.error().toStdString();
        const QStringList commands[] = {{QStringLiteral("check")},
                                        {QStringLiteral("rebuild")},
                                        {QStringLiteral("backup"), QStringLiteral("--out"), other},
                                        {QStringLiteral("restore"), archive}};
        for (const QStringList &command : commands) {
            SCOPED_TRACE(command.first().toStdString());
            const auto [rc, out] = run(command);
            EXPECT_EQ(rc, 4) << out.toStdString();
            // restore has its own refusal text; the other commands name the running restore.
            EXPECT_TRUE(out.contains(command.first() == QLatin1String("restore")
                                         ? QStringLiteral("现在不能恢复")
                                         : QStringLiteral("另一个程序正在恢复数据库")))
                << out.toStdString();
        }
        // The refused backup wrote no archive.
        EXPECT_FALSE(QFileInfo::exists(other));
    }
    setCompany(QStringLiteral("锁住时"));
    {
        const MaintenanceLock checking(conn(), MaintenanceLock::Mode::Shared);
        ASSERT_TRUE(checking.held()) << checking.error().toStdString();
        // While a shared holder exists, an exclusive attempt reports busy and restore exits 4.
        // check succeeds because it only needs a second shared hold.
        const MaintenanceLock second(conn(), MaintenanceLock::Mode::Exclusive);
        EXPECT_TRUE(second.busy());
        EXPECT_EQ(run({QStringLiteral("restore"), archive}).first, 4);
        EXPECT_EQ(company(), QStringLiteral("锁住时"));
        EXPECT_EQ(run({QStringLiteral("check")}).first, 0); // two shared holders
    }
    // Once both locks are released, the restore goes through and replaces the name written while
    // the lock was held.
    EXPECT_EQ(run({QStringLiteral("restore"), archive}).first, 0);
    EXPECT_NE(company(), QStringLiteral("锁住时"));
}

WARV_INSTANTIATE_BACKENDS(CommandTest);

// The lock of a process that dies is gone with it: the kernel drops a flock with its holder.
using EmbeddedCommandTest = CommandTest;

TEST_P(EmbeddedCommandTest, LockOfAKilledProcessDoesNotStay) {
    // The shell takes the lock and then becomes the sleeping process: killing it kills the holder.
    QProcess holder;
    // "$0" is the lock file path passed after the script. exec 9>> opens it on descriptor 9,
    // creating it if needed, and flock -x locks it. exec sleep then replaces the shell while
    // keeping descriptor 9 open.
    holder.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 9>>\"$0\" && flock -x 9 && exec sleep 60"),
                  MaintenanceLock::lockFilePath(conn().databaseName)});
    ASSERT_TRUE(holder.waitForStarted());
    // Polls up to 100 times at 50 ms, about 5 s, until a shared attempt reports busy, meaning the
    // holder really has the lock.
    for (int i = 0; i < 100 && !MaintenanceLock(conn(), MaintenanceLock::Mode::Shared).busy(); ++i)
        QThread::msleep(50);
    const auto [rc, out] = run({QStringLiteral("check")});
    EXPECT_EQ(rc, 4) << out.toStdString();
    holder.kill(); // SIGKILL
    holder.waitForFinished();
    // Right after the holder is reaped, check must get the lock.
    EXPECT_EQ(run({QStringLiteral("check")}).first, 0);
}

// Only SQLite, because the holder locks a file beside the database file.
INSTANTIATE_TEST_SUITE_P(Sqlite, EmbeddedCommandTest, ::testing::Values(Backend::Sqlite), backendName);

} // namespace
