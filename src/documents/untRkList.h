#pragma once

#include "untDocList.h"

// "入库单": the receipts of a date range.
class TfrmRkList : public TfrmDocList {
    Q_OBJECT
public:
    explicit TfrmRkList(QWidget *parent = nullptr);

protected:
    TfrmDocEdit *CreateEditor(bool isNew) override;
};
