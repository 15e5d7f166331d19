/*
 * Builds the in-out-balance summary on the in-out report base. Footer sums go on the quantity and
 * money columns, prepare hands off to PrepareInOutSummary, and printing uses the "crc2" template.
 */
#include "untJxcMaster.h"

TfrmJxcMaster::TfrmJxcMaster(QWidget *parent)
    : TfrmInOutReportBase(parent, QStringLiteral("出入存汇总"), QStringLiteral("WlJxcMaster"),
                          InOutSummaryFields(), QStringLiteral("另存为(&S)")) {
    setObjectName(QStringLiteral("frmJxcMaster"));
    // Only sums are added here; there is no caption or count footer.
    for (int c = 0; c < grdMaster->columnCount(); ++c) {
        TColumn &col = grdMaster->column(c);
        if (col.formatSource == FormatSource::Quantity || col.formatSource == FormatSource::Money)
            col.withFooterSum();
    }
    grdMaster->refreshColumns();
}

SqlFragment TfrmJxcMaster::prepare(Database &db, const InOutPeriod &period) {
    return PrepareInOutSummary(db, period);
}

PrintRequest TfrmJxcMaster::printRequest() {
    PrintRequest r;
    r.owner = this;
    r.caption = printCaption();
    r.templateName = QStringLiteral("crc2");
    r.memoTexts = {{QStringLiteral("mmoInfo"), infoText()}};
    r.numberFormats = InOutSummaryNumberFormats();
    return r;
}
