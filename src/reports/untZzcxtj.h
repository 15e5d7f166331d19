#pragma once

#include "untMovementReportBase.h"

// 组装拆卸明细表: per item what assembly and disassembly took in and gave out.
class TfrmZzcxtj : public TfrmMovementReportBase {
    Q_OBJECT
public:
    explicit TfrmZzcxtj(QWidget *parent = nullptr);
};
