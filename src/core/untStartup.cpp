/*
 * Prepares the program directory at start: it creates the working folders and files, then collects
 * dated error lines for missing requirements. When any exist, it logs them and shows a warning so
 * the caller can stop.
 */
#include "untStartup.h"

#include "untGDI.h"
#include "untLinkStore.h"
#include "untLog.h"
#include "untMessages.h"
#include "untRecords.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSqlDatabase>

#include <stdexcept>

namespace {

void ensureDirectory(const QString &path) {
    if (!QDir().mkpath(path))
        throw std::runtime_error(QStringLiteral("无法创建目录 %1").arg(path).toStdString());
}

void ensureFile(const QString &path) {
    if (QFile::exists(path))
        return;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("无法创建文件 %1").arg(path).toStdString());
}

QString errorLine(const QString &errorText) {
    return QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) + errorText +
           QStringLiteral("\r\n");
}

} // namespace

void SetProgramDir(const QString &dir) {
    // For example, "app/" with the working directory /opt becomes "/opt/app"; cleanPath drops any
    // trailing slash, and the next lines add exactly one back.
    QString d = QDir::cleanPath(QDir(dir).absolutePath());
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    RunInfo().ProgramDir = d;
}

QString MissingRequiredFiles() {
    QString lines;
    const LinkStore store(LinkStore::defaultPath());
    // A missing file and a file that readProblem rejects produce the same I003 line.
    if (!store.exists() || !store.readProblem().isEmpty())
        lines += errorLine(QStringLiteral(" Error ID I003"));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        lines += errorLine(QStringLiteral(" Error ID I005"));
    return lines;
}

bool RunStartupChecks() {
    const QString dir = RunInfo().ProgramDir;
    ensureDirectory(dir + QStringLiteral("Data"));
    ensureDirectory(dir + QStringLiteral("Backup"));
    ensureFile(dir + QStringLiteral("log.txt"));
    ensureFile(dir + QStringLiteral("config.ini"));

    const QString missing = MissingRequiredFiles();
    if (missing.isEmpty())
        return true;
    const LinkStore store(LinkStore::defaultPath());
    // readProblem runs again only to log the reason. A missing file yields an empty problem and
    // therefore no log line.
    if (const QString problem = store.readProblem(); !problem.isEmpty())
        AppendLog(QStringLiteral("连接设置文件 %1 无法读取: %2").arg(store.path(), problem));
    WriteFileTxt(LogFilePath(), missing);
    MessageBox(QStringLiteral("系统初始化失败!\n请联系软件作者 (Tesmar 技术支持)"), QStringLiteral("初始化"),
               MsgIcon::Warning, mbOK, mbOK);
    return false;
}
