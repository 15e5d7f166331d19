/*
 * Checks the database switch dialog (TfrmVerConvert) and the two maintenance dialogs, TfrmMDBWH
 * for the embedded file and TfrmMSSQLWH for the server, by clicking their buttons as a user would.
 * Small subclasses override the directory, file and account prompts to return scripted answers.
 * testMessages() scripts message-box replies and records every message shown.
 * MaintenanceDialogTest runs once per backend: it hands the database over to a TfrmDM as the
 * running program does, then checks backup, clear, restore, import, the consistency check and the
 * stock rebuild, including refusals while a MaintenanceLock is held elsewhere.
 */
#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "untBackup.h"
#include "untDM.h"
#include "untLinkStore.h"
#include "untMDBWH.h"
#include "untMSSQLWH.h"
#include "untMainWindow.h"
#include "untMaintenanceLock.h"
#include "untPosting.h"
#include "untRecords.h"
#include "untSchema.h"
#include "untScreenRegistry.h"
#include "untSettings.h"
#include "untStartup.h"
#include "untVerConvert.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

namespace {

// ---- the database switch --------------------------------------------------------------------------

class VerConvert : public TfrmVerConvert {
public:
    using TfrmVerConvert::TfrmVerConvert;
    // Returned by ChooseDirectory, whatever start directory the dialog passes.
    QString directory;
    QString adminPassword = QStringLiteral("pw");
    // Counts the calls to AskNewDatabaseAccount, so a test can prove that declining an install
    // never reached the account question.
    int accountQuestions = 0;

protected:
    QString ChooseDirectory(const QString &) override { return directory; }
    // Always accepts, with the scripted password and a fixed company name that the install test
    // later finds in Corp.
    bool AskNewDatabaseAccount(QString *password, QString *company) override {
        ++accountQuestions;
        *password = adminPassword;
        *company = QStringLiteral("乙公司");
        return true;
    }
};

class VerConvertTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramDir(m_home.path());
        DBLink() = TDBLink();
        LinkStore(LinkStore::defaultPath()).createEmpty();
        TfrmDM::ReadConnectionSettings(); // an empty store: the defaults
        testMessages().clear();
    }
    // The dialog and ReadConnectionSettings change the global DBLink, so it is reset to keep other
    // tests independent of this one.
    void TearDown() override { DBLink() = TDBLink(); }

    std::unique_ptr<VerConvert> open() {
        auto dialog = std::make_unique<VerConvert>();
        // Restarts are counted instead of carried out, so a save can be checked by how far
        // m_restarts moved.
        dialog->OnRestart = [this] {
            ++m_restarts;
        };
        return dialog;
    }
    static QString stored(const char *key) {
        return LinkStore(LinkStore::defaultPath()).read(QString::fromLatin1(key));
    }
    // An empty DBKIND together with an empty UserPwd is taken as proof that nothing was saved.
    static bool storeIsEmpty() { return stored("DBKIND").isEmpty() && stored("UserPwd").isEmpty(); }

    QTemporaryDir m_home;
    int m_restarts = 0;
};

