/*
 * Back-end switch dialog. Two exclusive radio pairs choose the back-end and its location. A tab of
 * connection values is shown only for the chosen back-end, and buttons test, install or save. The
 * constructor fills the controls from DBLink() through FormShow, and every radio toggle re-runs
 * ApplyVisibility. Save, test and install all validate first. Install creates the server database
 * and then goes through the same save, which rewrites the link store from scratch and calls
 * OnRestart.
 */
#include "untVerConvert.h"

#include "untDBMaintenance.h"
#include "untFirstStart.h"
#include "untGDI.h"
#include "untLinkStore.h"
#include "untLog.h"
#include "untMainWindow.h"
#include "untMessages.h"
#include "untRecords.h"
#include "untScreenCommon.h"
#include "untSelectDir.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Each of these helpers sets the widget's object name from a Latin-1 C string, so the widget can
// be found by that name later.
QLineEdit *lineEdit(const char *name, QWidget *parent) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(220);
    return edit;
}

QPushButton *button(const char *name, const QString &caption, QWidget *parent) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QRadioButton *radio(const char *name, const QString &caption, QWidget *parent) {
    auto *b = new QRadioButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The QButtonGroup is owned by the box and makes each pair exclusive on its own. Checking rbBJ
// unchecks rbYC but leaves rbDBF and rbMSSQL alone.
QGroupBox *radioGroup(const QString &title, QRadioButton *first, QRadioButton *second, QWidget *parent) {
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QHBoxLayout(box);
    layout->addWidget(first);
    layout->addWidget(second);
    auto *exclusive = new QButtonGroup(box);
    exclusive->addButton(first);
    exclusive->addButton(second);
    return box;
}

// Either separator counts as a trailing one. "D:\share" becomes "D:\share/", while "D:/share/"
// stays as it is. An empty path becomes "/".
QString withTrailingSlash(QString path) {
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    return path;
}

const char *const kInstallQuestion = "服务器上已安装有数据库名为WARV的数据库,确定删除后重新安装吗?";

} // namespace

// Starts a detached copy of this executable with the same arguments (argument 0, the program path,
// is dropped) in the current directory. This instance then ends through the main window's
// EndProgram when there is a main window, otherwise through exit(0) of the event loop.
void RestartProgram() {
    QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1),
                            QDir::currentPath());
    if (TfrmMainWindow *main = TfrmMainWindow::instance())
        main->EndProgram();
    else
        QCoreApplication::exit(0);
}

