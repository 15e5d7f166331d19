#pragma once

#include "untMovementReportBase.h"

// 入库明细表: per item the receipts, the receipt returns and what came in net.
class TfrmRktj : public TfrmMovementReportBase {
    Q_OBJECT
public:
    explicit TfrmRktj(QWidget *parent = nullptr);
};