TEST_F(VerConvertTest, ValidationStopsAtTheFirstEmptyFieldAndStoresNothing) {
    struct Case {
        bool server;
        // Only the fields up to the first empty one are filled, so each case finds exactly one
        // missing field.
        QStringList fields; // path or ip, db name, user, password
        const char *message;
    };
    const Case cases[] = {
        {false, {QString()}, "数据库地址不能为空!"},
        {true, {QString(), QString(), QString(), QString()}, "IP地址不能为空!"},
        {true, {QStringLiteral("db.local"), QString(), QString(), QString()}, "数据库名称不能为空!"},
        {true, {QStringLiteral("db.local"), QStringLiteral("WARV"), QString(), QString()}, "用户名不能为空!"},
        {true,
         {QStringLiteral("db.local"), QStringLiteral("WARV"), QStringLiteral("sa"), QString()},
         "密码不能为空!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        auto dialog = open();
        (c.server ? dialog->rbMSSQL : dialog->rbDBF)->setChecked(true);
        if (c.server) {
            dialog->edtIP->setText(c.fields[0]);
            dialog->edtDBName->setText(c.fields[1]);
            dialog->edtUserName->setText(c.fields[2]);
            dialog->edtUserPwd->setText(c.fields[3]);
        } else {
            dialog->edtPath->setText(c.fields[0]);
        }
        // Saving (Button1) and testing the connection (Button3) run the same validation and must
        // show the same single message.
        for (QPushButton *button : {dialog->Button1, dialog->Button3}) {
            testMessages().clear();
            button->click();
            ASSERT_EQ(testMessages().shown().size(), 1);
            EXPECT_EQ(testMessages().lastText(), QString::fromUtf8(c.message));
        }
        EXPECT_TRUE(storeIsEmpty());
        EXPECT_EQ(m_restarts, 0);
    }
}

// btnInstallDB is visible only for a server on this computer (rbMSSQL with rbBJ). Switching kind
// or location back and forth hides it again.
TEST_F(VerConvertTest, InstallButtonOnlyForAServerOnThisComputer) {
    auto dialog = open();
    const auto shown = [&] {
        return !dialog->btnInstallDB->isHidden();
    };
    EXPECT_TRUE(dialog->rbDBF->isChecked()); // the defaults: SQLite on this computer
    EXPECT_FALSE(shown());
    dialog->rbMSSQL->setChecked(true);
    EXPECT_TRUE(shown());
    dialog->rbYC->setChecked(true);
    EXPECT_FALSE(shown());
    dialog->rbDBF->setChecked(true);
    EXPECT_FALSE(shown());
    dialog->rbMSSQL->setChecked(true);
    dialog->rbBJ->setChecked(true);
    EXPECT_TRUE(shown());
    // In that state the database name cannot be edited, and the password field is masked.
    EXPECT_TRUE(dialog->edtDBName->isReadOnly());
    EXPECT_EQ(dialog->edtUserPwd->echoMode(), QLineEdit::Password);
}

TEST_F(VerConvertTest, SavingWritesExactlyTheChoiceAndRestarts) {
    struct Case {
        bool server;
        bool local;
        const char *kind;
        const char *location;
        QString path;
    };
    const QString elsewhere = m_home.filePath(QStringLiteral("共享"));
    // Fields: server or file, local or remote, the expected DBKIND and DBADD, and the expected
    // DBPATH. The path is stored only for a remote location, with a trailing separator added.
    const Case cases[] = {
        {false, true, "0", "本地", QString()},
        {false, false, "0", "远程", elsewhere + QLatin1Char('/')},
        {true, true, "1", "本地", QString()},
        {true, false, "1", "远程", elsewhere + QLatin1Char('/')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + c.location);
        auto dialog = open();
        (c.server ? dialog->rbMSSQL : dialog->rbDBF)->setChecked(true);
        (c.local ? dialog->rbBJ : dialog->rbYC)->setChecked(true);
        dialog->edtPath->setText(elsewhere); // without its trailing separator
        dialog->edtIP->setText(QStringLiteral("192.168.1.5,5433"));
        dialog->edtUserName->setText(QStringLiteral("warv"));
        // The quote in the password checks that the value reaches the store unchanged.
        dialog->edtUserPwd->setText(QStringLiteral("s'ecret"));
        const int restartsBefore = m_restarts;
        dialog->Button1->click();
        EXPECT_EQ(testMessages().lastText(),
                  QStringLiteral("保存成功!系统将自动重新登陆,修改的设置方可生效!"));
        EXPECT_EQ(m_restarts, restartsBefore + 1);
        EXPECT_EQ(stored("DBKIND"), QString::fromLatin1(c.kind));
        EXPECT_EQ(stored("DBADD"), QString::fromUtf8(c.location));
        EXPECT_EQ(stored("DBPATH"), c.path);
        EXPECT_EQ(stored("IP"), QStringLiteral("192.168.1.5,5433"));
        // The name field was never filled, so the stored WARV is the default loaded from the empty
        // store in SetUp.
        EXPECT_EQ(stored("DBName"), QStringLiteral("WARV"));
        EXPECT_EQ(stored("UserName"), QStringLiteral("warv"));
        EXPECT_EQ(stored("UserPwd"), QStringLiteral("s'ecret"));
        EXPECT_EQ(QFile::permissions(LinkStore::defaultPath()) & (QFile::ReadGroup | QFile::ReadOther), 0);

        // The next start reads what was stored.
        TfrmDM::ReadConnectionSettings();
        EXPECT_EQ(DBLink().DBKind, c.server ? 1 : 0);
        EXPECT_EQ(DBLink().isLocal(), c.local);
        EXPECT_EQ(TfrmDM::AccessDataFile(),
                  (c.local ? RunInfo().ProgramDir + QStringLiteral("Data/") : c.path) +
                      QStringLiteral("WARV.DB3"));
    }
}

// While the location is local (the default), btnPath leaves the path alone. After switching to
// remote, it puts the chosen directory in the field as returned.
TEST_F(VerConvertTest, DirectoryButtonOnlyForAnotherComputer) {
    auto dialog = open();
    dialog->directory = QStringLiteral("/mnt/warv");
    dialog->edtPath->setText(QStringLiteral("/old/"));
    dialog->btnPath->click();
    EXPECT_EQ(dialog->edtPath->text(), QStringLiteral("/old/"));
    dialog->rbYC->setChecked(true);
    dialog->btnPath->click();
    EXPECT_EQ(dialog->edtPath->text(), QStringLiteral("/mnt/warv"));
}

// The test-connection button opens its own connection from the path field. It adds a trailing
// separator on success, and it neither replaces the shared connection nor writes the store.
TEST_F(VerConvertTest, TestConnectionUsesTheFieldsOnly) {
    TestDatabase data(Backend::Sqlite);
    // The shared pointer is set to the TestDatabase's connection so the end of the test can show
    // it was not replaced.
    Database::setShared(&data.db());
    auto dialog = open();
    dialog->edtPath->setText(QFileInfo(data.location()).absolutePath());
    dialog->Button3->click();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("测试连接成功!"));
    EXPECT_TRUE(dialog->edtPath->text().endsWith(QLatin1Char('/')));
    dialog->edtPath->setText(m_home.filePath(QStringLiteral("nothing-here")));
    dialog->Button3->click();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("测试连接失败!"));
    EXPECT_EQ(Database::shared(), &data.db()); // the shared connection is not touched
    EXPECT_TRUE(data.db().isOpen());
    EXPECT_TRUE(storeIsEmpty());
    // Cleared before `data` goes out of scope, so no later test finds a shared pointer to a
    // destroyed connection.
    Database::setShared(nullptr);
}