TfrmVerConvert::TfrmVerConvert(QWidget *parent) : TfrmSimpleBase(parent) {
    setObjectName(QStringLiteral("frmVerConvert"));
    setWindowTitle(QStringLiteral("版本切换"));

    // The tool tips say which back-end each caption stands for: rbDBF is the local SQLite data
    // file, rbMSSQL the PostgreSQL server.
    rbDBF = radio("rbDBF", QStringLiteral("ACCESS"), this);
    rbDBF->setToolTip(QStringLiteral("本机的 SQLite 数据文件"));
    rbMSSQL = radio("rbMSSQL", QStringLiteral("MSSQL"), this);
    rbMSSQL->setToolTip(QStringLiteral("PostgreSQL 数据库服务器"));
    rbBJ = radio("rbBJ", QStringLiteral("本地"), this);
    rbYC = radio("rbYC", QStringLiteral("远程"), this);

    pcParams = new QTabWidget(this);
    pcParams->setObjectName(QStringLiteral("pcParams"));
    tsDBF = new QWidget(pcParams);
    tsDBF->setObjectName(QStringLiteral("tsDBF"));
    edtPath = lineEdit("edtPath", tsDBF);
    btnPath = new QToolButton(tsDBF);
    btnPath->setObjectName(QStringLiteral("btnPath"));
    btnPath->setText(QStringLiteral("..."));
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(edtPath);
    pathRow->addWidget(btnPath);
    auto *dbfForm = new QFormLayout(tsDBF);
    dbfForm->addRow(QStringLiteral("数据库地址："), pathRow);

    tsMSSQL = new QWidget(pcParams);
    tsMSSQL->setObjectName(QStringLiteral("tsMSSQL"));
    edtIP = lineEdit("edtIP", tsMSSQL);
    edtDBName = lineEdit("edtDBName", tsMSSQL);
    // The database name is shown from the stored settings but cannot be typed.
    edtDBName->setReadOnly(true);
    edtUserName = lineEdit("edtUserName", tsMSSQL);
    edtUserPwd = lineEdit("edtUserPwd", tsMSSQL);
    SetPasswordInput(edtUserPwd);
    auto *serverForm = new QFormLayout(tsMSSQL);
    serverForm->addRow(QStringLiteral("IP地址："), edtIP);
    serverForm->addRow(QStringLiteral("数据库名称："), edtDBName);
    serverForm->addRow(QStringLiteral("用户名："), edtUserName);
    serverForm->addRow(QStringLiteral("密码："), edtUserPwd);
    // Both tabs carry the same caption. ApplyVisibility shows only the tab of the checked
    // back-end, so only one of them is visible at a time.
    pcParams->addTab(tsDBF, QStringLiteral("数据库参数"));
    pcParams->addTab(tsMSSQL, QStringLiteral("数据库参数"));

    Button1 = button("Button1", QStringLiteral("确定(&O)"), this);
    Button2 = button("Button2", QStringLiteral("取消(&C)"), this);
    Button3 = button("Button3", QStringLiteral("测试连接(&T)"), this);
    btnInstallDB = button("btnInstallDB", QStringLiteral("安装数据库(&I)"), this);

    auto *choices = new QHBoxLayout;
    choices->addWidget(radioGroup(QStringLiteral("数据库类型："), rbDBF, rbMSSQL, this));
    choices->addWidget(radioGroup(QStringLiteral("数据库位置："), rbBJ, rbYC, this));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnInstallDB);
    buttons->addWidget(Button3);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    contentLayout()->addLayout(choices);
    contentLayout()->addWidget(pcParams);
    contentLayout()->addLayout(buttons);

    // Every toggle re-runs ApplyVisibility, including the one that unchecks the partner radio. It
    // only reads the checked states, so being called twice per switch changes nothing.
    for (QRadioButton *choice : {rbDBF, rbMSSQL, rbBJ, rbYC})
        connect(choice, &QRadioButton::toggled, this, [this] { ApplyVisibility(); });
    connect(btnPath, &QToolButton::clicked, this, [this] { RunGuarded([this] { PathButtonClick(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded([this] { SaveAndRestart(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, [this] { RunGuarded([this] { TestConnectionClick(); }); });
    connect(btnInstallDB, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { InstallDatabaseClick(); }); });
    FormShow(); // the controls show the stored settings also before the dialog is shown
}

void TfrmVerConvert::FormShow() {
    // DBKind 1 checks the server back-end; any other value checks the SQLite file. Any DBAdd other
    // than kLocationLocal checks rbYC, the remote location.
    const TDBLink &link = DBLink();
    (link.DBKind == 1 ? rbMSSQL : rbDBF)->setChecked(true);
    (link.DBAdd != QString::fromUtf8(kLocationLocal) ? rbYC : rbBJ)->setChecked(true);
    edtPath->setText(link.DBPath);
    edtIP->setText(link.IP);
    edtDBName->setText(link.DBName);
    edtUserName->setText(link.UserName);
    edtUserPwd->setText(link.UserPwd);
    ApplyVisibility();
}

void TfrmVerConvert::ApplyVisibility() {
    // Tabs are hidden rather than removed, so indexOf still finds them and their entries keep what
    // was typed when the user switches back and forth. setCurrentWidget then makes the visible tab
    // the current one.
    pcParams->setTabVisible(pcParams->indexOf(tsDBF), rbDBF->isChecked());
    pcParams->setTabVisible(pcParams->indexOf(tsMSSQL), rbMSSQL->isChecked());
    pcParams->setCurrentWidget(rbMSSQL->isChecked() ? tsMSSQL : tsDBF);
    // Installing is offered only for a server on this computer, that is, the server back-end
    // together with the local location.
    btnInstallDB->setVisible(rbMSSQL->isChecked() && rbBJ->isChecked());
}

bool TfrmVerConvert::Validate() {
    // refuse shows the message and returns false, which ends the check at the first empty value.
    const auto refuse = [](const char *text) {
        InfoBox(QString::fromUtf8(text));
        return false;
    };
    // The SQLite back-end needs only the path, whatever the location. The server needs all four
    // values, checked in screen order, so the first empty one is the one named.
    if (rbDBF->isChecked())
        return edtPath->text().isEmpty() ? refuse("数据库地址不能为空!") : true;
    if (edtIP->text().isEmpty())
        return refuse("IP地址不能为空!");
    if (edtDBName->text().isEmpty())
        return refuse("数据库名称不能为空!");
    if (edtUserName->text().isEmpty())
        return refuse("用户名不能为空!");
    if (edtUserPwd->text().isEmpty())
        return refuse("密码不能为空!");
    return true;
}

void TfrmVerConvert::PathButtonClick() {
    // The folder chooser works only with the remote location; with the local one the path button
    // does nothing.
    if (!rbYC->isChecked())
        return;
    // The chooser starts at the path typed so far. Cancelling it leaves the entry unchanged.
    const QString chosen = ChooseDirectory(edtPath->text());
    if (!chosen.isEmpty())
        edtPath->setText(chosen);
}

QString TfrmVerConvert::ChooseDirectory(const QString &start) {
    TfrmSelectDir chooser(this);
    chooser.setPath(start);
    // exec() blocks until the chooser closes. path() is read only after an acceptance, when
    // TfrmSelectDir has a folder selected.
    return chooser.exec() == QDialog::Accepted ? chooser.path() : QString();
}

// The output strings are written only when the dialog is accepted. On cancel they stay as the
// caller passed them, and false stops the installation.
bool TfrmVerConvert::AskNewDatabaseAccount(QString *adminPassword, QString *companyName) {
    TfrmFirstStart ask(this);
    if (ask.exec() != QDialog::Accepted)
        return false;
    *adminPassword = ask.adminPassword();
    *companyName = ask.companyName();
    return true;
}

// The spec is built from the entry boxes, not from the saved settings, so a test or an
// installation uses what is typed now.
ConnectionSpec TfrmVerConvert::ServerSettings() const {
    return BuildConnectionStringOfMSSQL(edtIP->text(), edtDBName->text(), edtUserName->text(),
                                        edtUserPwd->text());
}

void TfrmVerConvert::SaveAndRestart() {
    if (!Validate())
        return;
    // local decides DBPATH. The local location saves an empty path; the remote one saves the entry
    // with a trailing separator, e.g. "\\srv\data" is saved as "\\srv\data/". The server values
    // are saved whichever back-end is chosen, so FormShow finds them filled in after a later
    // switch.
    const bool local = rbBJ->isChecked();
    // The store holds exactly these rows: nothing of an earlier choice stays behind.
    LinkStore(LinkStore::defaultPath())
        .write({{QStringLiteral("DBKIND"), rbMSSQL->isChecked() ? QStringLiteral("1") : QStringLiteral("0")},
                {QStringLiteral("DBADD"), QString::fromUtf8(local ? kLocationLocal : kLocationRemote)},
                {QStringLiteral("DBPATH"), local ? QString() : withTrailingSlash(edtPath->text())},
                {QStringLiteral("IP"), edtIP->text()},
                {QStringLiteral("DBName"), edtDBName->text()},
                {QStringLiteral("UserName"), edtUserName->text()},
                {QStringLiteral("UserPwd"), edtUserPwd->text()}},
               LinkStore::Base::Fresh);
    // The dialog is accepted before OnRestart runs, so the restart happens with the dialog already
    // closed. An empty OnRestart only closes the dialog.
    InfoBox(QStringLiteral("保存成功!系统将自动重新登陆,修改的设置方可生效!"));
    accept();
    if (OnRestart)
        OnRestart();
}

void TfrmVerConvert::TestConnectionClick() {
    if (!Validate())
        return;
    // The entry is normalised in place, so the test uses the same trailing separator that a save
    // will store. The SQLite test opens WARV.DB3 in that folder, e.g. "D:/share/WARV.DB3".
    edtPath->setText(withTrailingSlash(edtPath->text()));
    const ConnectionSpec settings =
        rbDBF->isChecked() ? BuildConnectionStringOfAccess(edtPath->text() + QStringLiteral("WARV.DB3"))
                           : ServerSettings();
    QString error;
    {
        WaitCursorGuard wait;
        // TestConnection returns an empty text on success. The guard's scope ends before any
        // message box, so the wait cursor is gone when a message appears.
        error = TestConnection(settings);
    }
    if (error.isEmpty()) {
        InfoBox(QStringLiteral("测试连接成功!"));
    } else {
        AppendLog(QStringLiteral("测试连接失败: %1").arg(error));
        InfoBox(QStringLiteral("测试连接失败!"));
    }
}

// Installation order: validate; ask the server whether the database exists (a connection failure
// ends here); confirm replacing an existing database; ask for the new administrator password and
// company name; install with the clock paused; on success, save the settings and restart.
void TfrmVerConvert::InstallDatabaseClick() {
    if (!Validate())
        return;
    const ConnectionSpec target = ServerSettings();
    bool exists = false;
    {
        WaitCursorGuard wait;
        try {
            // exists is read before anything is asked, so the replace question appears only when
            // there is a database to replace.
            exists = ServerDatabaseExists(target);
        } catch (const DbError &e) {
            AppendLog(QStringLiteral("连接服务器失败: %1").arg(e.message()));
            InfoBox(QStringLiteral("连接服务器失败!"));
            return;
        }
    }
    // mbNo is the default button, so Enter keeps the existing database.
    if (exists && MessageBox(QString::fromUtf8(kInstallQuestion), QStringLiteral("安装数据库"),
                             MsgIcon::Information, mbYes | mbNo, mbNo) != mbYes)
        return;
    QString adminPassword;
    QString companyName;
    if (!AskNewDatabaseAccount(&adminPassword, &companyName))
        return;

    // main may be null; each use below checks it.
    TfrmMainWindow *main = TfrmMainWindow::instance();
    if (main)
        main->PauseClock(true); // the shared connection may point at the database being replaced
    MaintenanceResult result;
    {
        WaitCursorGuard wait;
        // InstallServerDatabase also receives exists along with the account values. A false result
        // carries the error text that is logged and shown.
        result = InstallServerDatabase(target, adminPassword, companyName, exists);
    }
    if (!result) {
        AppendLog(QStringLiteral("安装数据库失败: %1").arg(result.error));
        WarningBox(QStringLiteral("安装数据库失败!\n%1").arg(result.error));
        // After a failure the clock resumes only when no existing database was involved; after a
        // failed replacement it stays paused.
        if (main && !exists)
            main->PauseClock(false);
        return;
    }
    // Success ends in the same save as the OK button, including its validation and the restart.
    SaveAndRestart();
}
