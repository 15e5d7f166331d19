#pragma once

#include "untStockReportBase.h"

class QComboBox;

// Shortage list "库存短缺表": the balances outside their item's stock limits, with the reason.
class TfrmKcdqb : public TfrmStockReportBase {
    Q_OBJECT
public:
    explicit TfrmKcdqb(QWidget *parent = nullptr);

    QComboBox *cbbName = nullptr;
    QComboBox *cbbID = nullptr;

    void Query();

protected:
    void FormShow() override;
    PrintRequest printRequest() override;
    QString printCaption() const override { return caption() + QStringLiteral("打印预览"); }
};
