/*
 * Builds the stock-on-hand report. It has a find box, a warehouse combo with a hidden ID combo at
 * matching indexes, and a category tree, all in a side panel. FormShow fills the tree and the
 * boxes with signals blocked, selects the root, and queries once. After that, changing the
 * warehouse or the category re-queries by both through StockOnHandSql. Typing in the find box
 * re-queries by the text alone through StockFindSql. Whichever ran last decides the grid's
 * contents.
 */
#include "untKcl.h"

#include "untDataSet.h"
#include "untGlobalUI.h"
#include "untRecords.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

TfrmKcl::TfrmKcl(QWidget *parent)
    : TfrmStockReportBase(parent, QStringLiteral("物品库存量"), QStringLiteral("WlKcl"), StockOnHandFields(),
                          QStringLiteral("另存为(&E)")) {
    setObjectName(QStringLiteral("frmKcl"));
    // The dates of the last receipt and issue are the item's, read as date-times.
    AQryMaster->addCalculatedField(QStringLiteral("Sjrk"), FieldType::DateTime,
                                   [](const RowView &row) { return row.value(QStringLiteral("Sjrksj")); });
    AQryMaster->addCalculatedField(QStringLiteral("Sjck"), FieldType::DateTime,
                                   [](const RowView &row) { return row.value(QStringLiteral("Sjcksj")); });
    // Footers show "合计", the row count under the item code and sums of amount and money.
    grdMaster->column(grdMaster->columnIndex(QStringLiteral("WarehouseName")))
        .withFooterText(QStringLiteral("合计"), Qt::AlignCenter);
    grdMaster->column(grdMaster->columnIndex(QStringLiteral("StuffID"))).withFooterCount(Qt::AlignCenter);
    grdMaster->column(grdMaster->columnIndex(QStringLiteral("Amount"))).withFooterSum();
    grdMaster->column(grdMaster->columnIndex(QStringLiteral("Money"))).withFooterSum();
    grdMaster->refreshColumns();
    addButtons();

    sidePanel()->addWidget(new QLabel(QStringLiteral("查找:"), this));
    edtFilter = new QLineEdit(this);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setToolTip(QStringLiteral("键入物品编码、名称查找"));
    edtFilter->setPlaceholderText(edtFilter->toolTip());
    sidePanel()->addWidget(edtFilter);
    sidePanel()->addWidget(new QLabel(QStringLiteral("仓库:"), this));
    cbbName = new QComboBox(this);
    cbbName->setObjectName(QStringLiteral("cbbName"));
    cbbID = new QComboBox(this);
    cbbID->setObjectName(QStringLiteral("cbbID"));
    cbbID->setVisible(false);
    sidePanel()->addWidget(cbbName);
    tvWllbName = new QTreeWidget(this);
    tvWllbName->setObjectName(QStringLiteral("tvWllbName"));
    tvWllbName->setHeaderHidden(true);
    tvWllbName->setMinimumWidth(180);
    sidePanel()->addWidget(tvWllbName, 1);

    // The find box's query ignores the warehouse and category choices. A later change of warehouse
    // or category replaces the find result.
    connect(edtFilter, &QLineEdit::textChanged, this, [this] { edtFilterChange(); });
    connect(cbbName, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { QueryByWarehouseAndCategory(); });
    connect(tvWllbName, &QTreeWidget::currentItemChanged, this, [this] { QueryByWarehouseAndCategory(); });
}

void TfrmKcl::FormShow() {
    RunGuarded([this] {
        // Both blockers keep the fill from triggering a query for each item; one query follows
        // once they go out of scope.
        const QSignalBlocker blockTree(tvWllbName);
        const QSignalBlocker blockBox(cbbName);
        FillCategoryTree(tvWllbName, QStringLiteral("--"), false, QStringLiteral("Wllb"),
                         QStringLiteral("所有类别"));
        FillComboBoxes(QStringLiteral(" select ID, Name from Ck order by ID "), {}, {cbbID, cbbName});
        cbbID->insertItem(0, QStringLiteral("-1"));
        cbbName->insertItem(0, QStringLiteral("<--所有仓库-->"));
        cbbName->setCurrentIndex(0);
        // Selecting the root means the first query covers every category.
        tvWllbName->setCurrentItem(tvWllbName->topLevelItem(0));
    });
    QueryByWarehouseAndCategory();
}

void TfrmKcl::QueryByWarehouseAndCategory() {
    const int index = cbbName->currentIndex();
    const QString warehouse = index > 0 ? cbbID->itemText(index) : QString();
    const QTreeWidgetItem *node = tvWllbName->currentItem();
    // The root or no current item gives an empty category list. Any other category goes through
    // CategoryInList, and the result is the list passed to StockOnHandSql.
    const QStringList categories = node && node->parent() ? CategoryInList(node) : QStringList();
    openReport([&] { return StockOnHandSql(warehouse, categories); });
}

void TfrmKcl::edtFilterChange() {
    const QString text = edtFilter->text();
    // text is captured by reference, so openReport has to build the SQL before this method
    // returns.
    openReport([&] { return StockFindSql(text); });
}

PrintRequest TfrmKcl::printRequest() {
    PrintRequest r;
    r.owner = this;
    r.caption = printCaption();
    r.templateName = QStringLiteral("kcb");
    r.numberFormats = DocumentNumberFormats();
    return r;
}
