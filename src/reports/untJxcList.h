#pragma once

#include "untStockReportBase.h"

// In-out-balance detail "出入存明细": per warehouse and item the opening balance, the period's
// quantity and money of each movement code, and the closing balance.
class TfrmJxcList : public TfrmInOutReportBase {
    Q_OBJECT
public:
    explicit TfrmJxcList(QWidget *parent = nullptr);

protected:
    SqlFragment prepare(Database &db, const InOutPeriod &period) override;
    PrintRequest printRequest() override;
    QString printCaption() const override { return QStringLiteral("出入存明细打印预览"); }
};
