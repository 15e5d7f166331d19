/*
 * Builds the shared browse screen: a toolbar, a date-range filter bar and a grid bound to
 * dsMaster, and routes the buttons, the grid's double click, title clicks and keys to the abstract
 * operations the concrete list supplies. Button enabling follows the data set's state through
 * dsMasterStateChange, which FormShow also calls once so the buttons match the first state.
 * FormShow builds the year/month date presets, sets both pickers to today and hooks after-scroll
 * so the status bar shows the current row's modification line. FormClose drops that hook and
 * closes the data set, and listShortcut serves the keys of both the form and the grid.
 */
#include "untBaseList.h"

#include "untDates.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

TfrmBaseList::TfrmBaseList(QWidget *parent) : TfrmBase(parent) {
    ToolBar = AddToolStrip(this, "CoolBar", "ToolBar", &CoolBar);
    btnAppend = AddToolButton(ToolBar, "btnAppend", QStringLiteral("新增"), 1);
    btnEdit = AddToolButton(ToolBar, "btnEdit", QStringLiteral("修改"), 15);
    btnDelete = AddToolButton(ToolBar, "btnDelete", QStringLiteral("删除"), 2);
    btnDelete->setVisible(false);
    ToolBar->addSeparator();
    btnPrior = AddToolButton(ToolBar, "btnPrior", QStringLiteral("上一条"), 4);
    btnNext = AddToolButton(ToolBar, "btnNext", QStringLiteral("下一条"), 5);
    ToolBar->addSeparator();
    btnRefresh = AddToolButton(ToolBar, "btnRefresh", QStringLiteral("刷新"), 7);
    btnExport = AddToolButton(ToolBar, "btnExport", QStringLiteral("导出"), 28);
    btnPrint = AddToolButton(ToolBar, "btnPrint", QStringLiteral("打印"), 8);
    tbSet = AddToolButton(ToolBar, "tbSet", QStringLiteral("设置"), 30);
    ToolBar->addSeparator();
    btnClose = AddToolButton(ToolBar, "btnClose", QStringLiteral("退出"), 10);

    pmSet = new QMenu(this);
    pmSet->setObjectName(QStringLiteral("pmSet"));
    tbSet->setMenu(pmSet);
    // The cast gives null if the toolbar made no tool button for the action; the menu then keeps
    // the default popup mode instead of opening on a plain click.
    if (auto *button = qobject_cast<QToolButton *>(ToolBar->widgetForAction(tbSet)))
        button->setPopupMode(QToolButton::InstantPopup);

    pnlFilter = new QFrame(this);
    pnlFilter->setObjectName(QStringLiteral("pnlFilter"));
    pnlFilter->setFixedHeight(33);
    auto *filterLayout = new QHBoxLayout(pnlFilter);
    filterLayout->setContentsMargins(6, 2, 6, 2);
    filterLayout->addWidget(new QLabel(QStringLiteral("单据日期从"), pnlFilter));
    dtp1 = new QDateEdit(pnlFilter);
    dtp1->setObjectName(QStringLiteral("dtp1"));
    dtp1->setCalendarPopup(true);
    dtp1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    filterLayout->addWidget(dtp1);
    filterLayout->addWidget(new QLabel(QStringLiteral("至"), pnlFilter));
    dtp2 = new QDateEdit(pnlFilter);
    dtp2->setObjectName(QStringLiteral("dtp2"));
    dtp2->setCalendarPopup(true);
    dtp2->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    filterLayout->addWidget(dtp2);
    btnFind = new QPushButton(QStringLiteral("检索(&F)"), pnlFilter);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    filterLayout->addWidget(btnFind);
    btnPMDate = new QToolButton(pnlFilter);
    btnPMDate->setObjectName(QStringLiteral("btnPMDate"));
    btnPMDate->setArrowType(Qt::DownArrow);
    filterLayout->addWidget(btnPMDate);
    filterLayout->addStretch(1);

    // Each preset chosen from this menu goes to ApplyDatePreset; the year and month items are
    // added later by buildDateMenu in FormShow.
    pmDate = CreateDatePresetMenu(this, [this](QAction *item) { ApplyDatePreset(item); });

    dsMaster = new TDataSource(this);
    dsMaster->setObjectName(QStringLiteral("dsMaster"));
    grdList = new TDBGrid(this);
    // Only the source is bound here; the concrete list attaches the data set to dsMaster, so
    // masterDataSet() can be null until then.
    grdList->setDataSource(dsMaster);
    grdList->setFooterVisible(true);
    grdList->setAlwaysShowVerticalScrollBar(true);
    grdList->setToolTip(QString());
    SaveDialog = new TSaveDialog(this);
    SaveDialog->setFilter(QString::fromUtf8(kExportFilter));

    contentLayout()->addWidget(CoolBar);
    contentLayout()->addWidget(pnlFilter);
    contentLayout()->addWidget(grdList, 1);
    // ShowModifyInfo writes into panel 1 of this status bar.
    StatusBar1->setPanelWidths({350});
    resize(800, 500);

    OnClick(this, btnAppend, &TfrmBaseList::btnAppendClick);
    OnClick(this, btnEdit, &TfrmBaseList::btnEditClick);
    OnClick(this, btnPrior, &TfrmBaseList::btnPriorClick);
    OnClick(this, btnNext, &TfrmBaseList::btnNextClick);
    OnClick(this, btnRefresh, &TfrmBaseList::btnRefreshClick);
    OnClick(this, btnExport, &TfrmBaseList::btnExportClick);
    OnClick(this, btnPrint, &TfrmBaseList::btnPrintClick);
    OnClick(this, btnClose, &TfrmBaseList::btnCloseClick);
    connect(btnPMDate, &QToolButton::clicked, this, [this] { RunGuarded([this] { btnPMDateClick(); }); });

    // Every state change of the source re-runs the enabling, so entering edit or insert disables
    // navigation at once.
    dsMaster->onStateChange = [this](TDataSource &) {
        dsMasterStateChange();
    };
    grdList->onDblClick = [this] {
        grdListDblClick();
    };
    grdList->onTitleClick = [this](int column) {
        grdListTitleBtnClick(column);
    };
    GridTakesKeysWhileFocused(grdList, this);
    // Keys pressed in the grid reach the same shortcuts as the form, so Ctrl+N, F5 and the rest
    // work with the focus in the grid.
    grdList->onKeyDown = [this](QKeyEvent *event) {
        return listShortcut(event);
    };
}

