#include "untDBWHBase.h"

#include "untBackup.h"
#include "untDM.h"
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
#include <QProgressBar>
#include <QPushButton>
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

} // namespace

TfrmDBWHBase::TfrmDBWHBase(QWidget *parent, Dialect::Kind kind, const QString &importCaption)
    : TfrmSimpleBase(parent), m_kind(kind) {
    setWindowTitle(QStringLiteral("数据库维护"));
    BitBtn1 = button("BitBtn1", QStringLiteral("备份数据库(&B)"), this);
    BitBtn2 = button("BitBtn2", QStringLiteral("恢复数据库(&R)"), this);
    BitBtn3 = button("BitBtn3", QStringLiteral("清除数据(&I)"), this);
    BitBtn4 = button("BitBtn4", importCaption, this);
    btnClose = button("btnClose", QStringLiteral("退出(&C)"), this);
    btnClose->setShortcut(QKeySequence(Qt::Key_Escape));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->hide();

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, btnClose})
        buttons->addWidget(b);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(32, 16, 32, 16);
    row->addStretch();
    row->addLayout(buttons);
    row->addStretch();
    contentLayout()->addLayout(row);
    contentLayout()->addWidget(ProgressBar1);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { RunGuarded([this] { Backup(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { RunGuarded([this] { Restore(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { RunGuarded([this] { ClearData(); }); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { RunGuarded([this] { ImportData(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmDBWHBase::BackupStartDirectory() {
    return BackupDirectory();
}

QString TfrmDBWHBase::BackupFilter() const {
    return QStringLiteral("备份文件(*%1)").arg(BackupArchiveExtension(m_kind));
}

QString TfrmDBWHBase::ChooseFile(FileChoice choice, const QString &startDir, const QString &filter) {
    if (choice == FileChoice::SaveBackup)
        return QFileDialog::getSaveFileName(this, QString(), startDir, filter);
    return QFileDialog::getOpenFileName(this, QString(), startDir, filter);
}

bool TfrmDBWHBase::Confirm(const QString &caption, const QString &text) {
    return MessageBox(text, caption, MsgIcon::Information, mbYes | mbNo, mbNo) == mbYes;
}

bool TfrmDBWHBase::PrepareForChange() {
    TfrmMainWindow *main = TfrmMainWindow::instance();
    if (!main)
        return true;
    if (!main->CloseChildScreens())
        return false;
    main->PauseClock(true);
    return true;
}

void TfrmDBWHBase::FinishChange() {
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
    if (name.endsWith(extension, Qt::CaseInsensitive))
        name.chop(extension.size());
    WaitCursorGuard wait;
    Database *db = Database::shared();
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
    if (!PrepareForChange())
        return;
    WaitCursorGuard wait;
    MaintenanceResult result = MaintenanceResult::failure(QStringLiteral("数据模块未建立"));
    if (TfrmDM *dm = TfrmDM::instance()) {
        DataModuleConnection shared(*dm);
        result = RestoreDatabaseFromArchive(shared, archive, ShowProgress());
    }
    HideProgress();
    FinishChange();
    if (result)
        InfoBox(RestoreSuccess());
    else
        WarningBox(QStringLiteral("恢复失败!"));
}

void TfrmDBWHBase::ClearData() {
    if (!Confirm(QStringLiteral("清除数据"), QString::fromUtf8(kClearQuestion)))
        return;
    if (!PrepareForChange())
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
    if (!PrepareForChange())
        return false;
    WaitCursorGuard wait;
    Database *destination = Database::shared();
    const MaintenanceResult result = destination ? ImportAllTables(source, *destination, ShowProgress())
                                                 : MaintenanceResult::failure(QStringLiteral("数据库未连接"));
    HideProgress();
    FinishChange();
    if (!result) {
        AppendLog(QStringLiteral("导入数据失败: %1").arg(result.error));
        WarningBox(QStringLiteral("导入失败!数据库未作改动。\n%1").arg(result.error));
    }
    return bool(result);
}
