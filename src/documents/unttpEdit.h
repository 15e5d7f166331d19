#pragma once

#include "untDocEdit.h"

// The transfer (调拨单): goods moved from one warehouse (调出) to another (调入), each line
// leaving the one under *005 and entering the other under *006.
const DocumentKind &TransferKind();

class TfrmTpEdit : public TfrmDocEdit {
    Q_OBJECT
public:
    explicit TfrmTpEdit(QWidget *parent = nullptr);

    // A line without a quantity is kept, with quantity 0.
    bool KeepLine(TDataSet &line) const override;
    QVector<StockMove> MovesOfLine(const std::function<QVariant(const QString &)> &field) const override;
    // Stock limits and the balances of both warehouses.
    QString ItemHint(const QVariantMap &item, const ItemSide &side) const override;
};
