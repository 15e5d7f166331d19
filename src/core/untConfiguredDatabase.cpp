/*
 * Opens the configured database and stops at the first failed step with a reason in error. The
 * settings file must exist, and the settings are loaded. When DBKind is not 1, the data file must
 * exist. Then the connection must open and the program's schema must be present. Finally, migrate
 * upgrades the schema.
 */
#include "untConfiguredDatabase.h"

#include "untDM.h"
#include "untLinkStore.h"
#include "untRecords.h"
#include "untSchema.h"

#include <QDir>
#include <QFileInfo>

std::unique_ptr<Database> OpenConfiguredDatabase(const QString &connectionName, QString *error) {
    // Writes through error, so callers must pass a non-null pointer whenever a step can fail.
    const auto failed = [error](const QString &reason) {
        *error = reason;
        return nullptr;
    };
    const LinkStore store(LinkStore::defaultPath());
    if (!store.exists())
        return failed(QStringLiteral("找不到连接设置文件: %1").arg(QDir::toNativeSeparators(store.path())));
    TfrmDM::ReadConnectionSettings();
    if (DBLink().DBKind != 1 && !QFileInfo(TfrmDM::AccessDataFile()).isFile())
        return failed(
            QStringLiteral("数据库不存在: %1").arg(QDir::toNativeSeparators(TfrmDM::AccessDataFile())));
    std::unique_ptr<Database> db;
    try {
        db = Database::open(TfrmDM::BuildConnectionSpec(), connectionName);
    } catch (const DbError &e) {
        return failed(QStringLiteral("连接数据库失败: %1").arg(e.message()));
    }
    if (!schema::hasSchema(*db))
        return failed(QStringLiteral("数据库中没有本程序的数据表"));
    schema::migrate(*db);
    return db;
}
