#pragma once

#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QStringList>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTimer;
class QToolBar;
struct ScreenEntry;
class TDesktopArea;

// The frame of the running program: menus, tool bar, status bar and the client area in which the
// child screens open. Every function of the program is one of its actions; the first 28 are
// governed by the operator's rights string, character by character, in the order of rightsActions().
class TfrmMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMainWindow(QWidget *parent = nullptr);
    ~TfrmMainWindow() override;

    // The main window while it exists.
    static TfrmMainWindow *instance();

    static constexpr int kRightsActionCount = 28;

    // The action of that name ("acRkd"), or nullptr.
    QAction *action(const QString &name) const;
    // The rights-controlled actions, in the order of the rights string.
    const QList<QAction *> &rightsActions() const { return m_rightsActions; }
    // Every action: the rights-controlled ones, then "修改密码", "个人使用习惯", "关于软件".
    const QList<QAction *> &allActions() const { return m_allActions; }
    // The captions of the rights-controlled actions, in the order of the rights string (also when
    // no main window exists).
    static QStringList RightsCaptions();

    // Runs an action's function as its menu item would; other screens open their neighbours this way.
    // Disabled actions run too: callers decide whether the operator may reach the function.
    void runAction(const QString &name);

    // The open child screen of the action, or nullptr.
    QWidget *openScreen(const QString &action) const;
    QMdiArea *clientArea() const;

    // Closes every child screen, each with its own close question; false when one stays open.
    bool CloseChildScreens();
    // Stops the clock while the shared connection is closed or replaced, and starts it again.
    void PauseClock(bool paused);
    // The company name stored in the database (Corp), or the default name.
    static QString StoredCompanyName();
    // Shows version, operator, company and location from their caches in the status bar.
    void FillStatusBar();
    // Ends the program at once, without the exit prompt (a restart has started the next instance).
    void EndProgram() { TerminateProgram(); }

    // Text of a status bar panel: 0 version and back-end, 1 operator, 2 company, 3 location, 4 clock.
    QString statusText(int panel) const;
    // The operator's background picture (null when none).
    QImage desktopPicture() const;
    // Shows another background picture at once (a null picture removes it).
    void setDesktopPicture(const QImage &picture);

    // Enables action i exactly when character i of the rights string is '1', unless the operator
    // is an administrator; positions beyond the string keep their state, except user management,
    // which a non-administrator reaches only with its character set to '1'.
    static void ApplyRights(const QList<QAction *> &actions, const QString &rights, bool administrator);

signals:
    // The program must end at once (lost server connection); the window closes without prompt.
    void terminateRequested();

public slots:
    // The clock: local time on the embedded database, the server's time on the shared server,
    // where a failing read means the server is gone and ends the program.
    void NowTimerTimer();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // The exit prompt of a local installation: 0 back up and exit, 1 exit, 2 stay.
    virtual int ShowExitPrompt();

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();

    void FormShow();
    void LoadBackground();
    void StartClock();

    bool FormCloseQuery();
    bool ChildScreensMayClose() const;
    bool RunExitBackup();

    void OpenChildScreen(const ScreenEntry &entry);
    void OpenDialog(const ScreenEntry &entry);
    QMdiSubWindow *adoptScreen(QWidget *screen);
    void placeBackupPanel();
    void TerminateProgram();

    TDesktopArea *m_desktop = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QLabel *pnlBakcup = nullptr;
    QTimer *NowTimer = nullptr;
    QList<QLabel *> m_panels;
    QList<QAction *> m_rightsActions;
    QList<QAction *> m_allActions;
    QMap<QString, QPointer<QMdiSubWindow>> m_children;
    bool m_shown = false;
    bool m_terminating = false;
};
