#include "untDBInit.h"
#include "untDM.h"
#include "untGlobalUI.h"
#include "untLinkStore.h"
#include "untMessages.h"
#include "untRecords.h"
#include "untStartup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTextStream>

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
    const QCommandLineOption password(QStringLiteral("admin-password"), QStringLiteral("新数据库的管理员密码"),
                                      QStringLiteral("P"));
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
        const QString second = QInputDialog::getText(nullptr, QStringLiteral("创建数据库"),
                                                     QStringLiteral("请再次输入密码:"), QLineEdit::Password,
                                                     QString(), &ok);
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

int runGui(const Options &o) {
    WidgetMessages messages;
    setMessageService(&messages);
    TfrmDM dm;
    TfrmDM::StartState state = dm.start();
    if (state == TfrmDM::StartState::ChecksFailed)
        return 1;
    if (state == TfrmDM::StartState::NotConnected && DBLink().DBKind != 1 && !DatabaseIsPresent()) {
        const QString password = o.adminPasswordGiven ? o.adminPassword : askFirstAdminPassword();
        if (password.isEmpty())
            return 1;
        try {
            InitializeDatabase(password);
        } catch (const std::exception &e) {
            MessageBox(QString::fromUtf8(e.what()), QStringLiteral("创建数据库"), MsgIcon::Error, mbOK, mbOK);
            return 1;
        }
        state = dm.OpenConnection() ? TfrmDM::StartState::Connected : TfrmDM::StartState::NotConnected;
    }
    if (state != TfrmDM::StartState::Connected) {
        WarningBox(QStringLiteral("连接数据库失败!"));
        return 1;
    }
    InfoBox(QStringLiteral("数据库已连接: %1").arg(TfrmDM::BuildConnectionSpec().toString()));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const bool init = hasArgument(argc, argv, "--init") || hasArgument(argc, argv, "--help") ||
                      hasArgument(argc, argv, "-h");
    std::unique_ptr<QCoreApplication> app = init ? std::make_unique<QCoreApplication>(argc, argv)
                                                 : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("warv"));
    const Options options = parseOptions(*app);
    SetProgramDir(options.home);
    return options.init ? runInit(options) : runGui(options);
}