// A closed or unassigned data set counts as having no rows.
bool TfrmBaseList::hasRows() const {
    TDataSet *ds = masterDataSet();
    return ds && ds->active() && ds->recordCount() != 0;
}

// Example: open with rows and browsing enables everything; while editing, Edit and Delete stay on
// but Prior, Next, Print and Refresh go off; open but empty leaves only Refresh. btnAppend is
// never touched here.
void TfrmBaseList::dsMasterStateChange() {
    TDataSet *ds = masterDataSet();
    const bool rows = hasRows();
    const bool editing = ds && ds->editing();
    btnEdit->setEnabled(rows);
    btnDelete->setEnabled(rows);
    btnPrior->setEnabled(rows && !editing);
    btnNext->setEnabled(rows && !editing);
    btnPrint->setEnabled(rows && !editing);
    btnRefresh->setEnabled(!editing);
}

void TfrmBaseList::btnAppendClick() {
    // Disabled while the new record starts, so a double click cannot start two.
    btnAppend->setEnabled(false);
    // On a failure the button is enabled again before the exception goes on to the caller.
    try {
        AppendRecord();
    } catch (...) {
        btnAppend->setEnabled(true);
        throw;
    }
    btnAppend->setEnabled(true);
}

void TfrmBaseList::btnEditClick() {
    // The abstract operations are only reached with an open, non-empty data set.
    if (TDataSet *ds = masterDataSet(); ds && ds->active() && !ds->isEmpty())
        EditRecord();
}

