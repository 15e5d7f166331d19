/*
 * Defines the assembly by copying the issue kind and reshaping it. It gets its own header and line
 * tables, no partner, no price rule, and a stock check with its own shortage title. A lower grid
 * coded *008 uses the receipt item side and totals into CxAmount/CxMoney, while the upper grid
 * totals into ZzAmount/ZzMoney. The kind is built once and shared by the editor and the
 * assembly/disassembly list.
 */
#include "untZzdEdit.h"

#include "untCkEdit.h"

// The issue without partner and price rules, with a second grid of lines coming in.
const DocumentKind &AssemblyKind() {
    static const DocumentKind kind = [] {
        DocumentKind k = IssueKind();
        k.title = QStringLiteral("组装单");
        k.headerTable = QStringLiteral("ZzcxMaster");
        k.lineTable = QStringLiteral("ZzcxList");
        k.code = QStringLiteral("*007");
        k.headerHasCode = false;
        k.kindValue = QStringLiteral("组装单");
        k.dropPartner();
        k.employeeLabel = QStringLiteral("经办人:");
        k.employeeColumn = QStringLiteral("经办人");
        k.listDateLabel = QStringLiteral("日期从");
        k.priceCheck = PriceCheck::None;
        k.stockCheck = true;
        k.shortageTitle =
            QStringLiteral("以下物品库存不足,无法将上列表格里的出库物品组装成下列表格里的入库物品!");
        k.updatesItems = false;
        k.amountTotal = QStringLiteral("ZzAmount");
        k.moneyTotal = QStringLiteral("ZzMoney");
        k.lower = {QStringLiteral("*008"), &ItemSide::receipt(), QStringLiteral("CxAmount"),
                   QStringLiteral("CxMoney"), QStringLiteral("将上列出库物品组装成下列入库物品")};
        k.documentTemplate = QStringLiteral("Zzcx2");
        k.listTemplate = QStringLiteral("Zzcx");
        k.documentTitle = QStringLiteral("组装单");
        k.listTitle.clear();
        k.twoSidedPrintouts = true;
        return k;
    }();
    return kind;
}

TfrmZzdEdit::TfrmZzdEdit(QWidget *parent) : TfrmDocEdit(AssemblyKind(), parent) {
    setObjectName(QStringLiteral("frmZzdEdit"));
}
