/*
 * Builds the item list screen: a grid of Stuff rows beside a right-hand pane holding a delayed
 * quick search, a category tree and a box that hides stopped items. AQryMaster is reloaded three
 * ways: tvWllbNameChange filters by the selected category subtree, edtFilterChange runs the quick
 * search over all categories, and RefreshData reloads every item. Each of them closes the data
 * set, replaces its SQL and reopens it. FormShow opens the category and warehouse sets before
 * FillTree, so the first load already has its lookups. OpenEditor builds the caption and seeds a
 * new item's category from the tree before handing off to the shared editor opener.
 */
#include "untWlList.h"

#include "untGlobalUI.h"
#include "untDb.h"
#include "untMasterData.h"
#include "untWlEdit.h"
#include "untWllb.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Caption of the tree's top node; that node has no parent, so selecting it applies no category
// filter.
const char *const kRootCaption = "所有类别";
}

// The columns of the item grid and of its printout.
static QList<TColumn> itemColumns() {
    // The code column's footer carries the total label and the name column's footer counts the
    // rows; price and quantity columns take their formats from the shared number settings.
    return {
        TColumn(QStringLiteral("ID"), QStringLiteral("物品编码"))
            .withFooterText(QStringLiteral("合计"))
            .withWidth(90),
        TColumn(QStringLiteral("Name"), QStringLiteral("名称")).withFooterCount().withWidth(140),
        TColumn(QStringLiteral("Specs"), QStringLiteral("规格")).withWidth(90),
        TColumn(QStringLiteral("Unit"), QStringLiteral("单位")).withWidth(50),
        TColumn(QStringLiteral("Ckjj"), QStringLiteral("参考入库价")).withFormat(FormatSource::Price),
        TColumn(QStringLiteral("Sgjj"), QStringLiteral("最高入库价")).withFormat(FormatSource::Price),
        TColumn(QStringLiteral("Cksj"), QStringLiteral("参考出库价")).withFormat(FormatSource::Price),
        TColumn(QStringLiteral("Sdsj"), QStringLiteral("最低出库价")).withFormat(FormatSource::Price),
        TColumn(QStringLiteral("Kczx"), QStringLiteral("库存上限")).withFormat(FormatSource::Quantity),
        TColumn(QStringLiteral("Kcxx"), QStringLiteral("库存下限")).withFormat(FormatSource::Quantity),
        TColumn(QStringLiteral("LbName"), QStringLiteral("物品类别")).withWidth(90),
        TColumn(QStringLiteral("CkName"), QStringLiteral("默认仓库")).withWidth(90),
        TColumn(QStringLiteral("Sjrksj"), QStringLiteral("最近入库"))
            .withFormat(QStringLiteral("yyyy-mm-dd")),
        TColumn(QStringLiteral("Sjrkdj"), QStringLiteral("最近入库成交价")).withFormat(FormatSource::Price),
        TColumn(QStringLiteral("Sjcksj"), QStringLiteral("最近出库"))
            .withFormat(QStringLiteral("yyyy-mm-dd")),
        TColumn(QStringLiteral("Sjckdj"), QStringLiteral("最近出库成交价")).withFormat(FormatSource::Price),
        TColumn(QStringLiteral("Stop"), QStringLiteral("状态"))
            .withBoolTexts(QStringLiteral("停用"), QStringLiteral("正常")),
    };
}

