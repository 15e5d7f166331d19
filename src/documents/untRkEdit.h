#pragma once

#include "untDocEdit.h"

// The receipt (入库单): goods received into a warehouse from a supplier.
const DocumentKind &ReceiptKind();

class TfrmRkEdit : public TfrmDocEdit {
    Q_OBJECT
public:
    explicit TfrmRkEdit(QWidget *parent = nullptr);
};
