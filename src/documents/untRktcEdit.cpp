/*
 * Defines the receipt return as a copy of the receipt kind, sharing its tables, supplier fields
 * and templates. It changes the code and titles, uses the issue item side, applies a floor price
 * check and turns on the stock check.
 */
#include "untRktcEdit.h"

#include "untRkEdit.h"

// The receipt with the stock side of the issue.
const DocumentKind &ReceiptReturnKind() {
    static const DocumentKind kind = [] {
        DocumentKind k = ReceiptKind();
        k.title = QStringLiteral("入库退出单");
        k.code = QStringLiteral("*002");
        k.partnerPickerTag = QStringLiteral("RKTCDGYS");
        k.listDateLabel = QStringLiteral("退出日期从");
        k.items = &ItemSide::issue();
        k.priceCheck = PriceCheck::Floor;
        k.stockCheck = true;
        k.documentTitle = QStringLiteral("入库退出单");
        k.listTitle = QStringLiteral("入库退出单汇总");
        k.chineseInputs = {};
        return k;
    }();
    return kind;
}

TfrmRktcEdit::TfrmRktcEdit(QWidget *parent) : TfrmDocEdit(ReceiptReturnKind(), parent) {
    setObjectName(QStringLiteral("frmRktcEdit"));
}