TEST_F(VerConvertTest, InstallCreatesTheServerDatabaseAndAsksBeforeReplacingIt) {
    if (!postgresConfigured())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    const QString name = QStringLiteral("warv_dlg_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    auto server = Database::open(postgresSpec(QStringLiteral("postgres")), QStringLiteral("dialog-install"));
    // Declared after `server`, so it is destroyed first, while the connection it holds by
    // reference is still open. It drops the database even when an ASSERT ends the test early.
    struct DropAtEnd {
        Database &server;
        QString name;
        ~DropAtEnd() { server.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name)); }
    } dropAtEnd{*server, name};
    const ConnectionSpec conn = postgresSpec(name);

    const auto fill = [&](VerConvert &dialog) {
        dialog.rbMSSQL->setChecked(true);
        dialog.rbBJ->setChecked(true);
        dialog.edtIP->setText(conn.host + QLatin1Char(',') + QString::number(conn.port));
        dialog.edtDBName->setText(name);
        dialog.edtUserName->setText(conn.userName);
        dialog.edtUserPwd->setText(conn.password);
    };
    {
        auto dialog = open();
        fill(*dialog);
        // The first install finds no database. It asks for the account once, restarts once and
        // stores the server kind.
        dialog->btnInstallDB->click();
        EXPECT_EQ(dialog->accountQuestions, 1);
        EXPECT_EQ(m_restarts, 1);
        EXPECT_EQ(stored("DBKIND"), QStringLiteral("1"));
    }
    {
        auto db = Database::open(conn, QStringLiteral("installed-by-dialog"));
        EXPECT_EQ(db->scalar(QStringLiteral("select CorpName from Corp")).toString(),
                  QStringLiteral("乙公司"));
        // A row the second install must not lose if it is declined.
        db->exec(QStringLiteral("insert into Ck (ID, Name) values ('001', 'x')"));
    }
    // The store is made empty again so that storeIsEmpty can show the declined install wrote
    // nothing.
    QFile::remove(LinkStore::defaultPath());
    LinkStore(LinkStore::defaultPath()).createEmpty();
    {
        auto dialog = open();
        fill(*dialog);
        // Installing over an existing database asks first, with No as the default button.
        // Answering No skips the account question, the restart and the store write.
        testMessages().script({mbNo});
        dialog->btnInstallDB->click();
        EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("安装数据库"));
        EXPECT_EQ(testMessages().shown().last().defaultButton, mbNo);
        EXPECT_EQ(dialog->accountQuestions, 0);
        EXPECT_EQ(m_restarts, 1);
        EXPECT_TRUE(storeIsEmpty());
    }
    auto db = Database::open(conn, QStringLiteral("untouched"));
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from Ck")).toInt(), 1);
}

// ---- the maintenance dialogs ----------------------------------------------------------------------

template <class Dialog> class Scripted : public Dialog {
public:
    using Dialog::Dialog;
    // Answers handed to ChooseFile one per call, front first. An empty list answers with an empty
    // string, which the dialogs treat as a cancelled file dialog.
    QStringList files; // answers of the file dialogs, in order
    // Every start directory the dialog offered, in call order.
    QStringList startDirs;

protected:
    QString ChooseFile(TfrmDBWHBase::FileChoice, const QString &startDir, const QString &) override {
        startDirs << startDir;
        return files.isEmpty() ? QString() : files.takeFirst();
    }
};

