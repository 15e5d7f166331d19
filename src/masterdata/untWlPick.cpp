/*
 * Runs the item picker: AQryMaster lists items that are not stopped, by category or by search,
 * with a calculated Pick column drawn from an in-memory set of upper-cased codes and a Kcl column
 * looked up in AQryKcl, the stock rows of WarehouseID. Open creates the picker once per caption,
 * stores Tag, warehouse and target, shows it and calls Configure, which sets the column visibility
 * by kind, reads the stock and triggers the first item load. Marks change through the select menu,
 * a click on the mark column, a double click or the space bar, and each change only repaints the
 * grid. btnOKClick walks the marked rows and appends a line to the target data set for every item
 * it does not hold yet, clearing those marks as it goes.
 */
#include "untWlPick.h"

#include "untGlobalUI.h"
#include "untDb.h"
#include "untMasterData.h"
#include "untMessages.h"
#include "untRecords.h"
#include "untScreenCommon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSet>
#include <QSplitter>

namespace {
// btnOKClick transfers only when Tag equals this value, which Open sets.
const char *const kTransferTag = "WPCZ";
// The item columns the picker shows and the lines take (the picture stays in the table).
const char *const kItemColumns = " select ID, Name, Specs, Unit, LbID, Ckjj, Sgjj, Cksj, Sdsj, Kczx, Kcxx, "
                                 "Sjrksj, Sjrkdj, Sjcksj, Sjckdj, [Stop] from Stuff ";
// Grid column indexes with Pick as 0: 6–10 are Sjrkdj, Ckjj, Sgjj, Kczx and Sjrksj, 11–15 are
// Sjckdj, Cksj, Sdsj, Kcxx and Sjcksj; reordering the column list below must keep these ranges
// aligned.
constexpr int kReceiptColumnsFrom = 6, kReceiptColumnsTo = 10;
constexpr int kIssueColumnsFrom = 11, kIssueColumnsTo = 15;
} // namespace

