/*
 * Derives the issue return kind from the issue kind. It keeps the tables and the customer side,
 * and sets its own code *004 and texts. It uses the receipt side of item prices and stock with a
 * ceiling price check instead of the floor, and has no stock test because the goods come back into
 * stock.
 */
#include "untCkthEdit.h"

#include "untCkEdit.h"

// The issue with the stock side of the receipt.
const DocumentKind &IssueReturnKind() {
    static const DocumentKind kind = [] {
        DocumentKind k = IssueKind();
        k.title = QStringLiteral("出库退回单");
        k.code = QStringLiteral("*004");
        k.partnerPickerTag = QStringLiteral("CKTHDKH");
        k.listDateLabel = QStringLiteral("退回日期从");
        k.items = &ItemSide::receipt();
        k.priceCheck = PriceCheck::Ceiling;
        k.stockCheck = false;
        k.documentTitle = QStringLiteral("出库退回单");
        k.listTitle = QStringLiteral("出库退回单汇总");
        k.documentNumberFormats = false; // the template's own formats apply
        return k;
    }();
    return kind;
}

TfrmCkthEdit::TfrmCkthEdit(QWidget *parent) : TfrmDocEdit(IssueReturnKind(), parent) {
    setObjectName(QStringLiteral("frmCkthEdit"));
}
