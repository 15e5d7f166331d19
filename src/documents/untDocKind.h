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

// Everything that tells one stock document of the family from another. A member of the family
// is one such description plus, where its shape differs (two warehouses, two grids), a few
// overridden hooks of TfrmDocEdit / TfrmDocList.
struct DocumentKind {
    QString title;       // caption, title label and numbering style: "入库单"
    QString headerTable; // "WlrkMaster"
    QString lineTable;   // "WlrkList"
    QString code;        // movement code of its lines: "*001"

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
    // The save records the latest date and price on the items.
    bool updatesItems = true;

    QString documentTemplate; // "rk2"
    QString listTemplate;     // "rk"
    QString documentTitle;    // mmoTitleName of the document printout: "入库单"
    QString listTitle;        // mmoTitleName of the list printout: "入库单汇总"
    // The configured decimals are set on the document printout (else the template's own apply).
    bool documentNumberFormats = true;
    // Inputs that take the operator's input method besides edtNote.
    QStringList chineseInputs; // {"edtLinkman", "edtAdd"}

    // Captions derived from the title.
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