TfrmWlPick::TfrmWlPick(QWidget *parent)
    : TfrmPickerBase(parent, QStringLiteral("dsMaster"), QStringLiteral("btnClose")), btnClose(btnCancel) {
    setObjectName(QStringLiteral("frmWlPick"));
    setCaption(QStringLiteral("选择物品"));
    resize(900, 520);
    // The marks live beside the rows, keyed by item code: they never reach the database and
    // marking all of a large list touches no row.
    AQryMaster->addCalculatedField(QStringLiteral("Pick"), FieldType::Boolean, [this](const RowView &row) {
        // Evaluated per row from m_marks, upper-casing the code so a mark matches whatever case
        // the row stores.
        return m_marks.contains(row.value(QStringLiteral("ID")).toString().toUpper());
    });
    AQryKcl = new TDataSet(this);
    AQryKcl->setObjectName(QStringLiteral("AQryKcl"));
    AQryLb = new TDataSet(this);
    // No warehouse lookup is declared here; Kcl matches the row's ID against StuffID in AQryKcl
    // and shows its Amount.
    DeclareItemLookups(AQryMaster, AQryLb, nullptr);
    AQryMaster->addLookupField(QStringLiteral("Kcl"), {QStringLiteral("ID")}, AQryKcl,
                               {QStringLiteral("StuffID")}, QStringLiteral("Amount"));

    // The top row: the select menu before OK and cancel.
    btnSelect = new QToolButton(this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setText(QStringLiteral("选择(&S)"));
    btnSelect->setPopupMode(QToolButton::InstantPopup);
    pmSelect = new QMenu(btnSelect);
    miSelectAll = pmSelect->addAction(QStringLiteral("全选(&A)"));
    miSelectNone = pmSelect->addAction(QStringLiteral("全不选(&N)"));
    miSelectInvert = pmSelect->addAction(QStringLiteral("反选(&U)"));
    btnSelect->setMenu(pmSelect);
    addToTopRow(btnSelect);

    grdList->setColumns({
        TColumn(QStringLiteral("Pick"), QStringLiteral("选中"))
            .withFooterText(QStringLiteral("合计"))
            .withBoolTexts(QStringLiteral("☑"), QStringLiteral("☐"))
            .withWidth(40),
        TColumn(QStringLiteral("ID"), QStringLiteral("物品编码")).withFooterCount().withWidth(90),
        TColumn(QStringLiteral("Name"), QStringLiteral("物品名称")).withWidth(140),
        TColumn(QStringLiteral("Specs"), QStringLiteral("规格")).withWidth(80),
        TColumn(QStringLiteral("Unit"), QStringLiteral("单位")).withWidth(50),
        TColumn(QStringLiteral("Kcl"), QStringLiteral("库存量")).withFormat(FormatSource::Quantity),
        TColumn(QStringLiteral("Sjrkdj"), QStringLiteral("最近入库成交价")).withFormat(FormatSource::Price),
        TColumn(QStringLiteral("Ckjj"), QStringLiteral("参考入库价")).withFormat(FormatSource::Price),
        TColumn(QStringLiteral("Sgjj"), QStringLiteral("最高入库价")).withFormat(FormatSource::Price),
        TColumn(QStringLiteral("Kczx"), QStringLiteral("库存上限")).withFormat(FormatSource::Quantity),
        TColumn(QStringLiteral("Sjrksj"), QStringLiteral("最近入库"))
            .withFormat(QStringLiteral("yyyy-mm-dd")),
        TColumn(QStringLiteral("Sjckdj"), QStringLiteral("最近出库成交价")).withFormat(FormatSource::Price),
        TColumn(QStringLiteral("Cksj"), QStringLiteral("参考出库价")).withFormat(FormatSource::Price),
        TColumn(QStringLiteral("Sdsj"), QStringLiteral("最低出库价")).withFormat(FormatSource::Price),
        TColumn(QStringLiteral("Kcxx"), QStringLiteral("库存下限")).withFormat(FormatSource::Quantity),
        TColumn(QStringLiteral("Sjcksj"), QStringLiteral("最近出库"))
            .withFormat(QStringLiteral("yyyy-mm-dd")),
        TColumn(QStringLiteral("LbName"), QStringLiteral("物品类别")).withWidth(90),
    });

    // The search and the category tree on the right.
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(2, 2, 2, 2);
    auto *findLine = new QHBoxLayout;
    findLine->addWidget(new QLabel(QStringLiteral("查找:"), right));
    edtFilter = new QLineEdit(right);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setToolTip(QStringLiteral("键入材料编码、名称进行检索"));
    edtFilter->setPlaceholderText(edtFilter->toolTip());
    findLine->addWidget(edtFilter);
    rightLayout->addLayout(findLine);
    tvWllbName = new QTreeWidget(right);
    tvWllbName->setObjectName(QStringLiteral("tvWllbName"));
    tvWllbName->setHeaderHidden(true);
    rightLayout->addWidget(tvWllbName, 1);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(grdList);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({680, 220});
    contentLayout()->addWidget(splitter, 1);

    {
        // Filled with signals blocked so building the tree loads no items; the first load waits
        // for Configure.
        const QSignalBlocker quiet(tvWllbName);
        FillCategoryTree(tvWllbName, QStringLiteral("--"), false, QStringLiteral("Wllb"),
                         QStringLiteral("所有类别"));
    }
    filterDelay = new TDelayedSearch(edtFilter, [this] { edtFilterChange(); });
    connect(tvWllbName, &QTreeWidget::currentItemChanged, this,
            [this] { RunGuarded([this] { tvWllbNameChange(); }); });
    connect(miSelectAll, &QAction::triggered, this, [this] { RunGuarded([this] { SetMarks(Marks::All); }); });
    connect(miSelectNone, &QAction::triggered, this,
            [this] { RunGuarded([this] { SetMarks(Marks::None); }); });
    connect(miSelectInvert, &QAction::triggered, this,
            [this] { RunGuarded([this] { SetMarks(Marks::Invert); }); });
    // A click on the mark, a double click or the space bar turns the mark of the row over.
    connect(grdList->view(), &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // A single click toggles only on the mark column and only while Configure has made it
        // visible; other columns keep their ordinary click.
        if (index.column() == 0 && grdList->column(0).visible)
            RunGuarded([this] { ToggleMark(); });
    });
    grdList->onDblClick = [this] {
        RunGuarded([this] { ToggleMark(); });
    };
    GridTakesKeysWhileFocused(grdList, this);
    // Returns true only for the space bar, marking that key handled; every other key returns
    // false.
    grdList->onKeyDown = [this](QKeyEvent *event) {
        if (event->key() != Qt::Key_Space)
            return false;
        RunGuarded([this] { ToggleMark(); });
        return true;
    };
}

