#pragma once

#include "untDBMaintenance.h"
#include "untSimpleBase.h"

class QProgressBar;
class QPushButton;

// What the two maintenance dialogs share: the buttons, the progress bar, the file choices and the
// backup, restore and clear steps. TfrmMDBWH (SQLite) and TfrmMSSQLWH (PostgreSQL) add their texts
// and the import from the other back-end. The work itself is done by the maintenance services.
class TfrmDBWHBase : public TfrmSimpleBase {
    Q_OBJECT
public:
    QPushButton *BitBtn1 = nullptr; // "备份数据库(&B)"
    QPushButton *BitBtn2 = nullptr; // "恢复数据库(&R)"
    QPushButton *BitBtn3 = nullptr; // "清除数据(&I)"
    QPushButton *BitBtn4 = nullptr; // import from the other back-end
    QPushButton *btnClose = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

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

private:
    // Closes the open screens (their data are about to change) and pauses the clock; false when a
    // screen refuses to close.
    bool PrepareForChange();
    void FinishChange();
    MaintenanceProgress ShowProgress();
    void HideProgress();
    QString BackupFilter() const;

    Dialect::Kind m_kind;
};
