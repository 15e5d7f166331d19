#pragma once

#include "untBaseSDIEdit.h"
#include "untDBCtrls.h"

#include <QStringList>

// "员工信息[...]": one employee. A new employee gets the next four-digit code; the mnemonic codes
// follow the name; a save refreshes the list that opened the editor (after a new employee, the list
// shows the employees saved by this editor).
class TfrmEmployeeEdit : public TfrmBaseSDIEdit {
    Q_OBJECT
public:
    explicit TfrmEmployeeEdit(QWidget *parent = nullptr);

    // The ethnic groups offered for Nation, in their order.
    static const QStringList &Nations();

    TDataSet *AQryEmployee = nullptr;
    TDBEdit *edtID = nullptr;
    TDBEdit *edtName = nullptr;
    TDBComboBox *cbbSex = nullptr;
    TDBEdit *edtJobID = nullptr;
    TDBDateEdit *dtpBirthday = nullptr;
    TDBEdit *edtTelephone = nullptr;
    TDBComboBox *cbbNation = nullptr;
    TDBEdit *edtIDCard = nullptr;
    TDBEdit *edtMailCode = nullptr;
    TDBEdit *edtAddress = nullptr;
    TDBMemo *edtNote = nullptr;
    TDBEdit *edtPYJM = nullptr;
    TDBEdit *edtWBJM = nullptr;
    TDBCheckBox *cbStop = nullptr;

    void MasterAfterInsert(TDataSet &ds) override;
    void FocusFirstInput() override;
    void PrintRecord() override {}
    bool SaveRecord() override;
    void btnDelClick() override;
    void AQryEmployeeNameChange(TDataSet &ds);

protected:
    void FormShow() override;
    void FormClose() override;

private:
    QMetaObject::Connection m_noteFocus;
};