void TfrmWlPick::FormShow() {
    TfrmBase::FormShow();
    // Configure opens the same set when it is not yet active, so whichever runs first opens it
    // once.
    AQryLb->open();
}

void TfrmWlPick::Configure(bool showMarks, const QString &kind) {
    grdList->setColumnVisible(0, showMarks);
    btnSelect->setVisible(showMarks);
    Kind = kind;
    // Kind is compared exactly with "RK"; any other value, empty included, shows the issue columns
    // instead of the receipt ones.
    const bool receipt = Kind == QLatin1String("RK");
    for (int c = kReceiptColumnsFrom; c <= kReceiptColumnsTo; ++c)
        grdList->setColumnVisible(c, receipt);
    for (int c = kIssueColumnsFrom; c <= kIssueColumnsTo; ++c)
        grdList->setColumnVisible(c, !receipt);
    if (!AQryLb->active())
        AQryLb->open();
    // The stock is reread for the current WarehouseID on every call.
    AQryKcl->close();
    AQryKcl->setSql(QStringLiteral(" select StuffID, Amount from WlKcl where WarehouseID = ? "),
                    {WarehouseID});
    AQryKcl->open();
    // setCurrentItem emits no change when the root is already current, so the load is run
    // directly; otherwise selecting the root loads through the signal.
    if (tvWllbName->currentItem() == tvWllbName->topLevelItem(0))
        tvWllbNameChange();
    else
        tvWllbName->setCurrentItem(tvWllbName->topLevelItem(0));
}

void TfrmWlPick::openItems(const QString &sql, const QVariantList &values) {
    WaitCursorGuard wait;
    ControlsDisabled quiet(AQryMaster);
    AQryMaster->close();
    AQryMaster->setSql(sql, values);
    AQryMaster->open();
}

void TfrmWlPick::tvWllbNameChange() {
    QTreeWidgetItem *node = tvWllbName->currentItem();
    // Stopped items are always excluded here; a sub-category adds " and  LbID in (…)" with its
    // parameter values after the stop condition.
    QString sql = QString::fromLatin1(kItemColumns) + QStringLiteral(" where [Stop] = 0 ");
    QVariantList values;
    if (node && node->parent()) {
        const SqlFragment in = CategoryInCondition(node);
        sql += QStringLiteral(" and  LbID in ") + in.sql;
        values = in.values;
    }
    openItems(sql + QStringLiteral(" order by ID "), values);
}

void TfrmWlPick::edtFilterChange() {
    const SqlFragment statement =
        QuickSearchStatement(AQryMaster->database().dialect(), QString::fromLatin1(kItemColumns), {},
                             edtFilter->text(), true, QStringLiteral("ID"));
    openItems(statement.sql, statement.values);
}

bool TfrmWlPick::isMarked() const {
    return m_marks.contains(AQryMaster->value(QStringLiteral("ID")).toString().toUpper());
}

// Codes are stored upper-cased so "ab01" and "AB01" share one mark; removing a code that is not
// marked changes nothing.
void TfrmWlPick::setMarked(const QString &id, bool marked) {
    if (marked)
        m_marks.insert(id.toUpper());
    else
        m_marks.remove(id.toUpper());
}

void TfrmWlPick::ToggleMark() {
    // Does nothing on a closed or empty list or while the marks column is hidden, which also
    // covers double clicks and the space bar.
    if (!AQryMaster->active() || AQryMaster->isEmpty() || !grdList->column(0).visible)
        return;
    setMarked(AQryMaster->value(QStringLiteral("ID")).toString(), !isMarked());
    // Changing m_marks changes no field, so the viewport is repainted to show the new Pick values.
    grdList->view()->viewport()->update();
}

void TfrmWlPick::SetMarks(Marks marks) {
    if (!AQryMaster->active() || AQryMaster->isEmpty())
        return;
    WaitCursorGuard wait;
    const int idField = AQryMaster->fieldIndex(QStringLiteral("ID"));
    // Reads each row through rowValue without moving the cursor; marks of items outside the
    // current list stay as they are. Invert example: A marked and B unmarked become A unmarked and
    // B marked.
    for (int row = 0; row < AQryMaster->recordCount(); ++row) {
        const QString id = AQryMaster->rowValue(row, idField).toString();
        const bool wanted = marks == Marks::All    ? true
                            : marks == Marks::None ? false
                                                   : !m_marks.contains(id.toUpper());
        setMarked(id, wanted);
    }
    grdList->view()->viewport()->update();
}

