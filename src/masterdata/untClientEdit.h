#pragma once

#include "untBaseSDIEdit.h"
#include "untDBCtrls.h"

#include <QTabWidget>

// "往来单位[...]": one supplier or customer. A new partner gets the next four-digit code (shared
// by both kinds); the mnemonic codes follow the short name. The details are on two pages that
// stay editable while the record is browsed (typing there starts editing) and are read-only only
// when the partner is viewed.
class TfrmClientEdit : public TfrmBaseSDIEdit {
    Q_OBJECT
public:
    explicit TfrmClientEdit(QWidget *parent = nullptr);

    // The kind a new partner starts with (set by the list from its filter; empty for none).
    QString PresetKind;

    TDataSet *AQryMaster = nullptr;
    TDBComboBox *edtKind = nullptr;
    TDBEdit *edtID = nullptr;
    TDBEdit *edtName = nullptr;
    TDBCheckBox *cbStop = nullptr;
    TDBEdit *edtPYJM = nullptr;
    TDBEdit *edtWBJM = nullptr;
    QTabWidget *pc1 = nullptr;
    QWidget *tsBase = nullptr;  // "基本信息"
    QWidget *tsOther = nullptr; // "其它信息"
    TDBEdit *edtFullName = nullptr;
    TDBEdit *edtTel = nullptr;
    TDBEdit *edtFax = nullptr;
    TDBEdit *edtLinkman = nullptr;
    TDBEdit *edtMp = nullptr;
    TDBEdit *edtEMail = nullptr;
    TDBEdit *edtURL = nullptr;
    TDBEdit *edtFRDB = nullptr;
    TDBEdit *edtPostalcode = nullptr;
    TDBEdit *edtAdd = nullptr;
    TDBEdit *edtBankName = nullptr;
    TDBEdit *edtAccounts = nullptr;
    TDBEdit *edtQYDM = nullptr;
    TDBEdit *edtTaxNo = nullptr;
    TDBMemo *edtNote = nullptr;

    void MasterAfterInsert(TDataSet &ds) override;
    void FocusFirstInput() override;
    void PrintRecord() override {}
    bool SaveRecord() override;
    void btnDelClick() override;
    // Every input of both pages and the two mnemonic inputs read-only or editable.
    void SetPagesReadOnly(bool readOnly);
    // Enter in the address: on to the bank on the second page.
    void edtAddKeyPress();

protected:
    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *event) override;

private:
    QMetaObject::Connection m_noteFocus;
};
