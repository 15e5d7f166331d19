/*
 * Implements the program's windowless commands. buildCommands makes the table of init, link,
 * check, rebuild, backup and restore once; FindScriptCommand picks one from the raw arguments
 * before any application object exists; AddCommandOptions registers their options;
 * RunScriptCommand calls the chosen run function. check, rebuild and backup open the configured
 * database through openForMaintenance, under a shared maintenance lock whenever a settings file
 * exists, while restore takes the exclusive lock and lets the restore close and reopen its
 * connection. Exit codes are 0 done, 1 failure, 2 bad usage, 3 inconsistencies found and 4 lock
 * held by another process's maintenance.
 */
#include "untCommands.h"

#include "untBackup.h"
#include "untConfiguredDatabase.h"
#include "untDBInit.h"
#include "untDBMaintenance.h"
#include "untDM.h"
#include "untIntegrity.h"
#include "untLinkStore.h"
#include "untMaintenanceLock.h"
#include "untRecords.h"
#include "untSettings.h"
#include "untStartup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <termios.h>
#include <unistd.h>

namespace {

// ---- --init ---------------------------------------------------------------------------------

int runInit(const CommandContext &c) {
    // Setting up a new program directory: make it when it is not there yet.
    if (!QDir().mkpath(RunInfo().ProgramDir)) {
        c.err << "无法创建程序目录: " << QDir::toNativeSeparators(RunInfo().ProgramDir) << Qt::endl;
        return 1;
    }
    // Only a missing settings file is created, and it is created empty; an existing one is kept
    // and read below.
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
    // Settings are read only after the startup checks pass. The admin password and company come
    // from the options and are empty strings when not given. The exit code is 0 whatever the
    // result; only its description is printed.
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
    // Echo is turned off only on a terminal, and the saved settings are put back after the read;
    // piped input is read as it is.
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
    // At most one line is read; at the end of input the password is empty.
    QString line = QString::fromUtf8(in.readLine());
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        err << Qt::endl;
    }
    // Strips every trailing CR and LF, so a line that ends in "\r\n" also gives the bare password.
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

bool isThisComputer(const QString &host) {
    static const QStringList local{QStringLiteral("(local)"), QStringLiteral("."),
                                   QStringLiteral("localhost"), QStringLiteral("127.0.0.1"),
                                   QStringLiteral("::1")};
    // The host is trimmed and compared case-insensitively, so "LOCALHOST " counts as this
    // computer; any other name or address counts as remote.
    return local.contains(host.trimmed(), Qt::CaseInsensitive);
}

int runLink(const CommandContext &c) {
    // Lower-cased, so "SQLite" and "POSTGRES" are accepted too.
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
        // An empty port is allowed and leaves the address without one; "0", "-5", "abc" and
        // "70000" are rejected with exit code 2 ("abc" gives 0 from toInt with portOk false).
        if (!port.isEmpty() && (port.toInt(&portOk) <= 0 || !portOk || port.toInt() > 65535)) {
            c.err << "端口无效: " << port << Qt::endl;
            return 2;
        }
        if (db.isEmpty())
            db = QStringLiteral("WARV");
        // The port follows a comma: host db1 with port 5433 gives the address "db1,5433".
        const QString address = port.isEmpty() ? host : host + QLatin1Char(',') + port;
        // The password is read while these values are built, after host, user and port have
        // passed, so a usage error never prompts for it.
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
    // Reached only for a valid kind, so a rejected command never creates the program directory.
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

// ---- check, rebuild -------------------------------------------------------------------------

// Exit code of a maintenance command that another process's maintenance keeps from running.
constexpr int kExitBusy = 4;

// The database of the connection settings, opened for maintenance under the maintenance lock (a
// restore by another process may be swapping the data). The lock outlives the connection.
struct MaintainedDatabase {
    // Declared before db, so db is destroyed first and the lock is released only after the
    // connection has closed.
    std::unique_ptr<MaintenanceLock> lock;
    std::unique_ptr<Database> db;
    int failure = 0; // the exit code when db is null
};

// Takes the maintenance lock of the database the connection settings name; false with the reason
// printed and the exit code set when another process holds it or it cannot be taken.
bool lockConfiguredDatabase(QTextStream &err, MaintenanceLock::Mode mode,
                            std::unique_ptr<MaintenanceLock> &lock, int &failure) {
    // The settings are read first, so the lock is taken on the connection spec they describe.
    TfrmDM::ReadConnectionSettings();
    lock = std::make_unique<MaintenanceLock>(TfrmDM::BuildConnectionSpec(), mode);
    if (lock->held())
        return true;
    err << lock->error() << Qt::endl;
    // A lock that another process holds gives kExitBusy; any other failure to take it gives 1.
    failure = lock->busy() ? kExitBusy : 1;
    return false;
}

MaintainedDatabase openForMaintenance(QTextStream &err) {
    MaintainedDatabase m;
    // With no settings file the lock is skipped and the database is opened without one.
    if (LinkStore(LinkStore::defaultPath()).exists() &&
        !lockConfiguredDatabase(err, MaintenanceLock::Mode::Shared, m.lock, m.failure))
        return m;
    QString error;
    // On failure the reason is printed and failure is 1; a lock already taken stays in m until m
    // is destroyed.
    m.db = OpenConfiguredDatabase(QStringLiteral("ScriptCommand"), &error);
    if (!m.db) {
        err << error << Qt::endl;
        m.failure = 1;
    }
    return m;
}

int runCheck(const CommandContext &c) {
    const MaintainedDatabase m = openForMaintenance(c.err);
    if (!m.db)
        return m.failure;
    const IntegrityReport report = CheckIntegrity(*m.db);
    // A failed check (exit 1) differs from a check that finds differences (exit 3).
    if (!report.ok) {
        c.err << report.error << Qt::endl;
        return 1;
    }
    for (const QString &line : report.differences)
        c.out << line << Qt::endl;
    if (report.differences.isEmpty()) {
        c.out << "检查完毕, 未发现不一致" << Qt::endl;
        return 0;
    }
    c.err << "发现 " << report.differences.size() << " 处不一致" << Qt::endl;
    // Both counts are parts of the differences and both can be printed: only the first part is
    // something rebuild repairs.
    if (report.derivedCount() > 0)
        c.err << "其中 " << report.derivedCount()
              << " 处是库存余额、库存流水或月结余额与单据不符, 可用 rebuild 按单据重建" << Qt::endl;
    if (!report.documentProblems.isEmpty())
        c.err << "其中 " << report.documentProblems.size()
              << " 处是单据本身的问题(重复单号、无单据头的明细、明细与单据头不一致或未知出入库代码), "
                 "rebuild 不修改单据, 请人工核对"
              << Qt::endl;
    return 3;
}

int runRebuild(const CommandContext &c) {
    const MaintainedDatabase m = openForMaintenance(c.err);
    if (!m.db)
        return m.failure;
    // Runs under the same shared lock as check; rows is the count reported on success.
    const MaintenanceResult result = RebuildStockFromDocuments(*m.db);
    if (!result.ok) {
        c.err << result.error << Qt::endl;
        return 1;
    }
    c.out << "已按单据及期初库存重建库存余额、库存流水和月结余额 (" << result.rows << " 笔)" << Qt::endl;
    return 0;
}

// ---- backup, restore ------------------------------------------------------------------------

// The archive to write: --out (given the back-end's extension when it lacks it), else a stamped
// file in the backup directory of the settings.
QString backupArchivePath(const CommandContext &c, const Database &db) {
    const QString extension = BackupArchiveExtension(db.kind());
    // A relative --out is made absolute against the current directory below; without --out the
    // name is a yyyyMMddHHmmss stamp in the backup directory.
    QString path = c.parser.value(QStringLiteral("out")).trimmed();
    if (path.isEmpty())
        path = BackupDirectory() + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    // Compared case-insensitively, so the extension is not appended twice when --out already ends
    // with it in capitals.
    if (!path.endsWith(extension, Qt::CaseInsensitive))
        path += extension;
    return QFileInfo(path).absoluteFilePath();
}

int runBackup(const CommandContext &c) {
    if (!c.arguments.isEmpty()) {
        c.err << "backup 不接受参数: " << c.arguments.join(QLatin1Char(' ')) << " (备份文件用 --out 指定)"
              << Qt::endl;
        return 2;
    }
    const MaintainedDatabase m = openForMaintenance(c.err);
    if (!m.db)
        return m.failure;
    Database &db = *m.db;
    Database::setShared(&db); // the backup directory is a setting in the database
    const QString archive = backupArchivePath(c, db);
    // Cleared right after the lookup, so no later code reaches this command's connection through
    // the shared slot.
    Database::setShared(nullptr);
    // Creates the archive's directory, including a backup directory that does not exist yet.
    if (!QDir().mkpath(QFileInfo(archive).absolutePath())) {
        c.err << "无法创建备份目录 " << QDir::toNativeSeparators(QFileInfo(archive).absolutePath())
              << Qt::endl;
        return 1;
    }
    const MaintenanceResult result = BackupDatabaseToArchive(db, archive);
    if (!result.ok) {
        c.err << "备份失败: " << result.error << Qt::endl;
        return 1;
    }
    c.out << "已备份到 " << QDir::toNativeSeparators(archive) << Qt::endl;
    return 0;
}

// The database of the connection settings as a restore replaces it: the command holds no
// connection of its own while the data are swapped, and opens one afterwards to see that the
// restored database can be used.
class CommandConnection : public SharedConnection {
public:
    ConnectionSpec settings() const override { return TfrmDM::BuildConnectionSpec(); }
    void close() override { m_db.reset(); }
    // Opens a fresh connection from the settings as they are now; a DbError is caught and kept in
    // m_reopenError instead of being thrown.
    bool reopen() override {
        try {
            m_db = Database::open(settings(), QStringLiteral("ScriptCommand"));
            return true;
        } catch (const DbError &e) {
            m_reopenError = e.message();
            return false;
        }
    }
    // Empty when no reopen was attempted or the reopen succeeded.
    QString reopenError() const { return m_reopenError; }

private:
    std::unique_ptr<Database> m_db;
    QString m_reopenError;
};

int runRestore(const CommandContext &c) {
    if (c.arguments.size() != 1) {
        c.err << "用法: warv restore 备份文件" << Qt::endl;
        return 2;
    }
    const LinkStore store(LinkStore::defaultPath());
    if (!store.exists()) {
        c.err << "找不到连接设置文件: " << QDir::toNativeSeparators(store.path()) << Qt::endl;
        return 1;
    }
    std::unique_ptr<MaintenanceLock> lock;
    int failure = 0;
    // The exclusive lock is held until this function returns, covering the restore and the reopen.
    if (!lockConfiguredDatabase(c.err, MaintenanceLock::Mode::Exclusive, lock, failure))
        return failure;
    const QString archive = QFileInfo(c.arguments.constFirst()).absoluteFilePath();
    CommandConnection connection;
    // The restore gets the connection to close and reopen; a restore that succeeded but could not
    // reconnect is reported separately and still exits 1.
    const MaintenanceResult result = RestoreDatabaseFromArchive(connection, archive);
    if (!result.ok) {
        c.err << "恢复失败, 数据库未改动: " << result.error << Qt::endl;
        return 1;
    }
    if (!connection.reopenError().isEmpty()) {
        c.err << "已恢复, 但无法重新连接数据库: " << connection.reopenError() << Qt::endl;
        return 1;
    }
    c.out << "已从 " << QDir::toNativeSeparators(archive) << " 恢复数据库" << Qt::endl;
    return 0;
}

// ---- the table --------------------------------------------------------------------------------

std::vector<ScriptCommand> buildCommands() {
    // Each entry gives name, form, selecting value name, description, its own options and run
    // function. The order here is the order in which AddCommandOptions adds them.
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
    all.push_back({QStringLiteral("check"),
                   ScriptCommand::Form::Word,
                   {},
                   QStringLiteral("核对库存余额、库存流水、月结余额与单据是否一致, 列出每处不一致"),
                   {},
                   runCheck});
    all.push_back({QStringLiteral("rebuild"),
                   ScriptCommand::Form::Word,
                   {},
                   QStringLiteral("按单据及期初库存重建库存余额、库存流水和月结余额"),
                   {},
                   runRebuild});
    all.push_back({QStringLiteral("backup"),
                   ScriptCommand::Form::Word,
                   {},
                   QStringLiteral("把数据库备份到压缩文件 (默认放在备份目录, 以时间命名)"),
                   {QCommandLineOption(QStringLiteral("out"), QStringLiteral("backup 写入的备份文件"),
                                       QStringLiteral("FILE"))},
                   runBackup});
    all.push_back({QStringLiteral("restore"),
                   ScriptCommand::Form::Word,
                   {},
                   QStringLiteral("restore FILE: 检查备份文件无误后用它替换数据库"),
                   {},
                   runRestore});
    return all;
}

bool matchesOption(const char *arg, const QString &name) {
    const QByteArray option = "--" + name.toLatin1();
    // Matches "--name" exactly and "--name=value"; "--linkage" does not select "link", and
    // single-dash forms never match.
    return qstrcmp(arg, option) == 0 || QByteArray(arg).startsWith(option + '=');
}

// Options whose value is the next argument, so that it is not taken for a command word.
bool takesValue(const char *arg) {
    // With an "=", the value is already inside this argument.
    if (QByteArray(arg).contains('='))
        return false;
    // --home is the only value-taking option checked here that is not in the table.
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
    // Built once, so the pointers FindScriptCommand returns stay valid for the whole program.
    static const std::vector<ScriptCommand> all = buildCommands();
    return all;
}

// An Option-form command is returned as soon as its option appears; otherwise the first argument
// that neither starts with '-' nor is consumed as an option's value is the word. "warv --home /x
// check" skips /x and finds check, and "warv check --init" returns init.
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
        // Option-form commands become options that take their value name; Word-form commands
        // become positional arguments for the help text.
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
    // For a Word command its own word is removed, so "restore a.zip" leaves ["a.zip"].
    if (command.form == ScriptCommand::Form::Word && !arguments.isEmpty())
        arguments.removeFirst();
    try {
        return command.run({parser, arguments, out, err});
    } catch (const std::exception &e) {
        err << "失败: " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}