class MaintenanceDialogTest : public BackendTest {
protected:
    // BackendTest::SetUp may skip the test (for example when no server is configured). Nothing
    // else may run then.
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        SetProgramDir(m_home.path());
        QDir(m_home.path()).mkpath(QStringLiteral("Backup"));
        // One warehouse row, so that a clear has something to remove.
        db().exec(QStringLiteral("insert into Ck (ID, Name) values ('001', ?)"), {QStringLiteral("总仓")});
        // The data module's connection replaces the test's own, as in the running program.
        const ConnectionSpec conn = testDb().settings();
        // Both the file fields and the server fields are filled from the test database's settings,
        // whichever backend is in use. DBKind alone picks which of them TfrmDM uses.
        DBLink() = TDBLink();
        DBLink().DBKind = isPostgres() ? 1 : 0;
        DBLink().DBAdd = QString::fromUtf8(kLocationLocal);
        DBLink().DBPath = QFileInfo(conn.databaseName).absolutePath() + QLatin1Char('/');
        DBLink().IP = conn.host + QLatin1Char(',') + QString::number(conn.port);
        DBLink().DBName = conn.databaseName;
        DBLink().UserName = conn.userName;
        DBLink().UserPwd = conn.password;
        testDb().close();
        m_dm = std::make_unique<TfrmDM>();
        // From here on, the dialogs work on the data module's shared connection. shared() reaches
        // it.
        ASSERT_TRUE(m_dm->OpenConnection());
        testMessages().clear();
    }
    void TearDown() override {
        // The data module, and with it its connection, goes before the base fixture's teardown
        // runs.
        m_dm.reset();
        DBLink() = TDBLink();
        BackendTest::TearDown();
    }
    Database &shared() { return *Database::shared(); }
    QWidget *dialog() {
        if (isPostgres())
            return &m_server;
        return &m_embedded;
    }
    QStringList &files() { return isPostgres() ? m_server.files : m_embedded.files; }
    // Both dialogs derive from TfrmDBWHBase, whose buttons, progress bar and check list the tests
    // use regardless of backend.
    TfrmDBWHBase *base() { return isPostgres() ? static_cast<TfrmDBWHBase *>(&m_server) : &m_embedded; }
    // The extension the backup appends to the chosen name: .mb3 for the server dialog, .ab3 for
    // the embedded one.
    QString extension() const { return isPostgres() ? QStringLiteral(".mb3") : QStringLiteral(".ab3"); }

    QTemporaryDir m_home;
    std::unique_ptr<TfrmDM> m_dm;
    // Both dialogs are built for every test, but only the one matching the backend is clicked.
    Scripted<TfrmMDBWH> m_embedded;
    Scripted<TfrmMSSQLWH> m_server;
};

TEST_P(MaintenanceDialogTest, BackupClearAndRestoreThroughTheButtons) {
    const QStringList before = tableContents(shared());
    const QString name = m_home.filePath(QStringLiteral("Backup/周末"));

    // The backup asks for confirmation (answered Yes), then writes the chosen name with the
    // backend's extension appended. No .bak file is left next to it, and the progress bar is
    // hidden again when the backup ends.
    files() = {name};
    testMessages().script({mbYes});
    base()->BitBtn1->click();
    EXPECT_EQ(testMessages().shown().first().caption, QStringLiteral("备份数据库"));
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("备份成功!"));
    EXPECT_TRUE(QFileInfo::exists(name + extension()));
    EXPECT_FALSE(QFileInfo::exists(name + QStringLiteral(".bak")));
    EXPECT_TRUE(base()->ProgressBar1->isHidden());

    testMessages().clear();
    testMessages().script({mbYes});
    base()->BitBtn3->click();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("清除成功!"));
    EXPECT_EQ(shared().scalar(QStringLiteral("select count(*) from Ck")).toInt(), 0);

    // A refused archive: the message, and the data as they were.
    const QString other = m_home.filePath(QStringLiteral("Backup/other") + extension());
    // A byte-for-byte copy under another name is refused on restore, and the cleared data stay as
    // they are.
    QFile::copy(name + extension(), other);
    files() = {other};
    testMessages().clear();
    testMessages().script({mbYes});
    base()->BitBtn2->click();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("恢复失败!"));
    EXPECT_EQ(shared().scalar(QStringLiteral("select count(*) from Ck")).toInt(), 0);

    files() = {name + extension()};
    testMessages().clear();
    testMessages().script({mbYes});
    base()->BitBtn2->click();
    EXPECT_EQ(testMessages().shown().first().caption, QStringLiteral("恢复数据库"));
    // On the server backend, a successful restore asks the user to log in again. On the embedded
    // one it does not.
    EXPECT_EQ(testMessages().lastText(), isPostgres()
                                             ? QStringLiteral("恢复成功!必须重新登陆,修改的设置方可生效!")
                                             : QStringLiteral("恢复成功!"));
    // The restore brings back every table exactly as before the backup, and the program stays
    // connected.
    EXPECT_EQ(tableContents(shared()), before);
    EXPECT_TRUE(RunInfo().Connected);
}

