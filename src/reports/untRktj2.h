#pragma once

#include "untMovementReportBase.h"

// 入库汇总表: the receipts and receipt returns grouped by the marked column.
class TfrmRktj2 : public TfrmMovementReportBase {
    Q_OBJECT
public:
    explicit TfrmRktj2(QWidget *parent = nullptr);
};
