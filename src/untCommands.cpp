#include "untCommands.h"

#include "untDBInit.h"
#include "untDM.h"
#include "untLinkStore.h"
#include "untRecords.h"
#include "untStartup.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <exception>
#include <termios.h>
#include <unistd.h>

namespace {

// ---- --init ---------------------------------------------------------------------------------

int runInit(const CommandContext &c) {
    const LinkStore store(LinkStore::defaultPath());
    if (!store.exists()) {
        store.createEmpty();
        c.out << "已创建连接设置文件: " << QDir::toNativeSeparators(store.path()) << Qt::endl;
    }
    if (!RunStartupChecks()) {
        c.err << "启动检查失败, 详见 "
              << QDir::toNativeSeparators(RunInfo().ProgramDir + QStringLiteral("log.txt")) << Qt::endl;
        return 1;
    }
    TfrmDM::ReadConnectionSettings();
    const DatabaseInitResult result = InitializeDatabase(c.parser.value(QStringLiteral("admin-password")),
                                                         c.parser.value(QStringLiteral("company")));
    c.out << result.description << Qt::endl;
    return 0;
}

// ---- --link ---------------------------------------------------------------------------------

// The server password: from WARV_DB_PASSWORD, else one line of standard input (not echoed on a
// terminal). Never from the command line, where every user of the machine could read it.
QString readServerPassword(QTextStream &err) {
    if (qEnvironmentVariableIsSet("WARV_DB_PASSWORD"))
        return qEnvironmentVariable("WARV_DB_PASSWORD");
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        err << "数据库密码: " << Qt::flush;
        ::tcgetattr(STDIN_FILENO, &saved);
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    QString line = QString::fromUtf8(in.readLine());
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        err << Qt::endl;
    }
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

bool isThisComputer(const QString &host) {
    static const QStringList local{QStringLiteral("(local)"), QStringLiteral("."),
                                   QStringLiteral("localhost"), QStringLiteral("127.0.0.1"),
                                   QStringLiteral("::1")};
    return local.contains(host.trimmed(), Qt::CaseInsensitive);
}

int runLink(const CommandContext &c) {
    const QString kind = c.parser.value(QStringLiteral("link")).trimmed().toLower();
    QList<QPair<QString, QString>> values;
    QString summary;
    if (kind == QLatin1String("sqlite")) {
        values = {{QStringLiteral("DBKIND"), QStringLiteral("0")},
                  {QStringLiteral("DBADD"), QString::fromUtf8(kLocationLocal)},
                  {QStringLiteral("DBPATH"), QString()}};
        summary = QStringLiteral("本地 SQLite 数据库 %1")
                      .arg(QDir::toNativeSeparators(RunInfo().ProgramDir + QStringLiteral("Data/WARV.DB3")));
    } else if (kind == QLatin1String("postgres")) {
        const QString host = c.parser.value(QStringLiteral("host")).trimmed();
        const QString user = c.parser.value(QStringLiteral("user")).trimmed();
        const QString port = c.parser.value(QStringLiteral("port")).trimmed();
        QString db = c.parser.value(QStringLiteral("db")).trimmed();
        if (host.isEmpty() || user.isEmpty()) {
            c.err << "--link postgres 需要 --host 和 --user" << Qt::endl;
            return 2;
        }
        bool portOk = true;
        if (!port.isEmpty() && (port.toInt(&portOk) <= 0 || !portOk || port.toInt() > 65535)) {
            c.err << "端口无效: " << port << Qt::endl;
            return 2;
        }
        if (db.isEmpty())
            db = QStringLiteral("WARV");
        const QString address = port.isEmpty() ? host : host + QLatin1Char(',') + port;
        values = {{QStringLiteral("DBKIND"), QStringLiteral("1")},
                  {QStringLiteral("DBADD"),
                   QString::fromUtf8(isThisComputer(host) ? kLocationLocal : kLocationRemote)},
                  {QStringLiteral("IP"), address},
                  {QStringLiteral("DBName"), db},
                  {QStringLiteral("UserName"), user},
                  {QStringLiteral("UserPwd"), readServerPassword(c.err)}};
        summary = QStringLiteral("PostgreSQL 服务器 %1, 数据库 %2, 用户 %3").arg(address, db, user);
    } else {
        c.err << "--link 只接受 sqlite 或 postgres" << Qt::endl;
        return 2;
    }
    if (!QDir().mkpath(RunInfo().ProgramDir)) {
        c.err << "无法创建程序目录 " << QDir::toNativeSeparators(RunInfo().ProgramDir) << Qt::endl;
        return 1;
    }
    // The store holds exactly these settings: nothing of an earlier server (its password) stays.
    const LinkStore store(LinkStore::defaultPath());
    store.write(values, LinkStore::Base::Fresh);
    c.out << "已写入连接设置 " << QDir::toNativeSeparators(store.path()) << ": " << summary << Qt::endl;
    return 0;
}

// ---- the table --------------------------------------------------------------------------------

std::vector<ScriptCommand> buildCommands() {
    std::vector<ScriptCommand> all;
    all.push_back({QStringLiteral("init"),
                   ScriptCommand::Form::Option,
                   {},
                   QStringLiteral("创建连接设置所指的数据库及初始数据后退出"),
                   {QCommandLineOption(QStringLiteral("admin-password"),
                                       QStringLiteral("新数据库的管理员密码"), QStringLiteral("P")),
                    QCommandLineOption(QStringLiteral("company"), QStringLiteral("新数据库的公司名称"),
                                       QStringLiteral("NAME"))},
                   runInit});
    all.push_back(
        {QStringLiteral("link"),
         ScriptCommand::Form::Option,
         QStringLiteral("KIND"),
         QStringLiteral("写入连接设置后退出: sqlite (本地数据文件) 或 postgres (服务器; 密码取自 "
                        "WARV_DB_PASSWORD 或标准输入)"),
         {QCommandLineOption(QStringLiteral("host"), QStringLiteral("服务器地址, (local) 为本机"),
                             QStringLiteral("H")),
          QCommandLineOption(QStringLiteral("port"), QStringLiteral("服务器端口"), QStringLiteral("P")),
          QCommandLineOption(QStringLiteral("db"), QStringLiteral("数据库名 (默认 WARV)"),
                             QStringLiteral("NAME")),
          QCommandLineOption(QStringLiteral("user"), QStringLiteral("登录用户"), QStringLiteral("U"))},
         runLink});
    return all;
}

bool matchesOption(const char *arg, const QString &name) {
    const QByteArray option = "--" + name.toLatin1();
    return qstrcmp(arg, option) == 0 || QByteArray(arg).startsWith(option + '=');
}

// Options whose value is the next argument, so that it is not taken for a command word.
bool takesValue(const char *arg) {
    if (QByteArray(arg).contains('='))
        return false;
    if (qstrcmp(arg, "--home") == 0)
        return true;
    for (const ScriptCommand &c : ScriptCommands()) {
        if (c.form == ScriptCommand::Form::Option && !c.valueName.isEmpty() && matchesOption(arg, c.name))
            return true;
        for (const QCommandLineOption &o : c.options)
            if (!o.valueName().isEmpty() && matchesOption(arg, o.names().constFirst()))
                return true;
    }
    return false;
}

} // namespace

