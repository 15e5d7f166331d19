/*
 * Tests the main window through a subclass that answers the exit prompt itself and counts how
 * often it is asked. Screens are registered by action name, and TearDown removes them from the
 * registry again. Child screens open as MDI subwindows, one per action, sized from their form or
 * from the size they ask for, and are freed on close. Dialog screens are created, run and freed on
 * each use. Other tests cover the status panels and clock per back end, the 28 rights positions,
 * the exit path with its backup choice, a lost server connection, and the exit and about dialogs
 * on their own.
 */
#include "CoreUiTest.h"
#include "untAbout.h"
#include "untClose.h"
#include "untMainWindow.h"
#include "untScreenRegistry.h"
#include "untSettings.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

// The main window with the exit prompt answered by the test.
class MainWindowUnderTest : public TfrmMainWindow {
public:
    // As the exit tests use it: 2 cancels, 1 exits without a backup, and 0 runs a backup before
    // exiting.
    int exitChoice = 2;
    // Lets tests prove the prompt was skipped: for a remote link, a refusing child screen, or a
    // lost server.
    int prompts = 0;

protected:
    int ShowExitPrompt() override {
        ++prompts;
        return exitChoice;
    }
};

// A child screen that counts its instances and may refuse to close.
class CountingScreen : public QWidget {
    Q_OBJECT
public:
    explicit CountingScreen(QWidget *parent = nullptr) : QWidget(parent) { ++created; }
    // Invokable, so Qt's meta-object system can call it by name. A false return must cancel the
    // exit before any prompt.
    Q_INVOKABLE bool CloseQuery() { return mayClose; }
    // These statics outlive each window, so SetUp resets them before every test.
    static inline int created = 0;
    static inline bool mayClose = true;
};

// A small form, and a screen that asks for a size of its own.
class SmallForm : public QWidget {
    Q_OBJECT
public:
    explicit SmallForm(QWidget *parent = nullptr) : QWidget(parent) {
        auto *form = new QFormLayout(this);
        form->addRow(QStringLiteral("公司名称："), new QLineEdit(this));
        form->addRow(QStringLiteral("公司地址："), new QLineEdit(this));
    }
};
class SizedScreen : public QWidget {
    Q_OBJECT
public:
    explicit SizedScreen(QWidget *parent = nullptr) : QWidget(parent) { resize(700, 420); }
};

// A dialog that closes itself as soon as it runs.
class SelfClosingDialog : public QDialog {
    Q_OBJECT
public:
    // Accepting from a zero-delay timer closes the dialog as soon as its event loop runs, so
    // runAction returns with no input. live turns null once the dialog is deleted, which shows it
    // was freed.
    explicit SelfClosingDialog(QWidget *parent) : QDialog(parent) {
        ++shown;
        live = this;
        QTimer::singleShot(0, this, &QDialog::accept);
    }
    static inline int shown = 0;
    static inline QPointer<QDialog> live;
};

class MainWindowTest : public CoreUiTest {
protected:
    void SetUp() override {
        CoreUiTest::SetUp();
        if (IsSkipped())
            return;
        // The user panel shows OperatorName, so these values must be set before any window opens.
        OperatorInfo().OperatorID = QStringLiteral("admin");
        OperatorInfo().OperatorName = QStringLiteral("系统管理员");
        CountingScreen::created = 0;
        CountingScreen::mayClose = true;
        SelfClosingDialog::shown = 0;
    }
    // Registrations persist beyond a test, so every action name these tests register is removed
    // here.
    void TearDown() override {
        for (const char *action : {"acCk", "acWp", "acDBMaintenance", "acGsss"})
            UnregisterScreen(QString::fromLatin1(action));
        CoreUiTest::TearDown();
    }
    std::unique_ptr<MainWindowUnderTest> openMainWindow() {
        auto w = std::make_unique<MainWindowUnderTest>();
        w->show();
        return w;
    }
};