// The company name and the rules are kept in memory: they follow the data a restore brings back
// and are read again after a clear.
TEST_P(MaintenanceDialogTest, CachedCompanyAndRulesFollowTheData) {
    // Writes the company into Corp and the quantity decimals (SysKey::SLXSD) into the settings,
    // bypassing the in-memory copies.
    const auto store = [this](const QString &company, const QString &quantityDecimals) {
        shared().exec(QStringLiteral("update Corp set CorpName = ?"), {company});
        ASSERT_TRUE(SysWrite(QString::fromLatin1(SysKey::SLXSD), quantityDecimals));
    };
    store(QStringLiteral("甲公司"), QStringLiteral("3"));
    const QString name = m_home.filePath(QStringLiteral("Backup/cache"));
    files() = {name};
    testMessages().script({mbYes});
    base()->BitBtn1->click();

    store(QStringLiteral("乙公司"), QStringLiteral("1"));
    // The in-memory rules now hold 1 decimal and the cached company the second name. The restore
    // below must replace both with the backed-up values.
    ReloadSettings();
    CorpInfo().CorpName = QStringLiteral("乙公司");
    files() = {name + extension()};
    testMessages().script({mbYes});
    base()->BitBtn2->click();
    EXPECT_EQ(CorpInfo().CorpName, QStringLiteral("甲公司"));
    EXPECT_EQ(GSSSInfo().SLXSD, 3);
    // Three quantity decimals give the format "0.000".
    EXPECT_EQ(GSSSInfo().SLFormat, QStringLiteral("0.000"));

    CorpInfo().CorpName = QStringLiteral("过时");
    // The caches are emptied by hand. Since a clear keeps Corp and the settings, reading them
    // again after the clear restores "甲公司" and 3 decimals.
    GSSSInfo() = TGSSSInfo();
    testMessages().script({mbYes});
    base()->BitBtn3->click();
    EXPECT_EQ(CorpInfo().CorpName, QStringLiteral("甲公司"));
    EXPECT_EQ(GSSSInfo().SLXSD, 3);
    // The cached company and rules are global, so they are reset for later tests.
    CorpInfo() = TCorpInfo();
    GSSSInfo() = TGSSSInfo();
}

TEST_P(MaintenanceDialogTest, AnsweringNoOrCancellingChangesNothing) {
    const QStringList before = tableContents(shared());
    files() = {m_home.filePath(QStringLiteral("x"))};
    testMessages().script({mbNo});
    // The backup asks before its file dialog, so with No the queued file name is never used and no
    // file starting with "x" appears.
    base()->BitBtn1->click(); // backup: the question comes first
    testMessages().script({mbNo});
    base()->BitBtn3->click();
    files().clear();
    base()->BitBtn2->click(); // restore: the file dialog is cancelled
    EXPECT_EQ(tableContents(shared()), before);
    EXPECT_TRUE(QDir(m_home.path()).entryList({QStringLiteral("x*")}).isEmpty());
}

// Each import check stops with one message before anything is written.
TEST_P(MaintenanceDialogTest, ImportChecksComeBeforeAnyChange) {
    const QStringList before = tableContents(shared());
    if (isPostgres()) {
        // On the server backend, the chosen file is refused, and the file dialog was started in
        // the program's Data directory.
        files() = {m_home.filePath(QStringLiteral("Data/other.db3"))};
        m_server.BitBtn4->click();
        EXPECT_EQ(testMessages().lastText(), QStringLiteral("选择的文件有误!"));
        EXPECT_EQ(m_server.startDirs.last(), RunInfo().ProgramDir + QStringLiteral("Data"));
    } else {
        // On the embedded backend, an empty server password is enough to refuse the import of
        // server data.
        DBLink().UserPwd.clear();
        m_embedded.BitBtn4->click();
        EXPECT_EQ(testMessages().lastText(),
                  QStringLiteral("MSSQL数据库连接参数未设置!请在\"系统管理\"菜单下打开\"版本切换\","
                                 "检查数据库参数填写是否正确!"));
    }
    EXPECT_EQ(testMessages().shown().size(), 1);
    EXPECT_EQ(tableContents(shared()), before);
}

