#pragma once

#include "untBaseGridEdit.h"

// "仓库信息": the warehouses, edited in the grid. A new row gets the next three-digit code; the
// mnemonic codes follow the name; the list prints through the template "ckk".
class TfrmCK : public TfrmBaseGridEdit {
    Q_OBJECT
public:
    explicit TfrmCK(QWidget *parent = nullptr);

    TDataSet *AQryCK = nullptr;

    void DataSetAfterInsert(TDataSet &ds) override;
    void btnPrintClick() override;
    void AQryCKNameChange(TDataSet &ds);

protected:
    void FormShow() override;
};
