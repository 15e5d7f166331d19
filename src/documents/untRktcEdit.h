#pragma once

#include "untDocEdit.h"

// The receipt return (入库退出单): received goods sent back to their supplier. Stored with the
// receipts, it takes stock out as an issue does.
const DocumentKind &ReceiptReturnKind();

class TfrmRktcEdit : public TfrmDocEdit {
    Q_OBJECT
public:
    explicit TfrmRktcEdit(QWidget *parent = nullptr);
};
