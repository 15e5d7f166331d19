/*
 * Builds the in-out-balance detail on the in-out report base. The constructor adds grid footers.
 * prepare hands data preparation to PrepareInOutDetail for the chosen period, and printRequest
 * describes printing with the "crc" template.
 */
#include "untJxcList.h"

TfrmJxcList::TfrmJxcList(QWidget *parent)
    : TfrmInOutReportBase(parent, QStringLiteral("出入存明细"), QStringLiteral("WlJxcList"),
                          InOutDetailFields(), QStringLiteral("另存为(&E)")) {
    setObjectName(QStringLiteral("frmJxcList"));
    // Every quantity or money column gets a footer sum.
    for (int c = 0; c < grdMaster->columnCount(); ++c) {
        TColumn &col = grdMaster->column(c);
        if (col.formatSource == FormatSource::Quantity || col.formatSource == FormatSource::Money)
            col.withFooterSum();
    }
    // "合计" is shown under the warehouse name and the row count under the category name.
    grdMaster->column(grdMaster->columnIndex(QStringLiteral("WarehouseName")))
        .withFooterText(QStringLiteral("合计"), Qt::AlignCenter);
    grdMaster->column(grdMaster->columnIndex(QStringLiteral("LbName"))).withFooterCount(Qt::AlignCenter);
    // refreshColumns applies the footer changes to the grid.
    grdMaster->refreshColumns();
}

SqlFragment TfrmJxcList::prepare(Database &db, const InOutPeriod &period) {
    return PrepareInOutDetail(db, period);
}

PrintRequest TfrmJxcList::printRequest() {
    PrintRequest r;
    r.owner = this;
    r.caption = printCaption();
    r.templateName = QStringLiteral("crc");
    // The template's "mmoInfo" memo receives the text built by infoText.
    r.memoTexts = {{QStringLiteral("mmoInfo"), infoText()}};
    r.numberFormats = InOutDetailNumberFormats();
    return r;
}
