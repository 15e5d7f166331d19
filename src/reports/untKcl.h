#pragma once

#include "untStockReportBase.h"

class QComboBox;
class QLineEdit;
class QTreeWidget;

// Stock on hand "物品库存量": the balance of every item in every warehouse, narrowed by warehouse and
// category (with its sub-categories), or by a find text over item code and name.
class TfrmKcl : public TfrmStockReportBase {
    Q_OBJECT
public:
    explicit TfrmKcl(QWidget *parent = nullptr);

    QLineEdit *edtFilter = nullptr;
    QComboBox *cbbName = nullptr;
    QComboBox *cbbID = nullptr;
    QTreeWidget *tvWllbName = nullptr;

    // Re-queries by the warehouse box and the selected category.
    void QueryByWarehouseAndCategory();
    // Re-queries by the find text alone.
    void edtFilterChange();

protected:
    void FormShow() override;
    PrintRequest printRequest() override;
    QString printCaption() const override { return caption() + QStringLiteral("打印预览"); }
};