// On PostgreSQL the panels show server time and the clock ticks every 3000 ms; on the other back
// end they show local time and it ticks every 1000 ms.
TEST_P(MainWindowTest, ShowsCaptionStatusPanelsAndTheClockOfItsBackEnd) {
    auto w = openMainWindow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tesmar仓库管理系统V1.0"));
    EXPECT_EQ(CorpInfo().CorpName, QStringLiteral("示例公司"));
    EXPECT_EQ(w->statusText(0),
              isPostgres() ? QStringLiteral("版本:V1.0 MSSQL") : QStringLiteral("版本:V1.0 ACCESS"));
    EXPECT_EQ(w->statusText(1), QStringLiteral("使用者:系统管理员"));
    EXPECT_EQ(w->statusText(2), QStringLiteral("使用单位:示例公司"));
    EXPECT_EQ(w->statusText(3), QStringLiteral("连接方式:本地"));
    EXPECT_TRUE(w->statusText(4).startsWith(isPostgres() ? QStringLiteral("服务器时间:")
                                                         : QStringLiteral("本地时间:")))
        << w->statusText(4).toStdString();
    const auto *clock = w->findChild<QTimer *>(QStringLiteral("NowTimer"));
    EXPECT_TRUE(clock->isActive());
    EXPECT_EQ(clock->interval(), isPostgres() ? 3000 : 1000);
}

TEST_P(MainWindowTest, CompanyNameComesFromTheDatabase) {
    db().exec(QStringLiteral("update Corp set CorpName = ?"), {QStringLiteral("东方五金")});
    auto w = openMainWindow();
    EXPECT_EQ(CorpInfo().CorpName, QStringLiteral("东方五金"));
    EXPECT_EQ(w->statusText(2), QStringLiteral("使用单位:东方五金"));
}

// A 64 by 48 JPEG stored in the operator's Background column must come back at that size as the
// desktop picture.
TEST_P(MainWindowTest, LoadsTheOperatorsBackgroundPicture) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    db().exec(QStringLiteral("update Operator set Background = ? where OperatorID = ?"),
              {jpeg, QStringLiteral("admin")});

    auto w = openMainWindow();
    EXPECT_EQ(w->desktopPicture().size(), QSize(64, 48));
}

// Bytes that form no picture leave the picture null and write an error to the log, not to a
// message box. The clock still starts.
TEST_P(MainWindowTest, UndecodablePictureIsLoggedAndTheWindowStillStarts) {
    db().exec(QStringLiteral("update Operator set Background = ? where OperatorID = ?"),
              {QByteArray("not a picture"), QStringLiteral("admin")});
    auto w = openMainWindow();
    EXPECT_TRUE(w->desktopPicture().isNull());
    EXPECT_TRUE(logText().contains(QStringLiteral("错误信息: ")));
    EXPECT_TRUE(w->findChild<QTimer *>(QStringLiteral("NowTimer"))->isActive());
    EXPECT_TRUE(testMessages().shown().isEmpty());
}

// Triggering the action again must bring back the open screen instead of creating a second
// instance.
TEST_P(MainWindowTest, SameActionTwiceGivesOneScreen) {
    RegisterScreen(ChildScreen<CountingScreen>("acCk"));
    auto w = openMainWindow();
    w->action(QStringLiteral("acCk"))->trigger();
    QWidget *first = w->openScreen(QStringLiteral("acCk"));
    ASSERT_NE(first, nullptr);
    w->action(QStringLiteral("acCk"))->trigger();
    EXPECT_EQ(CountingScreen::created, 1);
    EXPECT_EQ(w->clientArea()->subWindowList().size(), 1);
    EXPECT_EQ(w->openScreen(QStringLiteral("acCk")), first);

    // Closed, it frees itself; the next use opens a new one.
    w->clientArea()->subWindowList().first()->close();
    // Closing only schedules the deletion. Until the deferred delete is delivered, openScreen
    // would still find the old screen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w->openScreen(QStringLiteral("acCk")), nullptr);
    w->action(QStringLiteral("acCk"))->trigger();
    EXPECT_EQ(CountingScreen::created, 2);
    EXPECT_EQ(w->clientArea()->subWindowList().size(), 1);
}

// The second subwindow must sit further right and further down than the first. Both must lie
// wholly inside the viewport of the 900 by 700 window.
TEST_P(MainWindowTest, EachNewScreenOpensOffsetFromTheLastInsideTheWindow) {
    RegisterScreen(ChildScreen<CountingScreen>("acCk"));
    RegisterScreen(ChildScreen<CountingScreen>("acWp"));
    auto w = openMainWindow();
    w->resize(900, 700);
    w->action(QStringLiteral("acCk"))->trigger();
    w->action(QStringLiteral("acWp"))->trigger();
    const QList<QMdiSubWindow *> windows = w->clientArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(windows.size(), 2);
    const QPoint first = windows[0]->pos();
    const QPoint second = windows[1]->pos();
    EXPECT_GT(second.x(), first.x());
    EXPECT_GT(second.y(), first.y());
    const QRect area = w->clientArea()->viewport()->rect();
    for (const QMdiSubWindow *sub : windows)
        EXPECT_TRUE(area.contains(sub->geometry())) << sub->geometry().x() << "," << sub->geometry().y();
}

