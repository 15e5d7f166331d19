/*
 * Builds the stock shortage report, filtered by warehouse. A visible combo box lists warehouse
 * names, and a hidden combo box keeps the matching warehouse IDs at the same indexes. FormShow
 * fills both boxes and queries once. After that, every change of the visible box runs Query, which
 * passes the chosen warehouse ID to ShortageSql.
 */
#include "untKcdqb.h"

#include "untGlobalUI.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

TfrmKcdqb::TfrmKcdqb(QWidget *parent)
    : TfrmStockReportBase(parent, QStringLiteral("库存短缺表"), QStringLiteral("WlKcl"), ShortageFields(),
                          QStringLiteral("另存为(&E)")) {
    setObjectName(QStringLiteral("frmKcdqb"));
    // Footers show "合计", the row count under the item code and the total shortage amount.
    grdMaster->column(grdMaster->columnIndex(QStringLiteral("WarehouseName")))
        .withFooterText(QStringLiteral("合计"), Qt::AlignCenter);
    grdMaster->column(grdMaster->columnIndex(QStringLiteral("StuffID"))).withFooterCount(Qt::AlignCenter);
    grdMaster->column(grdMaster->columnIndex(QStringLiteral("Amount"))).withFooterSum();
    grdMaster->refreshColumns();

    filterBar()->addWidget(new QLabel(QStringLiteral("仓库:"), this));
    cbbName = new QComboBox(this);
    cbbName->setObjectName(QStringLiteral("cbbName"));
    cbbName->setMinimumWidth(140);
    // cbbID is never shown; an index chosen in cbbName reads the ID at the same index here.
    cbbID = new QComboBox(this);
    cbbID->setObjectName(QStringLiteral("cbbID"));
    cbbID->setVisible(false);
    filterBar()->addWidget(cbbName);
    addButtons();
    connect(cbbName, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { Query(); });
}

void TfrmKcdqb::FormShow() {
    RunGuarded([this] {
        // Signals are blocked while the boxes are filled, so Query does not run for each inserted
        // item. It runs once afterwards.
        const QSignalBlocker block(cbbName);
        FillComboBoxes(QStringLiteral(" select ID, Name from Ck order by ID "), {}, {cbbID, cbbName});
        // "-1" and the all-warehouses entry are both inserted at index 0, which keeps the two
        // boxes aligned.
        cbbID->insertItem(0, QStringLiteral("-1"));
        cbbName->insertItem(0, QStringLiteral("<--所有仓库-->"));
        cbbName->setCurrentIndex(0);
    });
    Query();
}

void TfrmKcdqb::Query() {
    const int index = cbbName->currentIndex();
    // Index 0, the all-warehouses entry, and -1, an empty box, both give an empty warehouse code.
    const QString warehouse = index > 0 ? cbbID->itemText(index) : QString();
    openReport([&] { return ShortageSql(warehouse); });
}

PrintRequest TfrmKcdqb::printRequest() {
    PrintRequest r;
    r.owner = this;
    r.caption = printCaption();
    r.templateName = QStringLiteral("kcdqb");
    r.numberFormats = ShortageNumberFormats();
    return r;
}
