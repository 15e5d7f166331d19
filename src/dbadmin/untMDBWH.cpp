/*
 * Maintenance dialog of the embedded SQLite back-end. It supplies the texts shown around a
 * restore, and an import that opens a second connection to the server database named in the stored
 * connection settings and passes it to the shared ImportFrom copy. The import first checks that
 * the settings are complete, then connects under a wait cursor, then asks for confirmation, and
 * only then copies. Each failure shows its own message and stops the import.
 */
#include "untMDBWH.h"

#include "untLog.h"
#include "untMessages.h"
#include "untRecords.h"
#include "untScreenCommon.h"

#include <QUuid>

namespace {
const char *const kSettingsMissing =
    "MSSQL数据库连接参数未设置!请在\"系统管理\"菜单下打开\"版本切换\",检查数据库参数填写是否正确!";
const char *const kConnectFailed =
    "连接数据库失败!请在\"系统管理\"菜单下打开\"版本切换\",检查数据库参数填写是否正确!";
const char *const kImportQuestion =
    "执行该操作将会先彻底清空数据库里的数据,然后把MSSQL上数据库名为WARV里的数据导入到数据库里,确定继续吗?";
} // namespace

TfrmMDBWH::TfrmMDBWH(QWidget *parent)
    : TfrmDBWHBase(parent, Dialect::Kind::Sqlite, QStringLiteral("导入MSSQL数据(&D)")) {
    setObjectName(QStringLiteral("frmMDBWH"));
}

QString TfrmMDBWH::RestoreQuestion() const {
    return QStringLiteral(
        "执行该操作会把数据库里的数据恢复到所选择的备份文件,视数据库大小,该操作需一定的时间,如有客户端"
        "连接,请将断开,确定继续吗?");
}

QString TfrmMDBWH::RestoreSuccess() const {
    return QStringLiteral("恢复成功!");
}

void TfrmMDBWH::ImportData() {
    const TDBLink &link = DBLink();
    // All four server values must be set before a connection is tried; one empty value ends the
    // import with the settings message.
    if (link.IP.isEmpty() || link.DBName.isEmpty() || link.UserName.isEmpty() || link.UserPwd.isEmpty()) {
        InfoBox(QString::fromUtf8(kSettingsMissing));
        return;
    }
    std::unique_ptr<Database> source;
    {
        WaitCursorGuard wait;
        try {
            // The connection is named "import-" plus a fresh UUID, so it cannot share a name with
            // the main connection or with an earlier import.
            source = Database::open(
                BuildConnectionStringOfMSSQL(link.IP, link.DBName, link.UserName, link.UserPwd),
                QStringLiteral("import-") + QUuid::createUuid().toString(QUuid::Id128));
        } catch (const DbError &e) {
            // The details go only to the log. The user sees the generic message below, because
            // source stays empty.
            AppendLog(QStringLiteral("连接数据库失败: %1").arg(e.message()));
        }
    }
    if (!source) {
        InfoBox(QString::fromUtf8(kConnectFailed));
        return;
    }
    // The question comes only after the connection works, so a server that cannot be reached never
    // leads to a prompt about wiping the data.
    if (!Confirm(QStringLiteral("导入MSSQL数据"), QString::fromUtf8(kImportQuestion)))
        return;
    if (ImportFrom(*source))
        InfoBox(QStringLiteral("导入MSSQL数据成功!"));
}
