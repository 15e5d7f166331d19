/*
 * Builds the main window: an MDI desktop drawing the operator's background picture, the actions
 * created from tables, their menus and tool bar, a five-panel status bar and a clock timer. Every
 * action goes by object name through runAction() to the screen registry; child screens are kept
 * one per action in m_children, dialogs run modally. The first show loads company name, rights,
 * background and settings, fills the status bar and starts the clock. Closing asks the child
 * screens first, then asks the user, offering a backup on local links. While the window exists,
 * unhandled errors are only logged and its desktop is the area TfrmBase screens open in.
 */
#include "untMainWindow.h"

#include "untArchive.h"
#include "untBackup.h"
#include "untBase.h"
#include "untClose.h"
#include "untDates.h"
#include "untDb.h"
#include "untErrors.h"
#include "untLog.h"
#include "untMessages.h"
#include "untRecords.h"
#include "untSchema.h"
#include "untScreenRegistry.h"
#include "untSettings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <exception>
#include <stdexcept>

// The client area: the child screens over the operator's background picture, centred.
class TDesktopArea : public QMdiArea {
public:
    explicit TDesktopArea(QWidget *parent) : QMdiArea(parent) { setObjectName(QStringLiteral("imgDesktop")); }

    void setPicture(const QImage &picture) {
        m_picture = picture;
        viewport()->update();
    }
    const QImage &picture() const { return m_picture; }

protected:
    // The picture is painted after the base area, under the sub-windows, shrunk only when larger
    // than the viewport and kept in proportion. Example: a 1600x900 picture in an 800x600 viewport
    // becomes 800x450 drawn at (0, 75).
    void paintEvent(QPaintEvent *event) override {
        QMdiArea::paintEvent(event);
        if (m_picture.isNull())
            return;
        QPainter painter(viewport());
        QImage shown = m_picture;
        if (shown.width() > viewport()->width() || shown.height() > viewport()->height())
            shown = shown.scaled(viewport()->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(
            QPoint((viewport()->width() - shown.width()) / 2, (viewport()->height() - shown.height()) / 2),
            shown);
    }

private:
    QImage m_picture;
};

namespace {

// Set by the constructor and returned by instance(); the destructor clears it only when it still
// points to that window.
TfrmMainWindow *g_mainWindow = nullptr;

const char *const kTitle = "Tesmar仓库管理系统";
const char *const kVersion = "V1.0";
const char *const kDateTimeFormat = "yyyy-MM-dd HH:mm:ss";

struct ActionDef {
    const char *name;
    const char *caption;
};

// In the order of the characters of the rights string.
const ActionDef kRightsActionDefs[TfrmMainWindow::kRightsActionCount] = {
    {"acCorpInfo", "公司信息"},
    {"acCk", "仓库信息"},
    {"acWp", "物品信息"},
    {"acYg", "员工信息"},
    {"acWldw", "往来单位"},
    {"acRkd", "入库单"},
    {"acRktcd", "入库退出单"},
    {"acRktj", "入库明细表"},
    {"acRktj2", "入库汇总表"},
    {"acCkd", "出库单"},
    {"acCkthd", "出库退回单"},
    {"acCktj", "出库明细表"},
    {"acCktj2", "出库汇总表"},
    {"acTp", "调拔单"},
    {"acZzcx", "组装拆卸单"},
    {"acTptj", "调拔明细表"},
    {"acTptj2", "调拔汇总表"},
    {"acZzcxtj", "组装拆卸明细表"},
    {"acZzcxtj2", "组装拆卸汇总表"},
    {"acJxcList", "出入存明细"},
    {"acJxcMaster", "出入存汇总"},
    {"acKcdqb", "库存短缺表"},
    {"acKcl", "物品库存量"},
    {"acKccsh", "库存初始化"},
    {"acUserManage", "用户管理"},
    {"acDBMaintenance", "数据维护"},
    {"acGsss", "规则设置"},
    {"acVerConvert", "版本切换"},
};

// Actions outside the rights string: created but not kept in m_rightsActions, so ApplyRights()
// leaves them enabled.
const ActionDef kOtherActionDefs[] = {
    {"acModifyPassword", "修改密码"},
    {"acGrss", "个人使用习惯"},
    {"acAbortSoft", "关于软件"},
};

struct MenuDef {
    const char *caption;
    // Names are resolved by action(), so each must be in one of the two action tables.
    QList<const char *> items; // action names; "-" is a separator
};

const MenuDef kMenus[] = {
    {"资料(&1)", {"acCorpInfo", "-", "acCk", "acWp", "-", "acYg", "acWldw"}},
    {"入库(&2)", {"acRkd", "acRktcd", "-", "acRktj", "acRktj2"}},
    {"出库(&3)", {"acCkd", "acCkthd", "-", "acCktj", "acCktj2"}},
    {"库存(&4)",
     {"acTp", "acZzcx", "-", "acTptj", "acTptj2", "acZzcxtj", "acZzcxtj2", "acJxcList", "acJxcMaster", "-",
      "acKcdqb", "acKcl", "-", "acKccsh"}},
    {"设置(&5)",
     {"acModifyPassword", "acGrss", "-", "acUserManage", "acDBMaintenance", "acGsss", "acVerConvert"}},
    {"帮助(&6)", {"acAbortSoft"}},
};

struct ToolDef {
    const char *action; // "-" is a separator
    QStyle::StandardPixmap icon;
};

// The icon of a separator entry is not read.
const ToolDef kToolButtons[] = {
    {"acWp", QStyle::SP_FileDialogContentsView},
    {"-", QStyle::SP_CustomBase},
    {"acRkd", QStyle::SP_ArrowDown},
    {"acCkd", QStyle::SP_ArrowUp},
    {"-", QStyle::SP_CustomBase},
    {"acJxcList", QStyle::SP_FileDialogListView},
    {"acJxcMaster", QStyle::SP_FileDialogDetailedView},
    {"acKcl", QStyle::SP_FileDialogInfoView},
    {"acKcdqb", QStyle::SP_MessageBoxWarning},
};

QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// Shows the wait cursor for its scope; the destructor restores it on every exit, exceptions
// included.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Asks an open child screen whether it may close. A screen with CloseQuery() answers without
// closing (so that a later refusal or "取消" leaves every screen as it was); any other screen is
// simply closed, which it may refuse.
bool mayClose(QMdiSubWindow *window) {
    // A sub-window without content is asked itself.
    QWidget *screen = window->widget() ? window->widget() : window;
    // The method is looked up by signature, so TfrmBase screens, which declare CloseQuery()
    // invokable, answer without closing.
    if (screen->metaObject()->indexOfMethod("CloseQuery()") >= 0) {
        // Starts true, so a failed invocation counts as may close.
        bool ok = true;
        QMetaObject::invokeMethod(screen, "CloseQuery", Qt::DirectConnection, Q_RETURN_ARG(bool, ok));
        return ok;
    }
    // Screens without CloseQuery() are closed now, and the answer is whether the close went
    // through.
    return window->close();
}

} // namespace

TfrmMainWindow::TfrmMainWindow(QWidget *parent) : QMainWindow(parent) {
    g_mainWindow = this;
    setObjectName(QStringLiteral("frmMainWindow"));
    setWindowTitle(text(kTitle) + text(kVersion));

    // From now on errors nobody handled are only logged; the action that raised them ends.
    setUnhandledErrorHandler(
        [](const QString &message) { AppendLog(QStringLiteral("错误信息: ") + message); });

    m_desktop = new TDesktopArea(this);
    m_desktop->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_desktop->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_desktop);
    // TfrmBase::showScreen() now places screens into this desktop.
    TfrmBase::setMdiArea(m_desktop);

