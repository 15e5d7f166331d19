/*
 * Makes a backup file of the open database, packs it into an archive, and restores a server dump.
 * SQLite databases are copied with VACUUM INTO. PostgreSQL databases are dumped by pg_dump, found
 * on PATH or under /usr/lib/postgresql, with the connection's host, port and user passed as
 * arguments and its password as PGPASSWORD. BackupToArchive writes the copy beside the archive as
 * ".bak", packs it with PackFile and deletes it whether or not that succeeds. Failures are thrown
 * as std::runtime_error, DbError or ArchiveError.
 */
#include "untBackup.h"

#include "untArchive.h"
#include "untDb.h"
#include "untGDI.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &message) {
    throw std::runtime_error(message.toStdString());
}

// A missing file is fine. An existing file that cannot be deleted stops the backup before any
// copying starts.
void removeExisting(const QString &file) {
    if (QFileInfo::exists(file) && !QFile::remove(file))
        fail(QStringLiteral("无法替换文件 %1").arg(QDir::toNativeSeparators(file)));
}

// How a client program reaches the server: its arguments and, for the password, its environment.
struct ServerLogin {
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString database;
    QString sessionOptions; // PGOPTIONS of the tool's sessions

    QStringList arguments() const {
        // With --no-password the tool fails instead of prompting. Empty host and user, and a port
        // of 0 or less, are left out so the tool uses its defaults.
        QStringList args{QStringLiteral("--no-password")};
        if (!host.isEmpty())
            args << QStringLiteral("--host=") + host;
        if (port > 0)
            args << QStringLiteral("--port=") + QString::number(port);
        if (!user.isEmpty())
            args << QStringLiteral("--username=") + user;
        return args;
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The inherited PGPASSWORD is removed first, so an empty password here never falls back to
        // one from the user's environment.
        env.remove(QStringLiteral("PGPASSWORD"));
        if (!password.isEmpty())
            env.insert(QStringLiteral("PGPASSWORD"), password);
        if (!sessionOptions.isEmpty())
            env.insert(QStringLiteral("PGOPTIONS"), sessionOptions);
        return env;
    }
};

void runTool(const QString &name, const ServerLogin &login, const QStringList &toolArguments) {
    const QString program = PostgresTool(name);
    if (program.isEmpty())
        fail(QStringLiteral("找不到 PostgreSQL 程序 %1").arg(name));
    QProcess process;
    process.setProcessEnvironment(login.environment());
    process.start(program, login.arguments() + toolArguments);
    // -1 waits with no time limit.
    if (!process.waitForStarted(-1))
        fail(QStringLiteral("无法运行 %1: %2").arg(name, process.errorString()));
    // With stdin closed, the tool gets end-of-input at once if it tries to read.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString detail = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        // A crash or a non-zero exit fails with the tool's stderr text, or with Qt's process error
        // when stderr was empty.
        fail(QStringLiteral("%1 失败: %2").arg(name, detail.isEmpty() ? process.errorString() : detail));
    }
}

void backupSqlite(const Database &db, const QString &file) {
    // VACUUM cannot run inside a transaction; an open one would also hide uncommitted rows.
    if (db.transactionDepth() > 0)
        fail(QStringLiteral("事务进行中, 无法备份数据库"));
    // A file left from an earlier run is removed so VACUUM INTO can create the copy.
    removeExisting(file);
    db.exec(QStringLiteral("VACUUM INTO ?"), {QDir::toNativeSeparators(file)});
}

void backupPostgres(const Database &db, const QString &file) {
    const QSqlDatabase handle = db.handle();
    ServerLogin login; // the tool's sessions need no options of their own
    login.host = handle.hostName();
    login.port = handle.port();
    login.user = handle.userName();
    login.password = handle.password();
    login.database = handle.databaseName();
    removeExisting(file);
    // pg_restore reads the custom format, which also lets it restore with several jobs. The dump
    // is left uncompressed, and PackFile deflates it afterwards.
    runTool(QStringLiteral("pg_dump"), login,
            {QStringLiteral("--format=custom"), QStringLiteral("--compress=0"),
             QStringLiteral("--file=") + file, QStringLiteral("--dbname=") + login.database});
}

} // namespace

QString PostgresTool(const QString &name) {
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    // Fallback for tools that are not on PATH.
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    // Numeric collation sorts the highest version first: "16" comes before "9", which plain text
    // order would put first.
    std::sort(versions.begin(), versions.end(),
              [&](const QString &a, const QString &b) { return numeric.compare(a, b) > 0; });
    for (const QString &version : versions) {
        const QString candidate = QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(version, name);
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return {};
}

void BackupDatabase(const Database &db, const QString &file) {
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库未连接"));
    if (db.kind() == Dialect::Kind::Postgres)
        backupPostgres(db, file);
    else
        backupSqlite(db, file);
}

QString BackupArchiveExtension(Dialect::Kind kind) {
    return kind == Dialect::Kind::Postgres ? QStringLiteral(".mb3") : QStringLiteral(".ab3");
}

QString ArchiveCopyPath(const QString &archivePath) {
    // Replaces the last four characters, the extension: "shop.ab3" becomes "shop.bak".
    return archivePath.left(archivePath.size() - 4) + QStringLiteral(".bak");
}

void BackupToArchive(const Database &db, const QString &archivePath) {
    const QString copy = ArchiveCopyPath(archivePath);
    // On any failure the copy is removed before the error is rethrown.
    try {
        BackupDatabase(db, copy);
        PackFile(copy, archivePath);
    } catch (...) {
        QFile::remove(copy);
        throw;
    }
    QFile::remove(copy);
}

void RestoreServerDump(const ConnectionSpec &target, const QString &file) {
    // Building the indexes dominates a large restore: sort in memory, two at a time.
    const ServerLogin login{target.host,         target.port,
                            target.userName,     target.password,
                            target.databaseName, QStringLiteral("-c maintenance_work_mem=256MB")};
    // --exit-on-error stops at the first failing statement. --no-owner skips ownership changes, so
    // the restoring user owns what is restored.
    runTool(QStringLiteral("pg_restore"), login,
            {QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error"), QStringLiteral("--jobs=2"),
             QStringLiteral("--dbname=") + login.database, file});
}
