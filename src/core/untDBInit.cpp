#include "untDBInit.h"

#include "untDM.h"
#include "untRecords.h"
#include "untSchema.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

QString tempConnectionName() {
    return QStringLiteral("init-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Connects to the server's maintenance database and creates the named database.
void createServerDatabase(const ConnectionSpec &target) {
    ConnectionSpec maintenance = target;
    maintenance.databaseName = QStringLiteral("postgres");
    auto admin = Database::open(maintenance, tempConnectionName());
    const QVariant exists = admin->scalar(
        QStringLiteral("select count(*) from pg_database where datname = ?"), {target.databaseName});
    if (exists.toInt() == 0)
        admin->exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0")
                        .arg(admin->dialect().quoteIdentifier(target.databaseName)));
}

DatabaseInitResult initializeEmbedded(const QString &adminPassword) {
    const QString file = TfrmDM::AccessDataFile();
    const bool existed = QFileInfo(file).isFile() && QFileInfo(file).size() > 0;
    if (!existed) {
        if (adminPassword.isEmpty())
            throw std::runtime_error("创建数据库需要管理员密码 (--admin-password)");
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error(QStringLiteral("无法创建数据文件 %1").arg(file).toStdString());
    }
    try {
        auto db = Database::open(TfrmDM::BuildConnectionSpec(), tempConnectionName());
        if (schema::hasSchema(*db))
            return {DatabaseInitResult::Outcome::AlreadyPresent,
                    QStringLiteral("数据库已存在,未作改动: %1").arg(QDir::toNativeSeparators(file))};
        if (adminPassword.isEmpty())
            throw std::runtime_error("创建数据库需要管理员密码 (--admin-password)");
        schema::createSchema(*db, adminPassword);
    } catch (...) {
        // Leave no half-made data file behind: the next start must see "no database" again.
        if (!existed)
            for (const char *suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(file + QString::fromLatin1(suffix));
        throw;
    }
    return {DatabaseInitResult::Outcome::Created,
            QStringLiteral("已创建数据库: %1 (管理员登录名 %2)")
                .arg(QDir::toNativeSeparators(file), QString::fromLatin1(schema::kFirstAdminId))};
}

DatabaseInitResult initializeServer(const QString &adminPassword) {
    const ConnectionSpec settings = TfrmDM::BuildConnectionSpec();
    std::unique_ptr<Database> db;
    try {
        db = Database::open(settings, tempConnectionName());
    } catch (const DbError &) {
        createServerDatabase(settings);
        db = Database::open(settings, tempConnectionName());
    }
    if (schema::hasSchema(*db))
        return {DatabaseInitResult::Outcome::AlreadyPresent,
                QStringLiteral("数据库已存在,未作改动: %1").arg(settings.toString())};
    if (adminPassword.isEmpty())
        throw std::runtime_error("创建数据库需要管理员密码 (--admin-password)");
    schema::createSchema(*db, adminPassword);
    return {DatabaseInitResult::Outcome::Created,
            QStringLiteral("已创建数据库: %1 (管理员登录名 %2)")
                .arg(settings.toString(), QString::fromLatin1(schema::kFirstAdminId))};
}

} // namespace

DatabaseInitResult InitializeDatabase(const QString &adminPassword) {
    return DBLink().DBKind == 1 ? initializeServer(adminPassword) : initializeEmbedded(adminPassword);
}

bool DatabaseIsPresent() {
    try {
        if (DBLink().DBKind != 1 && !QFileInfo(TfrmDM::AccessDataFile()).isFile())
            return false;
        auto db = Database::open(TfrmDM::BuildConnectionSpec(), tempConnectionName());
        return schema::hasSchema(*db);
    } catch (...) {
        return false;
    }
}