    createActions();
    createMenus();
    createToolBar();
    createStatusBar();

    // Child of the main window, hidden until a backup runs; placeBackupPanel() centres it over the
    // desktop.
    pnlBakcup = new QLabel(QStringLiteral("正在备份文件,请等待..."), this);
    pnlBakcup->setObjectName(QStringLiteral("pnlBakcup"));
    pnlBakcup->setAlignment(Qt::AlignCenter);
    pnlBakcup->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlBakcup->setLineWidth(2);
    pnlBakcup->setAutoFillBackground(true);
    QFont f = pnlBakcup->font();
    f.setPointSize(f.pointSize() + 3);
    pnlBakcup->setFont(f);
    pnlBakcup->resize(360, 80);
    pnlBakcup->hide();

    // Not started here: StartClock() on first show sets its interval.
    NowTimer = new QTimer(this);
    NowTimer->setObjectName(QStringLiteral("NowTimer"));
    connect(NowTimer, &QTimer::timeout, this, &TfrmMainWindow::NowTimerTimer);
}

TfrmMainWindow::~TfrmMainWindow() {
    NowTimer->stop();
    setUnhandledErrorHandler(nullptr);
    // The area is cleared only when it is still this desktop.
    if (TfrmBase::mdiArea() == m_desktop)
        TfrmBase::setMdiArea(nullptr);
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

TfrmMainWindow *TfrmMainWindow::instance() {
    return g_mainWindow;
}

void TfrmMainWindow::createActions() {
    const auto make = [this](const ActionDef &def) {
        auto *a = new QAction(text(def.caption), this);
        a->setObjectName(QString::fromLatin1(def.name));
        const QString name = a->objectName();
        // The object name is captured, so every action is routed by name through runAction().
        connect(a, &QAction::triggered, this, [this, name] { runAction(name); });
        m_allActions << a;
        return a;
    };
    for (const ActionDef &def : kRightsActionDefs)
        m_rightsActions << make(def);
    for (const ActionDef &def : kOtherActionDefs)
        make(def);
}

void TfrmMainWindow::createMenus() {
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    for (const MenuDef &def : kMenus) {
        QMenu *menu = bar->addMenu(text(def.caption));
        for (const char *item : def.items) {
            if (qstrcmp(item, "-") == 0)
                menu->addSeparator();
            else
                menu->addAction(action(QString::fromLatin1(item)));
        }
    }
    QAction *exit = bar->addAction(QStringLiteral("退出系统(&7)"));
    exit->setObjectName(QStringLiteral("miExit"));
    // The exit item sits directly on the menu bar; close() goes through closeEvent() and its
    // questions.
    connect(exit, &QAction::triggered, this, &QWidget::close);
}

void TfrmMainWindow::createToolBar() {
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setMovable(false);
    for (const ToolDef &def : kToolButtons) {
        if (qstrcmp(def.action, "-") == 0) {
            ToolBar1->addSeparator();
            continue;
        }
        QAction *a = action(QString::fromLatin1(def.action));
        // The icon is set on the shared action, so its menu entry shows it too.
        a->setIcon(style()->standardIcon(def.icon));
        ToolBar1->addAction(a);
    }
}

void TfrmMainWindow::createStatusBar() {
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    // Panels 0 to 4: version and database kind, user, company (the only stretching one),
    // connection, clock.
    const int stretch[] = {0, 0, 1, 0, 0};
    const int minimumWidth[] = {140, 140, 200, 120, 220};
    for (int i = 0; i < 5; ++i) {
        auto *panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusBarPanel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setMinimumWidth(minimumWidth[i]);
        bar->addPermanentWidget(panel, stretch[i]);
        m_panels << panel;
    }
}

QAction *TfrmMainWindow::action(const QString &name) const {
    // Linear search by object name; nullptr when no action has the name.
    for (QAction *a : m_allActions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

QWidget *TfrmMainWindow::openScreen(const QString &action) const {
    const QPointer<QMdiSubWindow> window = m_children.value(action);
    // The QPointer is null once the sub-window was deleted; the content widget is returned, else
    // the sub-window.
    if (!window)
        return nullptr;
    return window->widget() ? window->widget() : window.data();
}

QMdiArea *TfrmMainWindow::clientArea() const {
    return m_desktop;
}

QString TfrmMainWindow::statusText(int panel) const {
    // value() gives nullptr for an index outside the panels, which yields an empty text.
    return m_panels.value(panel) ? m_panels[panel]->text() : QString();
}

QImage TfrmMainWindow::desktopPicture() const {
    return m_desktop->picture();
}

void TfrmMainWindow::setDesktopPicture(const QImage &picture) {
    m_desktop->setPicture(picture);
}

QStringList TfrmMainWindow::RightsCaptions() {
    QStringList captions;
    for (const ActionDef &def : kRightsActionDefs)
        captions << text(def.caption);
    return captions;
}

void TfrmMainWindow::ApplyRights(const QList<QAction *> &actions, const QString &rights, bool administrator) {
    // Administrators keep every action enabled.
    if (administrator)
        return;
    // Character '1' enables an action, any other disables it. Example: rights "101" enables action
    // 0, disables 1 and enables 2; the rest keep their state except acUserManage.
    const int n = std::min<int>(rights.size(), actions.size());
    for (int i = 0; i < n; ++i)
        actions[i]->setEnabled(rights[i] == QLatin1Char('1'));
    // Whoever manages users can make themselves an administrator: that function is never granted
    // by default to a short rights string.
    for (int i = n; i < actions.size(); ++i)
        if (actions[i]->objectName() == QLatin1String("acUserManage"))
            actions[i]->setEnabled(false);
}

// ---- on show -------------------------------------------------------------------------------

void TfrmMainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // FormShow() runs only on the first show.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmMainWindow::FormShow() {
    // The company name is stored before FillStatusBar() shows it.
    CorpInfo().CorpName = StoredCompanyName();
    ApplyRights(m_rightsActions, OperatorInfo().Popedom, OperatorInfo().Administrator);
    // Background and settings are guarded separately, so each failure is handled on its own and
    // the status bar and clock still start.
    RunGuarded([this] { LoadBackground(); });
    RunGuarded([] { ReloadSettings(); });
    FillStatusBar();
    StartClock();
    setWindowTitle(text(kTitle) + text(kVersion));
    QCoreApplication::setApplicationName(text(kTitle));
}

QString TfrmMainWindow::StoredCompanyName() {
    // The name given when the database was created; the default name when there is none.
    QString name;
    // A database error is logged; with no name read the default company name is used.
    try {
        if (Database *db = Database::shared())
            name = db->scalar(QStringLiteral("select CorpName from Corp")).toString().trimmed();
    } catch (const DbError &e) {
        AppendLog(QStringLiteral("错误信息: ") + e.message());
    }
    return name.isEmpty() ? QString::fromUtf8(schema::kDefaultCompanyName) : name;
}

void TfrmMainWindow::LoadBackground() {
    // Cleared first, so a failure leaves no earlier picture in place.
    m_desktop->setPicture(QImage());
    Database *db = Database::shared();
    if (!db)
        return;
    QSqlQuery q = db->exec(QStringLiteral("select Background from Operator where OperatorID = ?"),
                           {OperatorInfo().OperatorID});
    // No row or a null value means no picture.
    if (!q.next() || q.value(0).isNull())
        return;
    QImage picture;
    // Data that does not load as JPEG raises an error, which the guard in FormShow() handles.
    if (!picture.loadFromData(q.value(0).toByteArray(), "JPEG"))
        throw std::runtime_error("背景图片不是有效的JPEG图像");
    m_desktop->setPicture(picture);
}

void TfrmMainWindow::FillStatusBar() {
    // DBKind 1 is shown as MSSQL, any other kind as ACCESS.
    m_panels[0]->setText(QStringLiteral("版本:") + text(kVersion) + QLatin1Char(' ') +
                         (DBLink().DBKind == 1 ? QStringLiteral("MSSQL") : QStringLiteral("ACCESS")));
    m_panels[1]->setText(QStringLiteral("使用者:") + OperatorInfo().OperatorName);
    m_panels[2]->setText(QStringLiteral("使用单位:") + CorpInfo().CorpName);
    m_panels[3]->setText(QStringLiteral("连接方式:") + DBLink().DBAdd);
}

void TfrmMainWindow::StartClock() {
    // Server time is read every 3000 ms on kind 1, local time every 1000 ms otherwise.
    NowTimer->setInterval(DBLink().DBKind == 1 ? 3000 : 1000);
    NowTimer->start();
    // An immediate tick fills the clock panel without waiting for the first interval.
    NowTimerTimer();
}

void TfrmMainWindow::NowTimerTimer() {
    if (DBLink().DBKind != 1) {
        m_panels[4]->setText(QStringLiteral("本地时间:") +
                             QDateTime::currentDateTime().toString(QString::fromLatin1(kDateTimeFormat)));
        return;
    }
    try {
        m_panels[4]->setText(QStringLiteral("服务器时间:") +
                             CurrentDateTime().toString(QString::fromLatin1(kDateTimeFormat)));
    } catch (const std::exception &) {
        // The timer stops before the warning so that no further ticks fire during the box's modal
        // loop.
        NowTimer->stop();
        m_panels[4]->setText(QStringLiteral("服务器连接已断开!"));
        WarningBox(QStringLiteral("服务器连接已断开,请检查服务器是否运行正常!确定后将自动退出系统!"));
        TerminateProgram();
    }
}

void TfrmMainWindow::TerminateProgram() {
    // Lets closeEvent() accept without asking any question.
    m_terminating = true;
    emit terminateRequested();
    close();
    QCoreApplication::exit(0); // also leaves any modal loop that is running
}

// ---- screens ---------------------------------------------------------------------------------

void TfrmMainWindow::runAction(const QString &name) {
    RunGuarded([&] {
        // Database maintenance runs only on a local link.
        if (name == QLatin1String("acDBMaintenance") && !DBLink().isLocal()) {
            InfoBox(QStringLiteral("由于本机是作为客户端连接,因此无法执行本操作!"));
            return;
        }
        const ScreenEntry *entry = FindScreen(name);
        // Unknown names and entries without a factory do nothing.
        if (!entry || !entry->create)
            return;
        if (entry->kind == ScreenKind::Child)
            OpenChildScreen(*entry);
        else
            OpenDialog(*entry);
    });
}

void TfrmMainWindow::OpenChildScreen(const ScreenEntry &entry) {
    WaitCursor wait;
    // The reference creates an empty entry on first use; a live window is reused, so each action
    // has at most one child screen.
    QPointer<QMdiSubWindow> &window = m_children[entry.action];
    if (!window)
        window = adoptScreen(entry.create(nullptr));
    window->show();
    window->raise();
    m_desktop->setActiveSubWindow(window);
}

// A factory may return a sub-window, a screen already inside a sub-window, or a bare widget. A
// sub-window of another area is moved into the desktop, a bare widget is wrapped. Both sides
// delete on close, so the entry in m_children becomes null and the next trigger creates a new
// screen.
QMdiSubWindow *TfrmMainWindow::adoptScreen(QWidget *screen) {
    if (!screen)
        throw std::runtime_error("无法创建窗口");
    QMdiSubWindow *window = qobject_cast<QMdiSubWindow *>(screen);
    if (!window)
        window = qobject_cast<QMdiSubWindow *>(screen->parentWidget()); // a screen that placed itself
    if (window && window->mdiArea() != m_desktop)
        m_desktop->addSubWindow(window);
    if (!window) {
        screen->setAttribute(Qt::WA_DeleteOnClose);
        window = m_desktop->addSubWindow(screen);
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    PlaceSubWindow(window, m_desktop);
    return window;
}

void TfrmMainWindow::OpenDialog(const ScreenEntry &entry) {
    // Held by QPointer, so a dialog that deletes itself during exec() leaves null, and deleting
    // null does nothing.
    QPointer<QWidget> screen = entry.create(this);
    auto *dialog = qobject_cast<QDialog *>(screen.data());
    if (!dialog) {
        // A factory result that is no dialog is destroyed before the error is raised.
        delete screen.data();
        throw std::logic_error("对话框窗口必须是 QDialog");
    }
    dialog->exec();
    delete screen.data(); // null when the dialog freed itself on close
}

// ---- exit --------------------------------------------------------------------------------------

void TfrmMainWindow::closeEvent(QCloseEvent *event) {
    // A terminating program closes without questions.
    if (m_terminating || FormCloseQuery()) {
        NowTimer->stop();
        event->accept();
    } else {
        event->ignore();
    }
}

bool TfrmMainWindow::ChildScreensMayClose() const {
    // Asked in the area's window order; the first refusal ends the loop. Screens without
    // CloseQuery() are closed while being asked.
    for (QMdiSubWindow *window : m_desktop->subWindowList())
        if (!mayClose(window))
            return false;
    return true;
}

bool TfrmMainWindow::CloseChildScreens() {
    for (QMdiSubWindow *window : m_desktop->subWindowList()) {
        window->close();
        // A window still visible refused to close; the windows after it are left untouched.
        if (window->isVisible())
            return false;
    }
    return true;
}

void TfrmMainWindow::PauseClock(bool paused) {
    if (paused)
        NowTimer->stop();
    else
        StartClock();
}

bool TfrmMainWindow::FormCloseQuery() {
    // Child screens are asked first; on a remote link only a yes/no question follows.
    if (!ChildScreensMayClose())
        return false;
    if (!DBLink().isLocal())
        return QuestionBox(QStringLiteral("确定要退出系统吗?")) == mbYes;
    const int choice = ShowExitPrompt();
    // Choosing backup keeps the program open when the backup fails; "直接退出(&O)" leaves, Cancel
    // stays.
    if (choice == TfrmClose::BackupAndExit && !RunExitBackup())
        return false;
    return choice != TfrmClose::Cancel;
}

int TfrmMainWindow::ShowExitPrompt() {
    // A modal prompt on the stack; choice() stays Cancel unless a leaving button was used.
    TfrmClose prompt(this);
    prompt.exec();
    return prompt.choice();
}

void TfrmMainWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    placeBackupPanel();
}

void TfrmMainWindow::placeBackupPanel() {
    // The desktop's geometry is in main-window coordinates, the same ones the panel uses as its
    // child.
    const QRect area = m_desktop->geometry();
    pnlBakcup->move(area.center() - QPoint(pnlBakcup->width() / 2, pnlBakcup->height() / 2));
}

bool TfrmMainWindow::RunExitBackup() {
    WaitCursor wait;
    placeBackupPanel();
    pnlBakcup->show();
    pnlBakcup->raise();
    // Painted at once so the panel shows before the backup blocks the event loop.
    repaint();

    bool done = false;
    RunGuarded([&] {
        Database *db = Database::shared();
        if (!db)
            throw DbError(QStringLiteral("数据库未连接"));
        // The archive is named after the current date and time, year to second, with the extension
        // of the database's kind.
        const QString stamp = CurrentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
        BackupToArchive(*db, BackupDirectory() + stamp + BackupArchiveExtension(db->kind()));
        // Set only after BackupToArchive() returns, so any error keeps done false and the exit is
        // refused.
        done = true;
    });
    // The panel is hidden whether the backup succeeded or not.
    pnlBakcup->hide();
    return done;
}
