/*
 * Creates the program's database when it is missing or empty, either as the embedded data file or
 * on a PostgreSQL server, and says whether it was created or already there. InitializeDatabase
 * picks the path from DBLink().DBKind: a value of 1 goes to the server path, any other value to
 * the file path. Each path first runs CheckDatabase and returns early when the database is ready.
 * Any state other than missing or empty is an error. Only then is the admin password required and
 * schema::createSchema run over a separate connection with a one-off name. The file path removes a
 * file it made when creation fails; the server path may create the database itself when the check
 * cannot reach it.
 */
#include "untDBInit.h"

#include "untDBCheck.h"
#include "untDM.h"
#include "untRecords.h"
#include "untSchema.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

// A fresh UUID on each call keeps these short-lived connection names apart from each other and
// from the shared connection.
QString tempConnectionName() {
    return QStringLiteral("init-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void requirePassword(const QString &adminPassword) {
    if (adminPassword.isEmpty())
        throw std::runtime_error("创建数据库需要管理员密码 (--admin-password)");
}

DatabaseInitResult alreadyPresent(const QString &location) {
    return {DatabaseInitResult::Outcome::AlreadyPresent,
            QStringLiteral("数据库已存在,未作改动: %1").arg(location)};
}

DatabaseInitResult created(const QString &location) {
    return {DatabaseInitResult::Outcome::Created,
            QStringLiteral("已创建数据库: %1 (管理员登录名 %2)")
                .arg(location, QString::fromLatin1(schema::kFirstAdminId))};
}

// Connects to the server's maintenance database and creates the named database.
void createServerDatabase(const ConnectionSpec &target) {
    // The copy keeps the host and login and only swaps the database name for the server's
    // maintenance database, because the target cannot be connected to before it exists.
    ConnectionSpec maintenance = target;
    maintenance.databaseName = QStringLiteral("postgres");
    auto admin = Database::open(maintenance, tempConnectionName());
    const QVariant exists = admin->scalar(
        QStringLiteral("select count(*) from pg_database where datname = ?"), {target.databaseName});
    // The database is created only when the count is zero, so one that appeared in the meantime is
    // left alone.
    if (exists.toInt() == 0)
        admin->exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0")
                        .arg(admin->dialect().quoteIdentifier(target.databaseName)));
}

DatabaseInitResult initializeEmbedded(const QString &adminPassword, const QString &companyName) {
    const QString file = TfrmDM::AccessDataFile();
    const DatabaseCheck check = CheckDatabase(TfrmDM::BuildConnectionSpec());
    if (check.ready())
        return alreadyPresent(check.location);
    if (check.state != DatabaseState::Absent && check.state != DatabaseState::Empty)
        throw std::runtime_error(check.message().toStdString());
    requirePassword(adminPassword);

    // An Empty state means the file already exists, so only a file made here is deleted after a
    // failed creation.
    const bool existed = check.state == DatabaseState::Empty;
    if (!existed) {
        QFile f(file);
        // NewOnly makes the open fail if the file appeared after the check, rather than truncating
        // it.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw std::runtime_error(QStringLiteral("无法创建数据文件 %1").arg(file).toStdString());
    }
    try {
        auto db = Database::open(TfrmDM::BuildConnectionSpec(), tempConnectionName());
        schema::createSchema(*db, adminPassword, companyName);
    } catch (...) {
        // Leave no half-made data file behind: the next start must see "no database" again.
        if (!existed)
            for (const char *suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(file + QString::fromLatin1(suffix));
        throw;
    }
    return created(check.location);
}

DatabaseInitResult initializeServer(const QString &adminPassword, const QString &companyName) {
    const ConnectionSpec settings = TfrmDM::BuildConnectionSpec();
    DatabaseCheck check = CheckDatabase(settings);
    // Unreachable may only mean that the named database does not exist yet, so the code tries to
    // create it and checks again before giving up.
    if (check.state == DatabaseState::Unreachable) {
        createServerDatabase(settings); // throws with the server's reason when that fails too
        check = CheckDatabase(settings);
    }
    if (check.ready())
        return alreadyPresent(check.location);
    if (check.state != DatabaseState::Empty)
        throw std::runtime_error(check.message().toStdString());
    requirePassword(adminPassword);
    auto db = Database::open(settings, tempConnectionName());
    schema::createSchema(*db, adminPassword, companyName);
    return created(check.location);
}

} // namespace

DatabaseInitResult InitializeDatabase(const QString &adminPassword, const QString &companyName) {
    return DBLink().DBKind == 1 ? initializeServer(adminPassword, companyName)
                                : initializeEmbedded(adminPassword, companyName);
}
