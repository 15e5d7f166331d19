#pragma once

#include "untMovementReportBase.h"

// 出库明细表: per item the issues, the issue returns and what went out net.
class TfrmCktj : public TfrmMovementReportBase {
    Q_OBJECT
public:
    explicit TfrmCktj(QWidget *parent = nullptr);
};