TDataSet *TfrmWlPick::targetDataSet() const {
    // QPointer reads null once the given target is destroyed, and the lookup then falls back to
    // the owner screen's dsList data source; with neither, nothing is returned.
    if (TargetDataSet)
        return TargetDataSet;
    TfrmBase *owner = ownerScreen();
    auto *lines = owner ? owner->findChild<TDataSource *>(QStringLiteral("dsList")) : nullptr;
    return lines ? lines->dataSet() : nullptr;
}

void TfrmWlPick::btnOKClick() {
    // Only the transfer tag with an open item list proceeds; no open target also ends it without a
    // message.
    if (Tag != QLatin1String(kTransferTag) || !AQryMaster->active())
        return;
    TDataSet *target = targetDataSet();
    if (!target || !target->active())
        return;
    const bool receipt = Kind == QLatin1String("RK");
    // A nonzero KDMLDJ rule prices lines from the reference prices (Ckjj or Cksj), zero from the
    // latest deal prices (Sjrkdj or Sjckdj), choosing the receipt or issue column by Kind.
    const QString priceField = GSSSInfo().KDMLDJ != 0
                                   ? (receipt ? QStringLiteral("Ckjj") : QStringLiteral("Cksj"))
                                   : (receipt ? QStringLiteral("Sjrkdj") : QStringLiteral("Sjckdj"));
    // The items the document holds already (codes compare without regard to case, as stored).
    QSet<QString> present;
    target->checkBrowseMode();
    const int stuffField = target->fieldIndex(QStringLiteral("StuffID"));
    // Existing lines are collected by upper-cased StuffID so each item is added at most once per
    // document.
    for (int r = 0; r < target->recordCount(); ++r)
        present.insert(target->rowValue(r, stuffField).toString().toUpper());

    int added = 0;
    ControlsDisabled quietItems(AQryMaster);
    // The loop moves AQryMaster's cursor; ControlsDisabled keeps the grid still and the bookmark
    // puts the cursor back afterwards.
    const TDataSet::Bookmark here = AQryMaster->bookmark();
    for (AQryMaster->first(); !AQryMaster->eof(); AQryMaster->next()) {
        if (!isMarked())
            continue;
        const QString id = AQryMaster->value(QStringLiteral("ID")).toString();
        if (present.contains(id.toUpper()))
            continue; // stays marked, adds nothing
        target->append();
        target->setValue(QStringLiteral("StuffID"), id);
        target->setValue(QStringLiteral("StuffName"), AQryMaster->value(QStringLiteral("Name")));
        target->setValue(QStringLiteral("Unit"), AQryMaster->value(QStringLiteral("Unit")));
        target->setValue(QStringLiteral("Specs"), AQryMaster->value(QStringLiteral("Specs")));
        target->setValue(QStringLiteral("UnitPrice"), AQryMaster->value(priceField));
        target->post();
        // Adding the code to present keeps a second row with the same code in another case from
        // adding a duplicate line. Example: marks on A, B and C with b already in the document
        // give lines for A and C, B stays marked, added is 2.
        present.insert(id.toUpper());
        setMarked(id, false);
        ++added;
    }
    AQryMaster->gotoBookmark(here);
    grdList->view()->viewport()->update();
    // Nothing added means no question; otherwise the default is No, and any answer but Yes closes
    // the picker.
    if (added == 0)
        return;
    if (MessageBox(QStringLiteral("添加完毕,是否继续添加?"), QStringLiteral("提示"), MsgIcon::Question,
                   mbYes | mbNo, mbNo) != mbYes)
        closeScreen();
}

TfrmWlPick *TfrmWlPick::Open(TfrmBase *editor, const QString &caption, const QString &warehouseId,
                             const QString &kind, TDataSet *target) {
    bool created = false;
    // An existing picker is returned as it is, keeping its earlier warehouse, kind and target.
    auto *picker = FindOrCreate<TfrmWlPick>(editor, caption, &created);
    if (!created)
        return picker;
    picker->Tag = QString::fromLatin1(kTransferTag);
    picker->WarehouseID = warehouseId;
    picker->TargetDataSet = target;
    // Shown before Configure, which then loads the stock and the items.
    picker->showScreen();
    picker->Configure(true, kind);
    return picker;
}
