/*
 * Builds the database-maintenance dialog and runs each button's action through RunGuarded. Actions
 * follow one pattern: confirm, take the MaintenanceLock (exclusive for restore, shared otherwise),
 * run the operation with a progress callback, hide the bar, then report. Actions that change data
 * also close other screens and pause the main window's clock beforehand, then reload the company
 * name and settings afterwards. The lock lives in a unique_ptr local, so it is released only when
 * the action returns, after its message box.
 */
#include "untDBWHBase.h"

#include "untBackup.h"
#include "untDM.h"
#include "untIntegrity.h"
#include "untLog.h"
#include "untMainWindow.h"
#include "untMessages.h"
#include "untScreenCommon.h"
#include "untSettings.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

QPushButton *button(const char *name, const QString &caption, QWidget *parent) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumWidth(180);
    return b;
}

const char *const kLengthyQuestion = "视数据库大小,该操作需一定的时间,请耐心等待!确定继续吗?";
const char *const kClearQuestion = "执行该操作将彻底清除数据库里的数据,请做好数据的备份!确定继续吗?";
const char *const kRebuildQuestion =
    "执行该操作将按单据及期初库存重新计算库存余额、库存流水和月结余额,视数据量大小,该操作需一定的时间,"
    "确定继续吗?";
// These kinds are named in the check warning, so the user knows which problems a rebuild leaves
// alone.
const char *const kDocumentProblemKinds = "重复单号、无单据头的明细、明细与单据头不一致或未知出入库代码";

} // namespace