TfrmWlList::TfrmWlList(QWidget *parent) : TfrmBaseList(parent) {
    setObjectName(QStringLiteral("frmWlList"));
    setCaption(QStringLiteral("物品信息"));
    AQryMaster = new TDataSet(this);
    AQryMaster->setObjectName(QStringLiteral("AQryMaster"));
    AQryLb = new TDataSet(this);
    AQryCk = new TDataSet(this);
    DeclareItemLookups(AQryMaster, AQryLb, AQryCk);
    dsMaster->setDataSet(AQryMaster);
    // The panel stays in the layout while hidden, because the splitter is inserted directly after
    // it further down.
    pnlFilter->setVisible(false);

    // The category menu moves from the settings button to the print button.
    SetToolButton(tbSet, QStringLiteral("物品类别"), 30);
    // tbSet loses its menu so a click runs tbSetClick, and pmSet becomes the print button's
    // dropdown with two entries.
    tbSet->setMenu(nullptr);
    miPrintWp = pmSet->addAction(QStringLiteral("物品信息"));
    miPrintWp->setObjectName(QStringLiteral("miPrintWp"));
    miPrintLb = pmSet->addAction(QStringLiteral("物品类别"));
    miPrintLb->setObjectName(QStringLiteral("miPrintLb"));
    btnPrint->setMenu(pmSet);
    // Instant popup makes the print button open its menu on press, which is why btnPrintClick does
    // nothing; tbSet keeps a delayed popup so a plain click acts.
    if (auto *button = qobject_cast<QToolButton *>(ToolBar->widgetForAction(btnPrint)))
        button->setPopupMode(QToolButton::InstantPopup);
    if (auto *button = qobject_cast<QToolButton *>(ToolBar->widgetForAction(tbSet)))
        button->setPopupMode(QToolButton::DelayedPopup);
    connect(miPrintWp, &QAction::triggered, this, [this] { RunGuarded([this] { PrintList(); }); });
    connect(miPrintLb, &QAction::triggered, this,
            [this] { RunGuarded([this] { PrintCategoryList(this); }); });
    OnClick(this, tbSet, &TfrmWlList::tbSetClick);

    grdList->setStopField(QStringLiteral("Stop"));
    grdList->setColumns(itemColumns());

    // The grid on the left, the search and the category tree on the right.
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(2, 2, 2, 2);
    auto *findLine = new QHBoxLayout;
    findLine->addWidget(new QLabel(QStringLiteral("查找:"), right));
    edtFilter = new QLineEdit(right);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setToolTip(QStringLiteral("键入物品编码、名称、简码进行查找"));
    edtFilter->setPlaceholderText(edtFilter->toolTip());
    findLine->addWidget(edtFilter);
    rightLayout->addLayout(findLine);
    tvWllbName = new QTreeWidget(right);
    tvWllbName->setObjectName(QStringLiteral("tvWllbName"));
    tvWllbName->setHeaderHidden(true);
    rightLayout->addWidget(tvWllbName, 1);
    cbStop = new QCheckBox(QStringLiteral("不显示停用物品"), right);
    cbStop->setObjectName(QStringLiteral("cbStop"));
    cbStop->setChecked(true);
    rightLayout->addWidget(cbStop);
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // The grid is moved out of the content layout into the splitter; stretch factor 1 gives the
    // grid all extra width, starting from 700 against 220 pixels.
    contentLayout()->removeWidget(grdList);
    Splitter1->addWidget(grdList);
    Splitter1->addWidget(right);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setSizes({700, 220});
    contentLayout()->insertWidget(contentLayout()->indexOf(pnlFilter) + 1, Splitter1, 1);

    filterDelay = new TDelayedSearch(edtFilter, [this] { edtFilterChange(); });
    // Ticking the box runs the quick search at once rather than the category load, so toggling it
    // replaces a category selection with the search result for the current text.
    connect(cbStop, &QCheckBox::clicked, this, [this] { RunGuarded([this] { filterDelay->runNow(); }); });
    connect(tvWllbName, &QTreeWidget::currentItemChanged, this,
            [this] { RunGuarded([this] { tvWllbNameChange(); }); });
    ExecuteCategories = [](TfrmWLLB &categories) {
        categories.exec();
    };
}

void TfrmWlList::FormShow() {
    // The lookup sets open before FillTree because FillTree loads the items immediately.
    TfrmBaseList::FormShow();
    AQryLb->open();
    AQryCk->open();
    FillTree();
}

void TfrmWlList::FillTree() {
    // With signals blocked, refilling the tree and selecting the root fire no reloads; the single
    // load is then requested explicitly.
    const QSignalBlocker quiet(tvWllbName);
    FillCategoryTree(tvWllbName, QStringLiteral("--"), false, QStringLiteral("Wllb"),
                     QString::fromUtf8(kRootCaption));
    tvWllbName->setCurrentItem(tvWllbName->topLevelItem(0));
    tvWllbNameChange();
}

