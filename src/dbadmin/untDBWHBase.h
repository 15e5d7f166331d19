#pragma once

#include "untDBMaintenance.h"
#include "untMaintenanceLock.h"
#include "untSimpleBase.h"

#include <memory>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
struct IntegrityReport;

// What the two maintenance dialogs share: the buttons, the progress bar, the file choices and the
// backup, restore, clear, check and rebuild steps. TfrmMDBWH (SQLite) and TfrmMSSQLWH (PostgreSQL) add their
// texts and the import from the other back-end. The work itself is done by the maintenance services.
class TfrmDBWHBase : public TfrmSimpleBase {
    Q_OBJECT
public:
    QPushButton *BitBtn1 = nullptr;    // "备份数据库(&B)"
    QPushButton *BitBtn2 = nullptr;    // "恢复数据库(&R)"
    QPushButton *BitBtn3 = nullptr;    // "清除数据(&I)"
    QPushButton *BitBtn4 = nullptr;    // import from the other back-end
    QPushButton *btnCheck = nullptr;   // "检查数据(&K)": stock data against the documents
    QPushButton *btnRebuild = nullptr; // "重建库存(&U)": stock data again from the documents
    QPushButton *btnClose = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPlainTextEdit *mmoCheck = nullptr; // every difference the last check found; hidden before

    enum class FileChoice { SaveBackup, OpenBackup, OpenDataFile };

    // The directory the backup file dialogs start in.
    static QString BackupStartDirectory();

protected:
    TfrmDBWHBase(QWidget *parent, Dialect::Kind kind, const QString &importCaption);

    // Asks for a file in a file dialog; empty when cancelled. Tests answer it themselves.
    virtual QString ChooseFile(FileChoice choice, const QString &startDir, const QString &filter);

    void Backup();
    void Restore();
    void ClearData();
    void CheckData();
    void RebuildStock();
    virtual void ImportData() = 0;

    // Texts of the back-end.
    virtual QString RestoreQuestion() const = 0;
    virtual QString RestoreSuccess() const = 0;
    // Connection check before a backup or restore; false (with its message shown) stops it.
    virtual bool ServerReachable(bool /*forRestore*/) { return true; }

    // A Yes/No question with No as the default; true on Yes.
    static bool Confirm(const QString &caption, const QString &text);
    // Copies every table from the source into the shared connection, with the bar moving.
    bool ImportFrom(Database &source);

    // The maintenance lock of the database for the work that follows; nullptr, with the reason
    // shown, when another process's maintenance holds it (or it cannot be taken).
    static std::unique_ptr<MaintenanceLock> LockDatabase(MaintenanceLock::Mode mode);

private:
    void ShowCheckReport(const IntegrityReport &report);
    // Closes the open screens (their data are about to change) and pauses the clock; false when a
    // screen refuses to close.
    bool PrepareForChange();
    void FinishChange();
    MaintenanceProgress ShowProgress();
    void HideProgress();
    QString BackupFilter() const;

    Dialect::Kind m_kind;
};