TEST_P(MaintenanceDialogTest, ImportFromTheOtherBackEndReplacesTheData) {
    if (!postgresConfigured())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    // The source is the other backend from the one under test, so each dialog imports from its
    // counterpart.
    TestDatabase source(isPostgres() ? Backend::Sqlite : Backend::Postgres);
    source.db().exec(QStringLiteral("insert into Ck (ID, Name) values ('777', ?)"), {QStringLiteral("外仓")});
    source.db().exec(QStringLiteral("update Corp set CorpName = ?"), {QStringLiteral("外公司")});
    testMessages().script({mbYes});
    if (isPostgres()) {
        // The SQLite source is closed before its file is handed to the server dialog.
        source.close();
        files() = {source.location()};
        m_server.BitBtn4->click();
        EXPECT_EQ(testMessages().lastText(), QStringLiteral("导入ACCESS数据成功!"));
    } else {
        const ConnectionSpec conn = source.settings();
        // The embedded dialog imports from the server named in DBLink, so DBLink is pointed at the
        // source.
        DBLink().IP = conn.host + QLatin1Char(',') + QString::number(conn.port);
        DBLink().DBName = conn.databaseName;
        DBLink().UserName = conn.userName;
        DBLink().UserPwd = conn.password;
        m_embedded.BitBtn4->click();
        EXPECT_EQ(testMessages().lastText(), QStringLiteral("导入MSSQL数据成功!"));
    }
    EXPECT_EQ(shared().scalar(QStringLiteral("select Name from Ck")).toString(), QStringLiteral("外仓"));
    // The import replaces the data rather than adding to them: only the source's single warehouse
    // remains. The cached company follows the imported Corp row.
    EXPECT_EQ(shared().scalar(QStringLiteral("select count(*) from Ck")).toInt(), 1);
    EXPECT_EQ(CorpInfo().CorpName, QStringLiteral("外公司"));
    CorpInfo() = TCorpInfo();
}

// The open screens show data that a clear replaces: they are closed first, and the clock, paused
// while the data change, runs again afterwards. A screen that refuses to close stops the clear.
TEST_P(MaintenanceDialogTest, OpenScreensAreClosedBeforeTheDataChange) {
    struct StubbornScreen : QWidget {
        // With `refuse` set, the close event is ignored, and the main window cannot close this
        // screen.
        bool refuse = false;
        void closeEvent(QCloseEvent *event) override { refuse ? event->ignore() : event->accept(); }
    };
    // Static, so the capture-less factory can hand the screen it creates back to the test.
    static StubbornScreen *screen = nullptr;
    RegisterScreen({QStringLiteral("acCk"), ScreenKind::Child, [](QWidget *) -> QWidget * {
                        screen = new StubbornScreen;
                        return screen;
                    }});
    OperatorInfo().OperatorID = QStringLiteral("admin");
    TfrmMainWindow main;
    main.show();
    main.runAction(QStringLiteral("acCk"));
    ASSERT_NE(main.openScreen(QStringLiteral("acCk")), nullptr);

    // A screen that refuses to close stops the clear before any data change, so the warehouse row
    // remains.
    screen->refuse = true;
    testMessages().script({mbYes});
    base()->BitBtn3->click();
    EXPECT_EQ(shared().scalar(QStringLiteral("select count(*) from Ck")).toInt(), 1);

    screen->refuse = false;
    testMessages().script({mbYes});
    base()->BitBtn3->click();
    // Closing defers the screen's deletion. Pending deferred deletes are processed here, before
    // the main window is asked whether the screen is still open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main.openScreen(QStringLiteral("acCk")), nullptr);
    EXPECT_EQ(shared().scalar(QStringLiteral("select count(*) from Ck")).toInt(), 0);
    // The clock timer, paused during the clear, must be running again afterwards.
    EXPECT_TRUE(main.findChild<QTimer *>(QStringLiteral("NowTimer"))->isActive());
    // Global registrations and the operator are undone, so later tests start without them.
    UnregisterScreen(QStringLiteral("acCk"));
    OperatorInfo() = TOperatorInfo();
}

// A receipt of 10 A1 into warehouse 001, stored and posted as the editor does.
void storeReceipt(Database &db) {
    // Fixed date at midnight, shared by the header, the line and the posting.
    const QDateTime date(QDate(2024, 3, 5), QTime(0, 0));
    db.exec(QStringLiteral("insert into Stuff (ID, Name, LbID) values ('A1', ?, '01')"),
            {QStringLiteral("螺丝")});
    db.exec(QStringLiteral("insert into WlrkMaster (ID, [Code], [Date], WarehouseID, SupplierID) "
                           "values ('RK1', '*001', ?, '001', 'S1')"),
            {date});
    db.exec(
        QStringLiteral("insert into WlrkList (ID, StuffID, [Amount], [Money], [Date], [Code], WarehouseID, "
                       "SupplierID) values ('RK1', 'A1', 10, 100, ?, '*001', '001', 'S1')"),
        {date});
    // The posting is what derives the WlKcl balance: 10 of A1 in warehouse 001. A rebuild must
    // reproduce this figure.
    StockPosting(db).post(QStringLiteral("001"), QStringLiteral("*001"), QStringLiteral("A1"),
                          QStringLiteral("10"), QStringLiteral("100"), date);
}

