#pragma once

#include <QString>
#include <QStringList>

// The item fields one side of the stock uses: the price a typed or picked item proposes, the
// figures of the item hint, and the latest date and price a save records on the item.
struct ItemSide {
    QString referencePrice;   // proposed when KDMLDJ is not 0 ("Ckjj", "Cksj")
    QString latestPrice;      // proposed when KDMLDJ is 0, and the latest price written ("Sjrkdj")
    QString latestDate;       // the latest date written on new documents ("Sjrksj")
    QString referenceCaption; // " 参考入库价:"
    QString limitPrice;       // "Sgjj" (maximum receipt price) or "Sdsj" (minimum issue price)
    QString limitPriceCaption;
    QString stockLimit; // "Kczx" or "Kcxx"
    QString stockLimitCaption;
    QString pickerKind; // the item picker's Kind: "RK" or "CK"

    static const ItemSide &receipt();
    static const ItemSide &issue();
};

// The price test a document makes before its save.
enum class PriceCheck {
    None,
    Ceiling, // with SGXJKD off: no unit price above the item's maximum receipt price
    Floor,   // with SDXJKD off: no unit price below the item's minimum issue price
};

// A second grid of item lines below the first (assembly and disassembly: the goods coming in).
struct LowerLines {
    QString code;                    // movement code of its lines: "*008"; empty: no second grid
    const ItemSide *items = nullptr; // proposed prices, hint and picker kind of its items
    QString amountTotal;             // header fields of its totals: "CxAmount", "CxMoney"
    QString moneyTotal;
    QString band; // the text between the grids
};

// Everything that tells one stock document of the family from another. A member of the family
// is one such description plus, where its shape differs (two warehouses, two grids), a few
// overridden hooks of TfrmDocEdit / TfrmDocList.
struct DocumentKind {
    QString title;       // caption, title label and numbering style: "入库单"
    QString headerTable; // "WlrkMaster"
    QString lineTable;   // "WlrkList"
    QString code;        // movement code of its lines (of the upper grid when there are two): "*001"
    // The header table holds the movement code, and the lists select on it (transfer and
    // assembly headers have none: the transfer's codes are fixed, the assembly's lines carry them).
    bool headerHasCode = true;
    // The Kind column of header and lines, for documents sharing tables by kind ("组装单").
    QString kindValue;

    // The header's warehouse: the one of the stock test, the item hint and the last-used preset.
    QString warehouseField = QStringLiteral("WarehouseID");
    QString warehouseNameField = QStringLiteral("WarehouseName");
    QString warehouseLabel = QStringLiteral("仓库:");
    QString warehouseColumn = QStringLiteral("仓库");
    QString warehouseMissing = QStringLiteral("仓库不能为空!");
    QString pickWarehouseFirst = QStringLiteral("请先选择仓库!");
    // A second warehouse (the transfer's in-warehouse); empty field: none.
    QString secondWarehouseField;
    QString secondWarehouseNameField;
    QString secondWarehouseLabel;
    QString secondWarehouseColumn;
    QString secondWarehouseMissing;

    // The business partner of the header; empty partnerField for a document without one.
    QString partnerField;     // "SupplierID"
    QString partnerNameField; // "SupplierName"
    QString partnerType;      // "供应商"
    QString partnerLabel;     // "供应商:"
    QString partnerHint;      // "直接输入供应商编号、简称、简码"
    QString allPartners;      // "<--全部供应商-->"
    QString partnerColumn;    // list column title "供应商"
    QString partnerPickerTag; // "RKDGYS"

    QString employeeLabel;  // "经办人:"
    QString employeeColumn; // "经办人"
    QString listDateLabel;  // "入库日期从"

    const ItemSide *items = &ItemSide::receipt();
    PriceCheck priceCheck = PriceCheck::None;
    // With HKCCK off the save refuses lines that take more than the warehouse holds.
    bool stockCheck = false;
    // The first line of the shortage message; with shortageNamesWarehouse it follows the name
    // of the warehouse tested.
    QString shortageTitle = QStringLiteral("以下物品库存不足!");
    bool shortageNamesWarehouse = false;
    // The save records the latest date and price on the items.
    bool updatesItems = true;
    // Header fields of the totals of the (upper) lines.
    QString amountTotal = QStringLiteral("Amount");
    QString moneyTotal = QStringLiteral("Money");
    LowerLines lower;
    // The add-row button's caption.
    QString addRowCaption = QStringLiteral("选择物品");

    QString documentTemplate; // "rk2"
    QString listTemplate;     // "rk"
    QString documentTitle;    // mmoTitleName of the document printout: "入库单"
    QString listTitle;        // mmoTitleName of the list printout: "入库单汇总"
    // The configured decimals are set on the document printout (else the template's own apply).
    bool documentNumberFormats = true;
    // The printouts have two sides of lines (Zzcx2, Zzcx): their own memo formats.
    bool twoSidedPrintouts = false;
    // Inputs that take the operator's input method besides edtNote.
    QStringList chineseInputs; // {"edtLinkman", "edtAdd"}

    // Captions derived from the title.
    // A member without a business partner (transfer, assembly): no partner box, column or picker.
    void dropPartner() {
        partnerField.clear();
        partnerNameField.clear();
        partnerType.clear();
        partnerLabel.clear();
        partnerPickerTag.clear();
    }
    QString newCaption() const { return title + QStringLiteral("[新增]"); }
    QString caption(const QString &number) const {
        return title + QLatin1Char('[') + number + QLatin1Char(']');
    }
    QString itemPickerCaption() const { return QStringLiteral("选择物品-") + title; }
    QString partnerPickerCaption() const {
        return (partnerType == QStringLiteral("供应商") ? QStringLiteral("选择供应商-")
                                                        : QStringLiteral("选择客户-")) +
               title;
    }
    QString previewCaption(const QString &number) const {
        return title + QStringLiteral("打印预览[") + number + QLatin1Char(']');
    }
    QString listPreviewCaption() const { return title + QStringLiteral("汇总打印预览"); }
};
