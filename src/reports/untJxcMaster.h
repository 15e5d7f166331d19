#pragma once

#include "untStockReportBase.h"

// In-out-balance summary "出入存汇总": per warehouse and item the opening balance, the period's
// increases and decreases and the closing balance, each with its average unit price.
class TfrmJxcMaster : public TfrmInOutReportBase {
    Q_OBJECT
public:
    explicit TfrmJxcMaster(QWidget *parent = nullptr);

protected:
    SqlFragment prepare(Database &db, const InOutPeriod &period) override;
    PrintRequest printRequest() override;
    QString printCaption() const override { return QStringLiteral("出入存汇总打印预览"); }
};