const std::vector<ScriptCommand> &ScriptCommands() {
    static const std::vector<ScriptCommand> all = buildCommands();
    return all;
}

const ScriptCommand *FindScriptCommand(int argc, char **argv) {
    QString word;
    for (int i = 1; i < argc; ++i) {
        for (const ScriptCommand &c : ScriptCommands())
            if (c.form == ScriptCommand::Form::Option && matchesOption(argv[i], c.name))
                return &c;
        if (argv[i][0] == '-') {
            if (takesValue(argv[i]))
                ++i;
        } else if (word.isNull()) {
            word = QString::fromLocal8Bit(argv[i]);
        }
    }
    for (const ScriptCommand &c : ScriptCommands())
        if (c.form == ScriptCommand::Form::Word && c.name == word)
            return &c;
    return nullptr;
}

void AddCommandOptions(QCommandLineParser &parser) {
    for (const ScriptCommand &c : ScriptCommands()) {
        if (c.form == ScriptCommand::Form::Option)
            parser.addOption(QCommandLineOption(c.name, c.description, c.valueName));
        else
            parser.addPositionalArgument(c.name, c.description);
        for (const QCommandLineOption &o : c.options)
            parser.addOption(o); // an option two commands share is added once (the second add fails)
    }
}

int RunScriptCommand(const ScriptCommand &command, const QCommandLineParser &parser) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = parser.positionalArguments();
    if (command.form == ScriptCommand::Form::Word && !arguments.isEmpty())
        arguments.removeFirst();
    try {
        return command.run({parser, arguments, out, err});
    } catch (const std::exception &e) {
        err << "失败: " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}
