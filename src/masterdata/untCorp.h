#pragma once

#include "untBase.h"
#include "untDBCtrls.h"
#include "untDataSet.h"

#include <QPushButton>

// "公司信息": the one row of Corp (address, legal representative, telephone, fax, e-mail, web
// address). The company name comes from the running program and cannot be typed here.
class TfrmCorp : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmCorp(QWidget *parent = nullptr);

    TDataSet *AQryCorp = nullptr;
    TDataSource *dsCorp = nullptr;
    TDBEdit *edtCorpName = nullptr;
    TDBEdit *edtAdd = nullptr;
    TDBEdit *edtOwner = nullptr;
    TDBEdit *edtTelephone = nullptr;
    TDBEdit *edtFax = nullptr;
    TDBEdit *edtEMail = nullptr;
    TDBEdit *edtURL = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void btnOKClick();
    void btnCancelClick();

protected:
    void FormShow() override;
    bool FormKeyDown(QKeyEvent *event) override;
    void FormClose() override;

private:
    TEventLinks m_links;
};
