#pragma once

#include "untMovementReportBase.h"

// 调拔汇总表: the transfers grouped by the marked column.
class TfrmTptj2 : public TfrmMovementReportBase {
    Q_OBJECT
public:
    explicit TfrmTptj2(QWidget *parent = nullptr);
};
