#include "untMaintenanceLock.h"

#include "untDBMaintenance.h"
#include "untDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The first half of the server's two-part advisory key: "WARV". The second half is a hash of the
// database name, so that databases of one server are locked apart.
constexpr int kServerLockClass = 0x57415256;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

MaintenanceLock::MaintenanceLock(const ConnectionSpec &database, Mode mode) {
    if (database.driver == QLatin1String("QPSQL"))
        lockServer(database, mode);
    else
        lockFile(database.databaseName, mode);
}

MaintenanceLock::~MaintenanceLock() {
    if (m_fd >= 0)
        ::close(m_fd); // releases the flock
    m_server.reset();  // ends the session, which releases its advisory lock
}

QString MaintenanceLock::lockFilePath(const QString &dataFile) {
    return dataFile + QStringLiteral(".lock");
}

void MaintenanceLock::refuse(Mode mode) {
    m_busy = true;
    m_error = mode == Mode::Shared
                  ? QStringLiteral("另一个程序正在恢复数据库, 请等恢复完成后再试")
                  : QStringLiteral("另一个程序正在维护数据库(检查、重建、备份、清除、导入或恢复), "
                                   "现在不能恢复, 请等它完成后再试");
}

void MaintenanceLock::lockFile(const QString &dataFile, Mode mode) {
    // Without its folder there is no database to protect, and nothing can be restored into it.
    if (!QFileInfo(QFileInfo(dataFile).absolutePath()).isDir()) {
        m_held = true;
        return;
    }
    const QByteArray path = QFile::encodeName(lockFilePath(dataFile));
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) // a lock file another user made: flock needs no write access
        m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = QStringLiteral("无法打开维护锁文件 %1: %2")
                      .arg(QDir::toNativeSeparators(lockFilePath(dataFile)), systemError(errno));
        return;
    }
    int result;
    do
        result = ::flock(m_fd, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_held = true;
        return;
    }
    const int error = errno;
    ::close(m_fd);
    m_fd = -1;
    if (error == EWOULDBLOCK)
        refuse(mode);
    else
        m_error = QStringLiteral("无法取得维护锁 %1: %2")
                      .arg(QDir::toNativeSeparators(lockFilePath(dataFile)), systemError(error));
}

void MaintenanceLock::lockServer(const ConnectionSpec &database, Mode mode) {
    try {
        m_server =
            Database::open(ServerMaintenanceSpec(database),
                           QStringLiteral("maintenance-lock-") + QUuid::createUuid().toString(QUuid::Id128));
        const QString function = mode == Mode::Exclusive ? QStringLiteral("pg_try_advisory_lock")
                                                         : QStringLiteral("pg_try_advisory_lock_shared");
        m_held = m_server
                     ->scalar(QStringLiteral("select %1(?::int, hashtext(?::text))").arg(function),
                              {kServerLockClass, database.databaseName})
                     .toBool();
    } catch (const DbError &e) {
        m_server.reset();
        m_error = QStringLiteral("无法连接服务器取得维护锁: %1").arg(e.message());
        return;
    }
    if (!m_held) {
        m_server.reset();
        refuse(mode);
    }
}