TEST_P(MaintenanceDialogTest, CheckListsEveryDifferenceAndRebuildMendsOnlyTheStockData) {
    storeReceipt(shared());
    // The highest value the progress bar reached. 1000 means the check or rebuild ran to its end.
    int furthest = 0;
    QObject::connect(base()->ProgressBar1, &QProgressBar::valueChanged,
                     [&](int value) { furthest = std::max(furthest, value); });
    // Each check shows one message, hides the progress bar again and leaves the difference list
    // visible. It returns the message, or an empty MessageRequest when none was shown.
    const auto check = [&] {
        testMessages().clear();
        base()->btnCheck->click();
        EXPECT_EQ(testMessages().shown().size(), 1);
        EXPECT_TRUE(base()->ProgressBar1->isHidden());
        EXPECT_FALSE(base()->mmoCheck->isHidden());
        return testMessages().shown().isEmpty() ? MessageRequest{} : testMessages().shown().last();
    };
    const auto balance = [&] {
        return shared().scalar(QStringLiteral("select [Amount] from WlKcl where StuffID = 'A1'")).toDouble();
    };
    const QString wrongBalance = QStringLiteral("库存余额 仓库 001 物品 A1: 记录为 数量 7");
    const QString orphan = QStringLiteral("单号 CK9 的 1 行明细没有单据头");

    EXPECT_TRUE(base()->mmoCheck->isHidden());
    MessageRequest shown = check();
    EXPECT_EQ(shown.text, QStringLiteral("检查完毕,未发现不一致!"));
    EXPECT_EQ(furthest, 1000);

    // Only the derived data differ: the list names them, the message points at the rebuild.
    shared().exec(QStringLiteral("update WlKcl set [Amount] = 7"));
    shown = check();
    EXPECT_EQ(shown.icon, MsgIcon::Information);
    EXPECT_TRUE(shown.text.contains(QStringLiteral("可点击\"重建库存\""))) << shown.text.toStdString();
    EXPECT_TRUE(base()->mmoCheck->toPlainText().contains(wrongBalance));

    // The rebuild asks first; No writes nothing.
    testMessages().clear();
    // The rebuild asks first, with No as the default. Answering No leaves the balance at 7.
    testMessages().script({mbNo});
    base()->btnRebuild->click();
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("重建库存"));
    EXPECT_EQ(testMessages().shown().last().defaultButton, mbNo);
    EXPECT_DOUBLE_EQ(balance(), 7);

    // A line without a header besides: named as a problem of the documents, which the rebuild
    // leaves for a person, while it mends the balance.
    shared().exec(QStringLiteral("insert into WlckList (ID, StuffID, [Amount], [Code], WarehouseID) "
                                 "values ('CK9', 'A1', 1, '*003', '001')"));
    shown = check();
    EXPECT_EQ(shown.icon, MsgIcon::Warning);
    EXPECT_TRUE(shown.text.contains(QStringLiteral("其中 1 处是单据本身的问题"))) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(QStringLiteral("其余 1 处库存数据"))) << shown.text.toStdString();
    const QString listed = base()->mmoCheck->toPlainText();
    EXPECT_TRUE(listed.contains(orphan) && listed.contains(wrongBalance)) << listed.toStdString();

    testMessages().clear();
    testMessages().script({mbYes});
    furthest = 0;
    // With Yes, the rebuild recomputes the balance to 10 from the postings but keeps the orphan
    // line. A later check still lists that line and no longer mentions a balance.
    base()->btnRebuild->click();
    EXPECT_TRUE(testMessages().lastText().startsWith(QStringLiteral("重建库存成功!")))
        << testMessages().lastText().toStdString();
    EXPECT_EQ(furthest, 1000);
    EXPECT_DOUBLE_EQ(balance(), 10);
    shown = check();
    EXPECT_EQ(shown.icon, MsgIcon::Warning);
    EXPECT_TRUE(base()->mmoCheck->toPlainText().contains(orphan));
    EXPECT_FALSE(base()->mmoCheck->toPlainText().contains(QStringLiteral("库存余额")));

    // A rebuild that fails keeps everything (the postings read the items, which are gone).
    shared().exec(QStringLiteral("update WlKcl set [Amount] = 7"));
    // With Stuff dropped, the postings cannot read the items, so the rebuild fails part-way. The
    // balance staying 7 shows its writes were undone as a whole.
    shared().exec(QStringLiteral("drop table Stuff"));
    testMessages().clear();
    testMessages().script({mbYes});
    base()->btnRebuild->click();
    EXPECT_TRUE(testMessages().lastText().startsWith(QStringLiteral("重建库存失败!数据库未作改动。")));
    EXPECT_DOUBLE_EQ(balance(), 7);
}

