#pragma once

#include "untBaseSDIEdit.h"
#include "untDBCtrls.h"

// "物品[...]": one item. Choosing a category for a new item proposes the next code of that
// category (its code followed by three digits); the mnemonic codes follow the name; prices and
// stock limits are rounded to the shown decimals when saved.
class TfrmWlEdit : public TfrmBaseSDIEdit {
    Q_OBJECT
public:
    explicit TfrmWlEdit(QWidget *parent = nullptr);

    TDataSet *AQryMaster = nullptr;
    TDataSet *AQryLb = nullptr;
    TDataSet *AQryCk = nullptr;
    TDBLookupComboBox *edtWllbName = nullptr;
    TDBEdit *edtID = nullptr;
    TDBEdit *edtName = nullptr;
    TDBEdit *edtSpecs = nullptr;
    TDBEdit *edtUnit = nullptr;
    TDBLookupComboBox *edtCkName = nullptr;
    TDBEdit *edtCkjj = nullptr;
    TDBEdit *edtSgjj = nullptr;
    TDBEdit *edtCksj = nullptr;
    TDBEdit *edtSdsj = nullptr;
    TDBEdit *edtKczx = nullptr;
    TDBEdit *edtKcxx = nullptr;
    TDBEdit *edtNote = nullptr;
    TDBCheckBox *cbStop = nullptr;

    void MasterAfterInsert(TDataSet &ds) override;
    void FocusFirstInput() override;
    void PrintRecord() override {}
    bool SaveRecord() override;
    void btnDelClick() override;
    // Proposes the code of a new item from the chosen category.
    void edtWllbNameExit();
    void AQryMasterCkjjChange(TDataSet &ds);

    // The next item code of a category: its code followed by the largest three-digit suffix plus
    // one ("001" when there is none; "1000" once "999" exists, which a save then refuses).
    static QString NextItemCode(const QString &category);

protected:
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_lastCategory;  // the category of the item saved last, for the next new one
    bool m_rounding = false; // the save rounds the prices: the reference price copies nothing
};