// A screen with no size of its own opens near its form's size hint, at most 80 pixels wider and 40
// taller. A screen that resized itself keeps at least that size.
TEST_P(MainWindowTest, ScreensOpenAtTheSizeOfTheirFormOrTheOneTheyAskFor) {
    RegisterScreen(ChildScreen<SmallForm>("acCk"));
    RegisterScreen(ChildScreen<SizedScreen>("acWp"));
    auto w = openMainWindow();
    w->resize(1000, 750);
    w->action(QStringLiteral("acCk"))->trigger();
    w->action(QStringLiteral("acWp"))->trigger();
    const QList<QMdiSubWindow *> windows = w->clientArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(windows.size(), 2);
    const QSize form = windows[0]->widget()->sizeHint();
    EXPECT_LE(windows[0]->widget()->height(), form.height() + 40);
    EXPECT_LE(windows[0]->widget()->width(), form.width() + 80);
    EXPECT_GE(windows[1]->widget()->width(), 700);
    EXPECT_GE(windows[1]->widget()->height(), 420);
}

TEST(ExitDialogTest, TextKeepsClearOfTheIconAndTheDialogFitsItsContent) {
    TfrmClose dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QWidget *icon = dialog.findChild<QLabel *>(QStringLiteral("imgIcon"));
    const QWidget *text = dialog.findChild<QLabel *>(QStringLiteral("lblHint"));
    ASSERT_TRUE(icon && text);
    EXPECT_GE(text->x() - (icon->x() + icon->width()), 12);
    EXPECT_EQ(dialog.size(), dialog.sizeHint());
    // The buttons stand apart from each other and below the text.
    const QWidget *backup = dialog.findChild<QPushButton *>(QStringLiteral("btnBackup"));
    const QWidget *exit = dialog.findChild<QPushButton *>(QStringLiteral("btnExit"));
    ASSERT_TRUE(backup && exit);
    EXPECT_GE(exit->x() - (backup->x() + backup->width()), 4);
    EXPECT_GE(backup->y() - (text->y() + text->height()), 4);
}

// Each run creates a new dialog and frees it, so two runs count two and leave none alive. An
// action with no registered screen does nothing and shows no message.
TEST_P(MainWindowTest, DialogsAreCreatedShownAndFreedAndUnknownScreensDoNothing) {
    RegisterScreen(DialogScreen<SelfClosingDialog>("acGsss"));
    auto w = openMainWindow();
    w->runAction(QStringLiteral("acGsss"));
    w->runAction(QStringLiteral("acGsss"));
    EXPECT_EQ(SelfClosingDialog::shown, 2);
    EXPECT_TRUE(SelfClosingDialog::live.isNull());

    w->runAction(QStringLiteral("acKcl")); // no screen registered
    EXPECT_TRUE(w->clientArea()->subWindowList().isEmpty());
    EXPECT_TRUE(testMessages().shown().isEmpty());
}