// m_kind selects the archive extension used by BackupFilter and Backup.
TfrmDBWHBase::TfrmDBWHBase(QWidget *parent, Dialect::Kind kind, const QString &importCaption)
    : TfrmSimpleBase(parent), m_kind(kind) {
    setWindowTitle(QStringLiteral("数据库维护"));
    BitBtn1 = button("BitBtn1", QStringLiteral("备份数据库(&B)"), this);
    BitBtn2 = button("BitBtn2", QStringLiteral("恢复数据库(&R)"), this);
    BitBtn3 = button("BitBtn3", QStringLiteral("清除数据(&I)"), this);
    BitBtn4 = button("BitBtn4", importCaption, this);
    btnCheck = button("btnCheck", QStringLiteral("检查数据(&K)"), this);
    btnCheck->setToolTip(QStringLiteral("核对库存余额、库存流水、月结余额与单据是否一致"));
    btnRebuild = button("btnRebuild", QStringLiteral("重建库存(&U)"), this);
    btnRebuild->setToolTip(QStringLiteral("按单据及期初库存重新计算库存余额、库存流水和月结余额"));
    btnClose = button("btnClose", QStringLiteral("退出(&C)"), this);
    btnClose->setShortcut(QKeySequence(Qt::Key_Escape));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // The range 0..1000 gives tenths of a percent; the ShowProgress callback scales done/total
    // into it.
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->hide();
    mmoCheck = new QPlainTextEdit(this);
    mmoCheck->setObjectName(QStringLiteral("mmoCheck"));
    mmoCheck->setReadOnly(true);
    mmoCheck->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoCheck->setMinimumSize(560, 200);
    mmoCheck->hide();

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, btnCheck, btnRebuild, btnClose})
        buttons->addWidget(b);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(32, 16, 32, 16);
    row->addStretch();
    row->addLayout(buttons);
    row->addStretch();
    contentLayout()->addLayout(row);
    contentLayout()->addWidget(ProgressBar1);
    contentLayout()->addWidget(mmoCheck);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { RunGuarded([this] { Backup(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { RunGuarded([this] { Restore(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { RunGuarded([this] { ClearData(); }); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { RunGuarded([this] { ImportData(); }); });
    connect(btnCheck, &QPushButton::clicked, this, [this] { RunGuarded([this] { CheckData(); }); });
    connect(btnRebuild, &QPushButton::clicked, this, [this] { RunGuarded([this] { RebuildStock(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmDBWHBase::BackupStartDirectory() {
    return BackupDirectory();
}

QString TfrmDBWHBase::BackupFilter() const {
    return QStringLiteral("备份文件(*%1)").arg(BackupArchiveExtension(m_kind));
}

QString TfrmDBWHBase::ChooseFile(FileChoice choice, const QString &startDir, const QString &filter) {
    // Every choice other than SaveBackup opens an existing file.
    if (choice == FileChoice::SaveBackup)
        return QFileDialog::getSaveFileName(this, QString(), startDir, filter);
    return QFileDialog::getOpenFileName(this, QString(), startDir, filter);
}

bool TfrmDBWHBase::Confirm(const QString &caption, const QString &text) {
    // mbNo is passed as the default button, and only a Yes result returns true.
    return MessageBox(text, caption, MsgIcon::Information, mbYes | mbNo, mbNo) == mbYes;
}

std::unique_ptr<MaintenanceLock> TfrmDBWHBase::LockDatabase(MaintenanceLock::Mode mode) {
    auto lock = std::make_unique<MaintenanceLock>(TfrmDM::BuildConnectionSpec(), mode);
    // On failure the reason, either the busy message or an open error, is both logged and shown.
    // Callers simply return on nullptr; nothing here waits or retries.
    if (lock->held())
        return lock;
    AppendLog(QStringLiteral("数据库维护未进行: %1").arg(lock->error()));
    WarningBox(lock->error());
    return nullptr;
}

bool TfrmDBWHBase::PrepareForChange() {
    TfrmMainWindow *main = TfrmMainWindow::instance();
    // Without a main window there are no child screens or clock to manage, so the change proceeds.
    if (!main)
        return true;
    // A child screen that refuses to close abandons the operation before anything changes; the
    // caller's lock is released when it returns.
    if (!main->CloseChildScreens())
        return false;
    main->PauseClock(true);
    return true;
}

void TfrmDBWHBase::FinishChange() {
    // Reloading needs a connection, so without one this returns at once.
    if (!RunInfo().Connected)
        return;
    // The data may now hold another company name and other rules than the program keeps in memory.
    CorpInfo().CorpName = TfrmMainWindow::StoredCompanyName();
    ReloadSettings();
    if (TfrmMainWindow *main = TfrmMainWindow::instance()) {
        main->FillStatusBar();
        main->PauseClock(false);
    }
}

MaintenanceProgress TfrmDBWHBase::ShowProgress() {
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    return [this](qint64 done, qint64 total) {
        // For example, 250 of 1000 gives 250, and 3 of 7 gives 3000/7 = 428. A total of 0 fills
        // the bar. Multiplying before dividing keeps the precision in qint64.
        ProgressBar1->setValue(total > 0 ? int(done * 1000 / total) : 1000);
        // Repaint only: the dialog must not take clicks while the database is being changed.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

void TfrmDBWHBase::HideProgress() {
    ProgressBar1->hide();
    ProgressBar1->setValue(0);
}

void TfrmDBWHBase::Backup() {
    if (!Confirm(QStringLiteral("备份数据库"), QString::fromUtf8(kLengthyQuestion)))
        return;
    if (!ServerReachable(false))
        return;
    QString name = ChooseFile(FileChoice::SaveBackup, BackupStartDirectory(), BackupFilter());
    if (name.isEmpty())
        return;
    const QString extension = BackupArchiveExtension(m_kind);
    // A typed extension, in any letter case, is cut off before the proper one is appended. The
    // name therefore never ends with the extension twice and always uses its canonical spelling.
    if (name.endsWith(extension, Qt::CaseInsensitive))
        name.chop(extension.size());
    // The lock is taken only after the dialogs, so it is not held while the user chooses a file.
    const auto lock = LockDatabase(MaintenanceLock::Mode::Shared);
    if (!lock)
        return;
    WaitCursorGuard wait;
    Database *db = Database::shared();
    // A missing shared database becomes a failure result, so the reporting below covers that case
    // too.
    const MaintenanceResult result = db ? BackupDatabaseToArchive(*db, name + extension, ShowProgress())
                                        : MaintenanceResult::failure(QStringLiteral("数据库未连接"));
    HideProgress();
    if (result) {
        InfoBox(QStringLiteral("备份成功!"));
    } else {
        AppendLog(QStringLiteral("备份数据库失败: %1").arg(result.error));
        WarningBox(QStringLiteral("备份失败!"));
    }
}

void TfrmDBWHBase::Restore() {
    if (!ServerReachable(true))
        return;
    const QString archive = ChooseFile(FileChoice::OpenBackup, BackupStartDirectory(), BackupFilter());
    if (archive.isEmpty())
        return;
    if (!Confirm(QStringLiteral("恢复数据库"), RestoreQuestion()))
        return;
    // Only Restore takes the exclusive lock, so it fails at once while any check, backup, clear,
    // import or rebuild holds the shared one.
    const auto lock = LockDatabase(MaintenanceLock::Mode::Exclusive);
    if (!lock || !PrepareForChange())
        return;
    WaitCursorGuard wait;
    MaintenanceResult result = MaintenanceResult::failure(QStringLiteral("数据模块未建立"));
    if (TfrmDM *dm = TfrmDM::instance()) {
        DataModuleConnection shared(*dm);
        result = RestoreDatabaseFromArchive(shared, archive, ShowProgress());
    }
    HideProgress();
    // FinishChange runs after success and failure alike, so the company name and settings in
    // memory are reread from whatever the database now holds.
    FinishChange();
    if (result)
        InfoBox(RestoreSuccess());
    else
        WarningBox(QStringLiteral("恢复失败!"));
}

void TfrmDBWHBase::ClearData() {
    if (!Confirm(QStringLiteral("清除数据"), QString::fromUtf8(kClearQuestion)))
        return;
    const auto lock = LockDatabase(MaintenanceLock::Mode::Shared);
    if (!lock || !PrepareForChange())
        return;
    WaitCursorGuard wait;
    Database *db = Database::shared();
    const MaintenanceResult result = db ? ClearBusinessData(*db, ShowProgress())
                                        : MaintenanceResult::failure(QStringLiteral("数据库未连接"));
    HideProgress();
    FinishChange();
    if (result) {
        InfoBox(QStringLiteral("清除成功!"));
    } else {
        AppendLog(QStringLiteral("清除数据失败: %1").arg(result.error));
        WarningBox(QStringLiteral("清除失败!数据库未作改动。\n%1").arg(result.error));
    }
}

bool TfrmDBWHBase::ImportFrom(Database &source) {
    const auto lock = LockDatabase(MaintenanceLock::Mode::Shared);
    if (!lock || !PrepareForChange())
        return false;
    WaitCursorGuard wait;
    Database *destination = Database::shared();
    const MaintenanceResult result = destination ? ImportAllTables(source, *destination, ShowProgress())
                                                 : MaintenanceResult::failure(QStringLiteral("数据库未连接"));
    HideProgress();
    FinishChange();
    // Only failure gets a message here; success is signalled solely by the returned true.
    if (!result) {
        AppendLog(QStringLiteral("导入数据失败: %1").arg(result.error));
        WarningBox(QStringLiteral("导入失败!数据库未作改动。\n%1").arg(result.error));
    }
    return bool(result);
}

void TfrmDBWHBase::CheckData() {
    const auto lock = LockDatabase(MaintenanceLock::Mode::Shared);
    if (!lock)
        return;
    IntegrityReport report;
    {
        WaitCursorGuard wait;
        Database *db = Database::shared();
        if (db) {
            report = CheckIntegrity(*db, ShowProgress());
        } else {
            report.ok = false;
            report.error = QStringLiteral("数据库未连接");
        }
        HideProgress();
    }
    ShowCheckReport(report);
}

void TfrmDBWHBase::ShowCheckReport(const IntegrityReport &report) {
    if (!report.ok) {
        AppendLog(QStringLiteral("检查数据失败: %1").arg(report.error));
        WarningBox(QStringLiteral("检查失败!\n%1").arg(report.error));
        return;
    }
    // Lines of differences that also appear in documentProblems are set apart, leaving the lines a
    // rebuild can fix. For example, 5 differences of which 2 are document problems leave 3 derived
    // lines, and the warning reads 5 and 2.
    const QSet<QString> inDocuments(report.documentProblems.begin(), report.documentProblems.end());
    QStringList derived;
    for (const QString &line : report.differences)
        if (!inDocuments.contains(line))
            derived << line;
    QStringList text;
    if (!report.documentProblems.isEmpty())
        text << QStringLiteral("单据本身的问题(重建库存不会修改单据,请人工核对):") << report.documentProblems
             << QString();
    if (!derived.isEmpty())
        text << QStringLiteral("库存数据与单据不符(可用\"重建库存\"按单据重建):") << derived;
    // The empty string after the document section leaves a blank line between the two sections
    // when both are shown.
    mmoCheck->setPlainText(report.clean() ? QStringLiteral("未发现不一致。") : text.join(QLatin1Char('\n')));
    mmoCheck->show();

    // There are three outcomes. A clean report gives an info box. Only derived differences give an
    // info box that suggests a rebuild. Any document problem gives a warning, and the rebuild hint
    // is added only when derived lines exist.
    if (report.clean()) {
        InfoBox(QStringLiteral("检查完毕,未发现不一致!"));
    } else if (report.documentProblems.isEmpty()) {
        InfoBox(QStringLiteral("发现 %1 处库存数据(库存余额、库存流水或月结余额)与单据不符,详见列表。\n"
                               "可点击\"重建库存\"按单据及期初库存重新计算。")
                    .arg(derived.size()));
    } else {
        QString message = QStringLiteral("发现 %1 处不一致,其中 %2 处是单据本身的问题(%3),详见列表。\n"
                                         "重建库存不会修改单据,这些问题请人工核对。")
                              .arg(report.differences.size())
                              .arg(report.documentProblems.size())
                              .arg(QString::fromUtf8(kDocumentProblemKinds));
        if (!derived.isEmpty())
            message +=
                QStringLiteral("\n其余 %1 处库存数据可点击\"重建库存\"按单据重建。").arg(derived.size());
        WarningBox(message);
    }
}

void TfrmDBWHBase::RebuildStock() {
    if (!Confirm(QStringLiteral("重建库存"), QString::fromUtf8(kRebuildQuestion)))
        return;
    const auto lock = LockDatabase(MaintenanceLock::Mode::Shared);
    if (!lock || !PrepareForChange())
        return;
    WaitCursorGuard wait;
    Database *db = Database::shared();
    const MaintenanceResult result = db ? RebuildStockFromDocuments(*db, ShowProgress())
                                        : MaintenanceResult::failure(QStringLiteral("数据库未连接"));
    HideProgress();
    FinishChange();
    if (result) {
        InfoBox(QStringLiteral("重建库存成功!共按单据及期初库存重新登记 %1 笔。").arg(result.rows));
    } else {
        AppendLog(QStringLiteral("重建库存失败: %1").arg(result.error));
        WarningBox(QStringLiteral("重建库存失败!数据库未作改动。\n%1").arg(result.error));
    }
}
