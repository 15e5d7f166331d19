#pragma once

#include "untSimpleBase.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

// The login dialog: accepts an operator by name and password and fills OperatorInfo(). Result
// Accepted when an operator was accepted, Rejected otherwise ("取消" or Esc). It remembers the last
// login name in config.ini ([RunParameter] ChkName) and offers it again when "记住用户名" was ticked.
class TfrmSystemLogin : public TfrmSimpleBase {
    Q_OBJECT
public:
    explicit TfrmSystemLogin(QWidget *parent = nullptr);

protected:
    void FormShow() override;

private slots:
    void btnOKClick();

private:
    // The checks in their order; false after showing the message and moving the focus.
    bool CheckOperator();
    void refuse(const QString &message, QWidget *focus);

    QLineEdit *edtOperatorID;
    QLineEdit *edtPassword;
    QCheckBox *cbSaveName;
    QPushButton *btnOK;
    QPushButton *btnCancel;
};