// A throwing factory must not reach the user. Its text goes to the log, and no override cursor may
// be left set.
TEST_P(MainWindowTest, ErrorInAnActionIsOnlyLogged) {
    RegisterScreen({QStringLiteral("acWp"), ScreenKind::Child, [](QWidget *) -> QWidget * {
                        throw std::runtime_error("物品表无法打开");
                    }});
    auto w = openMainWindow();
    w->action(QStringLiteral("acWp"))->trigger();
    EXPECT_TRUE(testMessages().shown().isEmpty());
    EXPECT_TRUE(logText().contains(QStringLiteral(": 错误信息: 物品表无法打开")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

WARV_INSTANTIATE_BACKENDS(MainWindowTest);

// ---- rights -------------------------------------------------------------------------------------

struct RightsCase {
    // name only labels the trace. rights becomes Popedom.
    const char *name;
    const char *rights;
    bool administrator;
    QList<int> disabled; // 1-based positions
};

class RightsTest : public CoreUiTest {};

// Each character enables the action at its position, so 1010 disables positions 2 and 4. Past the
// end of the string, actions stay enabled, except user management (25), which needs its own
// character. Twenty-four zeros and a 1 disable 1 to 24 and enable 25. An administrator gets
// everything. The three untagged actions are enabled in every case.
TEST_P(RightsTest, RightsStringEnablesActionsByPosition) {
    const RightsCase cases[] = {
        {"1010", "1010", false, {2, 4, 25}},
        {"administrator", "000", true, {}},
        // Beyond a short string the actions keep their state, except user management (25).
        {"short string", "0", false, {1, 25}},
        {"full string", "1111111111111111111111111110", false, {28}},
        {"empty", "", false, {25}},
        {"user management granted", "0000000000000000000000001", false, {1,  2,  3,  4,  5,  6,  7,  8,
                                                                         9,  10, 11, 12, 13, 14, 15, 16,
                                                                         17, 18, 19, 20, 21, 22, 23, 24}},
    };
    for (const RightsCase &c : cases) {
        SCOPED_TRACE(c.name);
        OperatorInfo().Popedom = QString::fromLatin1(c.rights);
        OperatorInfo().Administrator = c.administrator;
        TfrmMainWindow w;
        w.show();
        ASSERT_EQ(w.rightsActions().size(), 28);
        for (int i = 0; i < 28; ++i)
            EXPECT_EQ(w.rightsActions()[i]->isEnabled(), !c.disabled.contains(i + 1)) << "position " << i + 1;
        for (const char *untagged : {"acModifyPassword", "acGrss", "acAbortSoft"})
            EXPECT_TRUE(w.action(QString::fromLatin1(untagged))->isEnabled());
    }
}

// Position n of a rights string controls the nth action here, so this order must match the rights
// strings already stored.
TEST_P(RightsTest, ActionsAreInTheOrderOfTheRightsString) {
    TfrmMainWindow w;
    const QStringList expected = {
        "acCorpInfo", "acCk",    "acWp",    "acYg",         "acWldw",          "acRkd",     "acRktcd",
        "acRktj",     "acRktj2", "acCkd",   "acCkthd",      "acCktj",          "acCktj2",   "acTp",
        "acZzcx",     "acTptj",  "acTptj2", "acZzcxtj",     "acZzcxtj2",       "acJxcList", "acJxcMaster",
        "acKcdqb",    "acKcl",   "acKccsh", "acUserManage", "acDBMaintenance", "acGsss",    "acVerConvert"};
    QStringList names;
    for (QAction *a : w.rightsActions())
        names << a->objectName();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(w.action(QStringLiteral("acUserManage"))->text(), QStringLiteral("用户管理"));
}

// Rights do not touch the database: one back-end is enough.
INSTANTIATE_TEST_SUITE_P(Sqlite, RightsTest, ::testing::Values(Backend::Sqlite), backendName);

// ---- exit ---------------------------------------------------------------------------------------

using ExitTest = MainWindowTest;

// A remote link makes maintenance refuse with a message before any dialog is created. Exit then
// asks a yes/no question with No as the default, instead of showing the backup prompt. Yes closes
// without writing a backup.
TEST_P(ExitTest, RemoteInstallationOffersNoBackupAndRefusesMaintenance) {
    DBLink().DBAdd = QString::fromUtf8(kLocationRemote);
    RegisterScreen(DialogScreen<SelfClosingDialog>("acDBMaintenance"));
    auto w = openMainWindow();

    w->runAction(QStringLiteral("acDBMaintenance"));
    EXPECT_EQ(SelfClosingDialog::shown, 0);
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("由于本机是作为客户端连接,因此无法执行本操作!"));

    testMessages().clear();
    // The scripted answer is what the next message box returns; No must keep the window open.
    testMessages().script({mbNo});
    EXPECT_FALSE(w->close());
    ASSERT_EQ(testMessages().shown().size(), 1);
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("确定要退出系统吗?"));
    EXPECT_EQ(testMessages().shown().first().defaultButton, mbNo);

    testMessages().script({mbYes});
    EXPECT_TRUE(w->close());
    EXPECT_EQ(w->prompts, 0); // the backup prompt never came
    EXPECT_TRUE(QDir(BackupDirectory()).entryList(QDir::Files).isEmpty());
}

TEST_P(ExitTest, LocalMaintenanceOpensItsDialog) {
    RegisterScreen(DialogScreen<SelfClosingDialog>("acDBMaintenance"));
    auto w = openMainWindow();
    w->runAction(QStringLiteral("acDBMaintenance"));
    EXPECT_EQ(SelfClosingDialog::shown, 1);
    EXPECT_TRUE(testMessages().shown().isEmpty());
}

// CloseQuery runs before the exit prompt. While it refuses, close fails without a prompt and the
// screen stays open. Once it agrees, the prompt comes exactly once.
TEST_P(ExitTest, RefusingChildScreenCancelsTheExitBeforeAnyPrompt) {
    RegisterScreen(ChildScreen<CountingScreen>("acCk"));
    auto w = openMainWindow();
    w->runAction(QStringLiteral("acCk"));
    CountingScreen::mayClose = false;
    w->exitChoice = 1;
    EXPECT_FALSE(w->close());
    EXPECT_EQ(w->prompts, 0);
    EXPECT_NE(w->openScreen(QStringLiteral("acCk")), nullptr);

    CountingScreen::mayClose = true;
    EXPECT_TRUE(w->close());
    EXPECT_EQ(w->prompts, 1);
}

TEST_P(ExitTest, CancelKeepsTheWindowAndPlainExitWritesNoBackup) {
    auto w = openMainWindow();
    w->exitChoice = 2;
    EXPECT_FALSE(w->close());
    w->exitChoice = 1;
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(QDir(BackupDirectory()).entryList(QDir::Files).isEmpty());
}

// With the database closed, choosing a backup fails. The error is logged, the window stays
// visible, the backup panel is hidden again, and no file is left behind.
TEST_P(ExitTest, FailingBackupIsLoggedAndKeepsTheWindowOpen) {
    auto w = openMainWindow();
    testDb().close(); // the backup cannot read the database
    w->exitChoice = 0;
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(logText().contains(QStringLiteral("错误信息: ")));
    EXPECT_FALSE(w->findChild<QLabel *>(QStringLiteral("pnlBakcup"))->isVisible());
    EXPECT_TRUE(QDir(BackupDirectory()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(testMessages().shown().isEmpty());
}

WARV_INSTANTIATE_BACKENDS(ExitTest);

// ---- lost server ----------------------------------------------------------------------------------

using ServerClockTest = MainWindowTest;

// NowTimerTimer is called directly to run one clock tick without waiting. After the connection is
// lost, one tick must show the lost-connection text and warn once. The same tick must emit
// terminateRequested once, stop the timer and hide the window, all without the exit prompt.
TEST_P(ServerClockTest, LostServerStopsTheClockWarnsAndEndsTheProgram) {
    auto w = openMainWindow();
    QSignalSpy ended(w.get(), &TfrmMainWindow::terminateRequested);
    w->NowTimerTimer();
    ASSERT_TRUE(w->statusText(4).startsWith(QStringLiteral("服务器时间:")));
    ASSERT_TRUE(testMessages().shown().isEmpty());

    // Another session ends ours, as a server restart would.
    auto other = testDb().openAnother(QStringLiteral("terminator"));
    // Terminates every other session on this database, the window's among them; pg_backend_pid
    // keeps the terminating session alive.
    other->exec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                               "where datname = current_database() and pid <> pg_backend_pid()"));
    w->NowTimerTimer();

    EXPECT_EQ(w->statusText(4), QStringLiteral("服务器连接已断开!"));
    ASSERT_EQ(testMessages().shown().size(), 1);
    EXPECT_EQ(testMessages().shown().first().caption, QStringLiteral("警告"));
    EXPECT_EQ(testMessages().lastText(),
              QStringLiteral("服务器连接已断开,请检查服务器是否运行正常!确定后将自动退出系统!"));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(w->findChild<QTimer *>(QStringLiteral("NowTimer"))->isActive());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->prompts, 0); // no exit prompt, no backup
}

// The server clock runs on the shared server only.
INSTANTIATE_TEST_SUITE_P(Postgres, ServerClockTest, ::testing::Values(Backend::Postgres), backendName);

// The about text must name the operating system and give the physical memory in MB, which must be
// positive.
TEST(AboutTest, SystemInformationNamesTheSystemAndItsMemory) {
    const QString info = SystemInformationText();
    EXPECT_TRUE(info.contains(QSysInfo::prettyProductName()));
    EXPECT_GT(PhysicalMemoryMB(), 0);
    EXPECT_TRUE(info.contains(QStringLiteral("物理内存: %1 MB").arg(PhysicalMemoryMB())));
}

} // namespace

#include "test_mainwindow.moc"
