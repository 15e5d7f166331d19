/*
 * Program entry. A report command or script command runs without windows and stops there.
 * Otherwise the GUI starts in order: Qt translations, message service, screens, splash, database
 * start, an optional first database, a connection check, login and then the main window. The
 * program directory comes from --home, then from WARV_HOME, then from the executable's directory,
 * and it is set before either path runs.
 */
#include "untApplication.h"
#include "untCommands.h"
#include "untDBInit.h"
#include "untDJMDBSet.h"
#include "untDM.h"
#include "untFirstStart.h"
#include "untGlobalUI.h"
#include "untInputMethodSwitch.h"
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
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

#include <memory>

namespace {

struct Options {
    QString home;
    // Both are read from options, and companyName goes with the password when the first database
    // is created.
    QString adminPassword; // a first start with these skips the first-start dialog
    QString companyName;
    // This tells an --admin-password given with an empty value apart from no option, so the first
    // case skips the dialog and is then refused.
    bool adminPasswordGiven = false;
};

// Help is detected from the raw arguments before any application object exists, so --help gets a
// plain QCoreApplication and needs no window system.
bool asksForHelp(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

Options parseOptions(QCommandLineParser &parser, const QCoreApplication &app) {
    parser.setApplicationDescription(QStringLiteral("Tesmar仓库管理系统"));
    parser.addHelpOption();
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("程序目录 (默认: 程序文件所在目录)"),
                                  QStringLiteral("DIR"));
    parser.addOption(home);
    AddCommandOptions(parser);
    // process() prints help or an option error and ends the program, so the lines below run only
    // with valid options.
    parser.process(app);

    Options o;
    o.home = parser.value(home);
    // For example, with no --home and WARV_HOME=/opt/w the home is /opt/w. If both are empty, the
    // executable's directory is used.
    if (o.home.isEmpty())
        o.home = qEnvironmentVariable("WARV_HOME");
    if (o.home.isEmpty())
        o.home = QCoreApplication::applicationDirPath();
    o.adminPasswordGiven = parser.isSet(QStringLiteral("admin-password"));
    o.adminPassword = parser.value(QStringLiteral("admin-password"));
    o.companyName = parser.value(QStringLiteral("company"));
    return o;
}

// The question of a start without a database connection; on Yes the reset dialog follows.
void offerLocalDatabaseReset() {
    const int answer =
        MessageBox(QStringLiteral("连接数据库失败,现在将以本地数据库ACCESS版方式启动,是否继续!"),
                   QStringLiteral("初始化"), MsgIcon::Information, mbYes | mbNo, mbNo);
    // No, or closing the box, returns without the reset dialog.
    if (answer != mbYes)
        return;
    TfrmDJMDBSet reset;
    reset.exec();
}

// First start on a machine without the embedded database: create it with its seed rows, the
// company name and the administrator's password. False when the user cancelled or the creation failed.
bool createFirstDatabase(const Options &o) {
    QString password = o.adminPassword;
    QString company = o.companyName;
    if (!o.adminPasswordGiven) {
        TfrmFirstStart dialog;
        if (dialog.exec() != QDialog::Accepted)
            return false;
        password = dialog.adminPassword();
        company = dialog.companyName();
    }
    // An empty password is refused whether it came from the dialog or the command line, so no
    // database is created without one.
    if (password.isEmpty())
        return false;
    try {
        // A failed creation is shown to the user rather than passed up, and the start then ends
        // with 1.
        InitializeDatabase(password, company);
    } catch (const std::exception &e) {
        MessageBox(QString::fromUtf8(e.what()), QStringLiteral("创建数据库"), MsgIcon::Error, mbOK, mbOK);
        return false;
    }
    return true;
}

// The program speaks Chinese: Qt's own texts (standard buttons such as Yes/No) follow when the
// translations are installed (Debian qt6-translations-l10n).
void loadQtTranslations(QTranslator &translator) {
    // If the files are missing, nothing is installed and Qt's buttons keep their English texts.
    if (translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
}

int runGui(const Options &o) {
    // The translator is installed by pointer, so it must outlive exec() below. It is kept in this
    // frame for that reason, as are the message service and the data module.
    QTranslator qtTexts;
    loadQtTranslations(qtTexts);
    WidgetMessages messages;
    setMessageService(&messages);
    RegisterProgramScreens();
    imeswitch::install();

    auto splash = std::make_unique<TfrmSplash>();
    splash->showAndPaint();

    TfrmDM dm;
    TfrmDM::StartState state = dm.start();
    // A failed check or unusable state ends the start at once with exit code 1.
    if (state == TfrmDM::StartState::ChecksFailed || state == TfrmDM::StartState::Unusable)
        return 1;
    if (state == TfrmDM::StartState::NoDatabase) {
        splash.reset(); // the password prompt must not sit behind the splash
        if (!createFirstDatabase(o))
            return 1;
        // After a new database is created, the connection is opened again so the check below sees
        // the real state.
        state = dm.OpenConnection() ? TfrmDM::StartState::Connected : TfrmDM::StartState::NotConnected;
    }
    // The splash is always gone before any dialog or the main window appears.
    splash.reset();

    if (state != TfrmDM::StartState::Connected) {
        offerLocalDatabaseReset();
        return 1; // the user starts the program again
    }

    TfrmSystemLogin login;
    // Cancelling the login is a normal end, with exit code 0.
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
    // Report commands are handled before any Qt application object is created and do not parse the
    // options below.
    if (IsReportCommand(argc, argv))
        return RunReportCommand(argc, argv);
    const ScriptCommand *command = FindScriptCommand(argc, argv);
    const bool windowless = command || asksForHelp(argc, argv);
    // Script commands and help use a plain core application. The GUI uses TApplication.
    std::unique_ptr<QCoreApplication> app = windowless ? std::make_unique<QCoreApplication>(argc, argv)
                                                       : std::make_unique<TApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("warv"));
    QLocale::setDefault(ProgramLocale());
    QCommandLineParser parser;
    const Options options = parseOptions(parser, *app);
    // The program directory is set before both script commands and the GUI.
    SetProgramDir(options.home);
    return command ? RunScriptCommand(*command, parser) : runGui(options);
}
