/*
 * Maintenance dialog of the PostgreSQL back-end. It supplies the restore texts, a reachability
 * test that runs before backup and restore, and the import of an SQLite data file. The import lets
 * the user pick a file and accepts only the name WARV.DB3, in any letter case. It then confirms,
 * opens a uniquely named connection to the file and passes it to the shared ImportFrom.
 */
#include "untMSSQLWH.h"

#include "untDM.h"
#include "untLog.h"
#include "untMessages.h"
#include "untRecords.h"

#include <QFileInfo>
#include <QUuid>

namespace {
const char *const kConnectFailed =
    "连接数据库失败!请在\"系统管理\"菜单下打开\"版本切换\",检查数据库参数填写是否正确!";
const char *const kImportQuestion =
    "执行该操作将会先彻底清空数据库里的数据,然后把所选择文件里的数据导入到数据库里,确定继续吗?";
} // namespace

TfrmMSSQLWH::TfrmMSSQLWH(QWidget *parent)
    : TfrmDBWHBase(parent, Dialect::Kind::Postgres, QStringLiteral("导入ACCESS数据(&D)")) {
    setObjectName(QStringLiteral("frmMSSQLWH"));
}

QString TfrmMSSQLWH::RestoreQuestion() const {
    return QStringLiteral(
        "执行该操作会把数据库名为WARV的数据库恢复到所选择的备份文件,视数据库大小,该操作需一定的时间,"
        "如有客户端连接,将被自动断开,确定继续吗?");
}

QString TfrmMSSQLWH::RestoreSuccess() const {
    return QStringLiteral("恢复成功!必须重新登陆,修改的设置方可生效!");
}

bool TfrmMSSQLWH::ServerReachable(bool forRestore) {
    const ConnectionSpec database = TfrmDM::BuildConnectionSpec();
    // A restore tests the maintenance connection that ServerMaintenanceSpec derives from the
    // database spec; a backup tests the database connection itself. An empty error text means the
    // server answered.
    const QString error = TestConnection(forRestore ? ServerMaintenanceSpec(database) : database);
    if (error.isEmpty())
        return true;
    AppendLog(QStringLiteral("连接数据库失败: %1").arg(error));
    InfoBox(QString::fromUtf8(kConnectFailed));
    return false;
}

void TfrmMSSQLWH::ImportData() {
    const QString file = ChooseFile(FileChoice::OpenDataFile, RunInfo().ProgramDir + QStringLiteral("Data"),
                                    QStringLiteral("DB3文件(*.db3)"));
    if (file.isEmpty())
        return;
    // Only the file name is compared, upper-cased, so "warv.db3" in any folder passes. Any other
    // name is refused before anything is asked.
    if (QFileInfo(file).fileName().toUpper() != QLatin1String("WARV.DB3")) {
        WarningBox(QStringLiteral("选择的文件有误!"));
        return;
    }
    // Here the confirmation comes before the file is opened. A file that fails to open is
    // therefore reported after the user has already agreed.
    if (!Confirm(QStringLiteral("导入ACCESS数据"), QString::fromUtf8(kImportQuestion)))
        return;
    std::unique_ptr<Database> source;
    try {
        source = Database::open(BuildConnectionStringOfAccess(file),
                                QStringLiteral("import-") + QUuid::createUuid().toString(QUuid::Id128));
    } catch (const DbError &e) {
        // The error details go to the log; the message box gives only the short failure text.
        AppendLog(QStringLiteral("打开数据文件失败: %1").arg(e.message()));
        WarningBox(QStringLiteral("导入失败!无法打开所选择的文件。"));
        return;
    }
    if (ImportFrom(*source))
        InfoBox(QStringLiteral("导入ACCESS数据成功!"));
}