void TfrmWlList::tvWllbNameChange() {
    QTreeWidgetItem *node = tvWllbName->currentItem();
    WaitCursorGuard wait;
    ControlsDisabled quiet(AQryMaster);
    QStringList conditions;
    QVariantList values;
    // Only a node with a parent filters; the root means every category. The IN values are appended
    // together with their SQL so the placeholders line up.
    if (node && node->parent()) {
        const SqlFragment in = CategoryInCondition(node);
        conditions << QStringLiteral(" LbID in ") + in.sql;
        values << in.values;
    }
    if (cbStop->isChecked())
        conditions << QStringLiteral(" [Stop] = 0 ");
    // Conditions are joined with "and", and with neither a category nor the box there is no where
    // clause; for a sub-category with the box ticked the query reads " select * from Stuff  where
    // LbID in (…) and  [Stop] = 0  order by ID ".
    QString sql = QStringLiteral(" select * from Stuff ");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    AQryMaster->close();
    AQryMaster->setSql(sql + QStringLiteral(" order by ID "), values);
    AQryMaster->open();
}

void TfrmWlList::edtFilterChange() {
    WaitCursorGuard wait;
    ControlsDisabled quiet(AQryMaster);
    // The search ignores the tree and works in the data set's SQL dialect, with no extra
    // condition, the stop flag taken from the box, and ordering by ID.
    const SqlFragment statement =
        QuickSearchStatement(AQryMaster->database().dialect(), QStringLiteral(" select * from Stuff "), {},
                             edtFilter->text(), cbStop->isChecked(), QStringLiteral("ID"));
    AQryMaster->close();
    AQryMaster->setSql(statement.sql, statement.values);
    AQryMaster->open();
}

// Reloads every category whatever the tree or search show, honouring only the stopped-items box.
void TfrmWlList::RefreshData() {
    AQryMaster->close();
    AQryMaster->setSql(QStringLiteral(" select * from Stuff "));
    if (cbStop->isChecked())
        AQryMaster->addSql(QStringLiteral(" where [Stop] = 0 "));
    AQryMaster->addSql(QStringLiteral(" order by ID "));
    AQryMaster->open();
}

void TfrmWlList::tbSetClick() {
    {
        // The inner scope destroys the category screen before the requery, so the tree and LbName
        // are rebuilt from the edited categories; FillTree then resets the selection to the root.
        TfrmWLLB categories(this);
        ExecuteCategories(categories);
    }
    AQryLb->requery();
    FillTree();
}

TfrmWlEdit *TfrmWlList::OpenEditor(int mode) {
    const bool isNew = mode == TfrmEditorBase::omNew;
    const QString id = isNew ? QString() : AQryMaster->value(QStringLiteral("ID")).toString();
    const QString caption =
        isNew ? QStringLiteral("物品[新增]") : QStringLiteral("物品[") + id + QLatin1Char(']');
    // A new item starts in the selected category; the root is no category and leaves it empty.
    QTreeWidgetItem *node = tvWllbName->currentItem();
    // Read before the editor opens; the root or no selection gives a null value, leaving LbID
    // empty.
    const QVariant category = node && node->parent() ? QVariant(CategoryCode(node)) : QVariant();
    // Both callbacks capture id and category by reference, so they depend on being run before
    // ::OpenEditor returns; the second only writes LbID for a new item.
    return ::OpenEditor<TfrmWlEdit>(
        this, caption, mode,
        [&](TfrmWlEdit &editor) {
            editor.AQryMaster->setSql(QStringLiteral(" select * from Stuff where ID = ? "), {id});
            editor.AQryMaster->open();
        },
        [&](TfrmWlEdit &editor) {
            if (isNew)
                editor.AQryMaster->setValue(QStringLiteral("LbID"), category);
        });
}

void TfrmWlList::AppendRecord() {
    OpenEditor(TfrmEditorBase::omNew);
}

void TfrmWlList::EditRecord() {
    // Edit and view read the current row's ID, so an empty grid opens nothing.
    if (hasRows())
        OpenEditor(TfrmEditorBase::omEdit);
}

void TfrmWlList::ViewRecord() {
    if (hasRows())
        OpenEditor(TfrmEditorBase::omView);
}

// Prints whatever AQryMaster currently holds, so the printout follows the active category or
// search.
void TfrmWlList::PrintList() {
    PrintDataSetList(this, QStringLiteral("物品信息打印预览"), QStringLiteral("wp"), *AQryMaster);
}
