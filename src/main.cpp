#include "untApplication.h"
#include "untDBInit.h"
#include "untDJMDBSet.h"
#include "untDM.h"
#include "untGlobalUI.h"
#include "untLinkStore.h"
#include "untMainWindow.h"
#include "untMessages.h"
#include "untRecords.h"
#include "untReportCommand.h"
#include "untScreenTable.h"
#include "untSplash.h"
#include "untStartup.h"
#include "untSystemLogin.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace {

struct Options {
    QString home;
    bool init = false;
    QString adminPassword;
    bool adminPasswordGiven = false;
};

bool hasArgument(int argc, char **argv, const char *name) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], name) == 0)
            return true;
    return false;
}

Options parseOptions(const QCoreApplication &app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tesmar仓库管理系统"));
    parser.addHelpOption();
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("程序目录 (默认: 程序文件所在目录)"),
                                  QStringLiteral("DIR"));
    const QCommandLineOption init(QStringLiteral("init"), QStringLiteral("创建数据库及初始数据后退出"));
    const QCommandLineOption password(QStringLiteral("admin-password"),
                                      QStringLiteral("新数据库的管理员密码"), QStringLiteral("P"));
    parser.addOptions({home, init, password});
    parser.process(app);

    Options o;
    o.home = parser.value(home);
    if (o.home.isEmpty())
        o.home = qEnvironmentVariable("WARV_HOME");
    if (o.home.isEmpty())
        o.home = QCoreApplication::applicationDirPath();
    o.init = parser.isSet(init);
    o.adminPasswordGiven = parser.isSet(password);
    o.adminPassword = parser.value(password);
    return o;
}

int runInit(const Options &o) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    try {
        const LinkStore store(LinkStore::defaultPath());
        if (!store.exists()) {
            store.createEmpty();
            out << "已创建连接设置文件: " << store.path() << Qt::endl;
        }
        if (!RunStartupChecks()) {
            err << "启动检查失败, 详见 " << RunInfo().ProgramDir << "log.txt" << Qt::endl;
            return 1;
        }
        TfrmDM::ReadConnectionSettings();
        const DatabaseInitResult result = InitializeDatabase(o.adminPassword);
        out << result.description << Qt::endl;
        return 0;
    } catch (const std::exception &e) {
        err << "初始化失败: " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

QString askFirstAdminPassword() {
    for (;;) {
        bool ok = false;
        const QString first = QInputDialog::getText(nullptr, QStringLiteral("创建数据库"),
                                                    QStringLiteral("首次运行: 请设置管理员 (admin) 的密码:"),
                                                    QLineEdit::Password, QString(), &ok);
        if (!ok)
            return {};
        const QString second =
            QInputDialog::getText(nullptr, QStringLiteral("创建数据库"), QStringLiteral("请再次输入密码:"),
                                  QLineEdit::Password, QString(), &ok);
        if (!ok)
            return {};
        if (first.isEmpty())
            InfoBox(QStringLiteral("密码不能为空!"));
        else if (first != second)
            InfoBox(QStringLiteral("两次输入的密码不一致!"));
        else
            return first;
    }
}

// The question of a start without a database connection; on Yes the reset dialog follows.
void offerLocalDatabaseReset() {
    const int answer =
        MessageBox(QStringLiteral("连接数据库失败,现在将以本地数据库ACCESS版方式启动,是否继续!"),
                   QStringLiteral("初始化"), MsgIcon::Information, mbYes | mbNo, mbNo);
    if (answer != mbYes)
        return;
    TfrmDJMDBSet reset;
    reset.exec();
}

// First start on a machine without the embedded database: create it with its seed rows and the
// administrator's password. False when the user gave no password or the creation failed.
bool createFirstDatabase(const Options &o) {
    const QString password = o.adminPasswordGiven ? o.adminPassword : askFirstAdminPassword();
    if (password.isEmpty())
        return false;
    try {
        InitializeDatabase(password);
    } catch (const std::exception &e) {
        MessageBox(QString::fromUtf8(e.what()), QStringLiteral("创建数据库"), MsgIcon::Error, mbOK, mbOK);
        return false;
    }
    return true;
}

// The program speaks Chinese: Qt's own texts (standard buttons such as Yes/No) follow when the
// translations are installed (Debian qt6-translations-l10n).
void loadQtTranslations(QTranslator &translator) {
    if (translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
}

int runGui(const Options &o) {
    QTranslator qtTexts;
    loadQtTranslations(qtTexts);
    WidgetMessages messages;
    setMessageService(&messages);
    RegisterProgramScreens();

    auto splash = std::make_unique<TfrmSplash>();
    splash->showAndPaint();

    TfrmDM dm;
    TfrmDM::StartState state = dm.start();
    if (state == TfrmDM::StartState::ChecksFailed)
        return 1;
    if (state == TfrmDM::StartState::NotConnected && DBLink().DBKind != 1 && !DatabaseIsPresent()) {
        splash.reset(); // the password prompt must not sit behind the splash
        if (!createFirstDatabase(o))
            return 1;
        state = dm.OpenConnection() ? TfrmDM::StartState::Connected : TfrmDM::StartState::NotConnected;
    }
    splash.reset();

    if (state != TfrmDM::StartState::Connected) {
        offerLocalDatabaseReset();
        return 1; // the user starts the program again
    }

    TfrmSystemLogin login;
    if (login.exec() != QDialog::Accepted)
        return 0;
    TfrmMainWindow mainWindow;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        mainWindow.setGeometry(screen->availableGeometry()); // also without a window manager
    mainWindow.showMaximized();
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv) {
    if (IsReportCommand(argc, argv))
        return RunReportCommand(argc, argv);
    const bool init = hasArgument(argc, argv, "--init") || hasArgument(argc, argv, "--help") ||
                      hasArgument(argc, argv, "-h");
    std::unique_ptr<QCoreApplication> app =
        init ? std::make_unique<QCoreApplication>(argc, argv) : std::make_unique<TApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("warv"));
    const Options options = parseOptions(*app);
    SetProgramDir(options.home);
    return options.init ? runInit(options) : runGui(options);
}
