/*
 * Describes the receipt to the shared document editor and list: its header and line tables, code,
 * supplier fields and labels, item side, price rule and print templates. The object is built on
 * first call and kept for the life of the program. The receipt return copies it as its starting
 * point.
 */
#include "untRkEdit.h"

const DocumentKind &ReceiptKind() {
    // The lambda runs only once, and later calls return the same object.
    static const DocumentKind kind = [] {
        DocumentKind k;
        k.title = QStringLiteral("入库单");
        k.headerTable = QStringLiteral("WlrkMaster");
        k.lineTable = QStringLiteral("WlrkList");
        k.code = QStringLiteral("*001");
        k.partnerField = QStringLiteral("SupplierID");
        k.partnerNameField = QStringLiteral("SupplierName");
        k.partnerType = QStringLiteral("供应商");
        k.partnerLabel = QStringLiteral("供应商:");
        k.partnerHint = QStringLiteral("直接输入供应商编号、简称、简码");
        k.allPartners = QStringLiteral("<--全部供应商-->");
        k.partnerColumn = QStringLiteral("供应商");
        k.partnerPickerTag = QStringLiteral("RKDGYS");
        k.employeeLabel = QStringLiteral("经办人:");
        k.employeeColumn = QStringLiteral("经办人");
        k.listDateLabel = QStringLiteral("入库日期从");
        k.items = &ItemSide::receipt();
        k.priceCheck = PriceCheck::Ceiling;
        k.documentTemplate = QStringLiteral("rk2");
        k.listTemplate = QStringLiteral("rk");
        k.documentTitle = QStringLiteral("入库单");
        k.listTitle = QStringLiteral("入库单汇总");
        k.chineseInputs = {QStringLiteral("edtLinkman"), QStringLiteral("edtAdd")};
        return k;
    }();
    return kind;
}

TfrmRkEdit::TfrmRkEdit(QWidget *parent) : TfrmDocEdit(ReceiptKind(), parent) {
    setObjectName(QStringLiteral("frmRkEdit"));
}
