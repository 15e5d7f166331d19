#pragma once

#include "untSimpleBase.h"

class QLineEdit;
class QPushButton;

// The first start on a computer without a database: asks the company name printed on every report
// and the password of the administrator "admin", typed twice. The caller creates the database.
class TfrmFirstStart : public TfrmSimpleBase {
    Q_OBJECT
public:
    explicit TfrmFirstStart(QWidget *parent = nullptr);

    QString companyName() const;
    QString adminPassword() const;

    QLineEdit *edtCorpName = nullptr;
    QLineEdit *edtPassword = nullptr;
    QLineEdit *edtPassword2 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void btnOKClick();
    void refuse(const QString &message, QLineEdit *focus);
};
