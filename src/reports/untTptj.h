#pragma once

#include "untMovementReportBase.h"

// 调拔明细表: per route (out-warehouse, in-warehouse) and item what was transferred.
class TfrmTptj : public TfrmMovementReportBase {
    Q_OBJECT
public:
    explicit TfrmTptj(QWidget *parent = nullptr);
};
