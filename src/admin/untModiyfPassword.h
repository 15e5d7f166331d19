#pragma once

#include "untSimpleBase.h"

class QLineEdit;
class QPushButton;

// "密码修改": the logged-in operator changes their own password after giving the current one.
// The new password is stored as a salted hash; the old one stays valid when the write fails.
class TfrmModifyPassword : public TfrmSimpleBase {
    Q_OBJECT
public:
    explicit TfrmModifyPassword(QWidget *parent = nullptr);

    QLineEdit *edtOldPassword = nullptr;
    QLineEdit *edtNewPassword = nullptr;
    QLineEdit *edtAffirmPassword = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void btnOKClick();

private:
    void tell(const QString &text);
};
