#pragma once

#include "untMovementReportBase.h"

// 组装拆卸汇总表: assembly and disassembly grouped by the marked column.
class TfrmZzcxtj2 : public TfrmMovementReportBase {
    Q_OBJECT
public:
    explicit TfrmZzcxtj2(QWidget *parent = nullptr);
};