void TfrmBaseList::grdListDblClick() {
    if (TDataSet *ds = masterDataSet(); ds && ds->active() && !ds->isEmpty())
        ViewRecord();
}

void TfrmBaseList::btnPriorClick() {
    // false steps back, true forward; the same helper serves both buttons.
    StepCursor(masterDataSet(), false);
}

void TfrmBaseList::btnNextClick() {
    StepCursor(masterDataSet(), true);
}

void TfrmBaseList::btnRefreshClick() {
    RefreshData();
}
void TfrmBaseList::btnPrintClick() {
    PrintList();
}
void TfrmBaseList::btnCloseClick() {
    closeScreen();
}

void TfrmBaseList::btnExportClick() {
    ExportGridAsked(grdList, SaveDialog, this);
}

void TfrmBaseList::btnPMDateClick() {
    // Just below the filter bar, at the left of the search button.
    pmDate->popup(pnlFilter->mapToGlobal(QPoint(btnFind->x(), pnlFilter->height())));
}

void TfrmBaseList::grdListTitleBtnClick(int column) {
    GridTitleSort(grdList, column);
}

void TfrmBaseList::ApplyDatePreset(QAction *item) {
    // The preset is found by the item's trimmed caption, so the caption text decides which range
    // is applied.
    const DateRange range = ResolveDatePreset(item->text().trimmed());
    dtp1->setDate(range.start);
    dtp2->setDate(range.end);
}

void TfrmBaseList::ShowModifyInfo(TDataSet &ds) {
    StatusBar1->setPanelText(1,
                             ModifyInfoText(ds, QStringLiteral("最近修改时间:"), QStringLiteral(" 修改人:")));
}

void TfrmBaseList::buildDateMenu() {
    m_yearItem = AddYearMonthPresets(pmDate, CurrentDateTime().date(),
                                     [this](QAction *item) { ApplyDatePreset(item); });
}

void TfrmBaseList::FormShow() {
    // The year and month presets are computed from the current date each time the screen is shown.
    buildDateMenu();
    const QDate today = Today();
    dtp1->setDate(today);
    dtp2->setDate(today);
    grdList->setTitleButtons(true);
    if (TDataSet *ds = masterDataSet())
        m_hooks.connect(ds, &TDataSet::afterScroll, [this](TDataSet &set) { ShowModifyInfo(set); });
    // Run once by hand so the buttons are right before any state change arrives.
    dsMasterStateChange();
}

void TfrmBaseList::FormClose() {
    // The hook is dropped before the data set is closed, so closing no longer reaches
    // ShowModifyInfo.
    TfrmBase::FormClose();
    m_hooks.disconnectAll();
    if (TDataSet *ds = masterDataSet())
        ds->close();
}

bool TfrmBaseList::FormKeyDown(QKeyEvent *event) {
    // A key the base form already handled never reaches the list shortcuts.
    if (TfrmBase::FormKeyDown(event))
        return true;
    return listShortcut(event);
}

bool TfrmBaseList::listShortcut(QKeyEvent *event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    // Ctrl+Enter and Ctrl+N call the operations without the open/non-empty check of the buttons.
    if (ctrl && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        ViewRecord();
        return true;
    }
    if (ctrl && key == Qt::Key_N) {
        AppendRecord();
        return true;
    }
    if (ctrl && key == Qt::Key_P) {
        // Ctrl+P is consumed even when printing is disabled, so it never falls through to the
        // Escape handling.
        if (btnPrint->isEnabled())
            PrintList();
        return true;
    }
    // F5 refreshes whatever modifiers are held.
    if (key == Qt::Key_F5) {
        RefreshData();
        return true;
    }
    // Any other key goes to the shared Escape handling with the editing flag false; its result
    // tells the caller whether the key was used.
    return EscapeCancelsOrCloses(event, this, false);
}
