#pragma once

#include "untMovementReportBase.h"

// 出库汇总表: the issues and issue returns grouped by the marked column.
class TfrmCktj2 : public TfrmMovementReportBase {
    Q_OBJECT
public:
    explicit TfrmCktj2(QWidget *parent = nullptr);
};