// While another process restores, no action of the dialog runs; while another process maintains
// the database, the dialog does not restore.
TEST_P(MaintenanceDialogTest, NoActionRunsBesideAnotherProcesssRestore) {
    storeReceipt(shared());
    // The backup is taken while no lock is held, so the restore at the end has an archive whose
    // balance (10) differs from the later state.
    const QString name = m_home.filePath(QStringLiteral("Backup/before"));
    files() = {name};
    testMessages().script({mbYes});
    base()->BitBtn1->click();
    ASSERT_EQ(testMessages().lastText(), QStringLiteral("备份成功!"));
    shared().exec(QStringLiteral("update WlKcl set [Amount] = 7"));
    const QStringList before = tableContents(shared());
    const ConnectionSpec database = TfrmDM::BuildConnectionSpec();
    const QString busy = QStringLiteral("另一个程序正在恢复数据库, 请等恢复完成后再试");
    {
        // An exclusive lock held by the test stands for another process that is restoring.
        const MaintenanceLock restoring(database, MaintenanceLock::Mode::Exclusive);
        ASSERT_TRUE(restoring.held()) << restoring.error().toStdString();
        // A second exclusive request while the first is held returns the refusal text. Restore is
        // expected to show exactly this text, while every other action shows `busy`.
        const QString restoreRefused = MaintenanceLock(database, MaintenanceLock::Mode::Exclusive).error();
        EXPECT_TRUE(restoreRefused.contains(QStringLiteral("现在不能恢复")));
        const QString other = m_home.filePath(QStringLiteral("Backup/other"));
        const struct {
            QPushButton *button;
            QStringList files;
        } actions[] = {{base()->BitBtn1, {other}},
                       {base()->BitBtn3, {}},
                       {base()->btnCheck, {}},
                       {base()->btnRebuild, {}},
                       {base()->BitBtn2, {name + extension()}}};
        // Each action is clicked with Yes scripted and its file answers queued. Each must stop
        // with a warning before writing: no backup file appears, the check list stays hidden and
        // all tables stay unchanged.
        for (const auto &action : actions) {
            SCOPED_TRACE(action.button->objectName().toStdString());
            files() = action.files;
            testMessages().clear();
            testMessages().script({mbYes});
            action.button->click();
            EXPECT_EQ(testMessages().shown().last().icon, MsgIcon::Warning);
            EXPECT_EQ(testMessages().lastText(), action.button == base()->BitBtn2 ? restoreRefused : busy);
            EXPECT_TRUE(base()->ProgressBar1->isHidden());
        }
        EXPECT_FALSE(QFileInfo::exists(other + extension()));
        EXPECT_TRUE(base()->mmoCheck->isHidden());
        EXPECT_EQ(tableContents(shared()), before);
    }
    {
        // A shared lock, as held by another process checking or maintaining, is enough to refuse a
        // restore.
        const MaintenanceLock checking(database, MaintenanceLock::Mode::Shared);
        files() = {name + extension()};
        testMessages().clear();
        testMessages().script({mbYes});
        base()->BitBtn2->click();
        EXPECT_TRUE(testMessages().lastText().contains(QStringLiteral("现在不能恢复")))
            << testMessages().lastText().toStdString();
        EXPECT_EQ(tableContents(shared()), before);
    }
    // Each action lets the lock go when it ends.
    files() = {name + extension()};
    testMessages().clear();
    testMessages().script({mbYes});
    // With no lock held elsewhere, the restore succeeds. Afterwards an exclusive lock can be
    // taken, so the restore released its own. The data now differ, since the archive holds the
    // balance of 10.
    base()->BitBtn2->click();
    EXPECT_TRUE(testMessages().lastText().startsWith(QStringLiteral("恢复成功!")));
    EXPECT_TRUE(MaintenanceLock(database, MaintenanceLock::Mode::Exclusive).held());
    EXPECT_NE(tableContents(shared()), before);
}

// Runs every MaintenanceDialogTest once per backend.
WARV_INSTANTIATE_BACKENDS(MaintenanceDialogTest);

} // namespace
