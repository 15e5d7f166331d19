/*
 * Defines the issue document kind by copying the receipt kind and overriding what differs: the
 * issue tables and code *003, a customer as the partner with its picker tag and texts, the issue
 * side of item prices and stock, the floor price check with the stock test, and the print
 * templates. TfrmCkEdit is the generic document editor run with this kind.
 */
#include "untCkEdit.h"

#include "untRkEdit.h"

// The receipt with the substitutions of the issue.
const DocumentKind &IssueKind() {
    // The lambda runs once, on the first call, and every caller receives a reference to the same
    // static object.
    static const DocumentKind kind = [] {
        DocumentKind k = ReceiptKind();
        k.title = QStringLiteral("出库单");
        k.headerTable = QStringLiteral("WlckMaster");
        k.lineTable = QStringLiteral("WlckList");
        k.code = QStringLiteral("*003");
        k.partnerField = QStringLiteral("ClientID");
        k.partnerNameField = QStringLiteral("ClientName");
        k.partnerType = QStringLiteral("客户");
        k.partnerLabel = QStringLiteral("客户:");
        k.partnerHint = QStringLiteral("直接输入客户编号、简称、简码");
        k.allPartners = QStringLiteral("<--全部客户-->");
        k.partnerColumn = QStringLiteral("客户");
        k.partnerPickerTag = QStringLiteral("CKDKH");
        k.employeeLabel = QStringLiteral("领用人:");
        k.employeeColumn = QStringLiteral("领用人");
        k.listDateLabel = QStringLiteral("出库日期从");
        k.items = &ItemSide::issue();
        k.priceCheck = PriceCheck::Floor;
        k.stockCheck = true;
        k.documentTemplate = QStringLiteral("ck2");
        k.listTemplate = QStringLiteral("ck");
        k.documentTitle = QStringLiteral("出库单");
        k.listTitle = QStringLiteral("出库单汇总");
        // The issue names no boxes for the operator's input method, whatever the receipt kind
        // lists; FormShow still sets the method on the note box.
        k.chineseInputs = {};
        return k;
    }();
    return kind;
}

TfrmCkEdit::TfrmCkEdit(QWidget *parent) : TfrmDocEdit(IssueKind(), parent) {
    setObjectName(QStringLiteral("frmCkEdit"));
}
