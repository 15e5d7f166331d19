#pragma once

#include "untSimpleBase.h"

#include <functional>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
struct ConnectionSpec;

// Starts the program again with the same program file and options, then ends this instance; the
// new one reads the connection settings at start-up.
void RestartProgram();

// The database switch "版本切换": the back-end (SQLite "ACCESS" or PostgreSQL "MSSQL") and its
// location, the connection values, a connection test on a separate connection, installing the
// server database on this computer, and saving the choice into LinkInfo.ocx followed by a restart.
class TfrmVerConvert : public TfrmSimpleBase {
    Q_OBJECT
public:
    explicit TfrmVerConvert(QWidget *parent = nullptr);

    QRadioButton *rbDBF = nullptr;
    QRadioButton *rbMSSQL = nullptr;
    QRadioButton *rbBJ = nullptr;
    QRadioButton *rbYC = nullptr;
    QTabWidget *pcParams = nullptr;
    QWidget *tsDBF = nullptr;
    QWidget *tsMSSQL = nullptr;
    QLineEdit *edtPath = nullptr;
    QToolButton *btnPath = nullptr;
    QLineEdit *edtIP = nullptr;
    QLineEdit *edtDBName = nullptr;
    QLineEdit *edtUserName = nullptr;
    QLineEdit *edtUserPwd = nullptr;
    QPushButton *Button1 = nullptr; // "确定(&O)"
    QPushButton *Button2 = nullptr; // "取消(&C)"
    QPushButton *Button3 = nullptr; // "测试连接(&T)"
    QPushButton *btnInstallDB = nullptr;

    // What happens after a save; RestartProgram unless a test replaces it.
    std::function<void()> OnRestart = RestartProgram;

protected:
    void FormShow() override;
    // The folder chooser of the path button; empty when cancelled.
    virtual QString ChooseDirectory(const QString &start);
    // The administrator's password and the company name of a new server database; false when the
    // user cancels.
    virtual bool AskNewDatabaseAccount(QString *adminPassword, QString *companyName);

private:
    void ApplyVisibility();
    bool Validate();
    void SaveAndRestart();
    void TestConnectionClick();
    void InstallDatabaseClick();
    void PathButtonClick();
    ConnectionSpec ServerSettings() const;
};
