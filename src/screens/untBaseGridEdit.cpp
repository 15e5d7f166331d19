/*
 * Runs a list screen whose rows are edited in place in a grid. The two left buttons double as
 * their opposite: while a row is inserted or edited, 新增 reads 保存 and 修改 reads 取消. The click
 * handlers choose post, cancel, append or edit by comparing the current caption. FormShow hooks
 * the list data set's after-events, which switch those captions, along with a post-error handler
 * and a scroll hook for the status bar. FormClose closes the data sets and removes these hooks
 * again.
 */
#include "untBaseGridEdit.h"

#include "untMessages.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {
const char *const kAppendCaption = "新增";
const char *const kSaveCaption = "保存";
const char *const kEditCaption = "修改";
const char *const kCancelCaption = "取消";
} // namespace

// The handlers compare captions later, so the buttons take them from the same constants the
// after-events use.
TfrmBaseGridEdit::TfrmBaseGridEdit(QWidget *parent) : TfrmBase(parent) {
    ToolBar = AddToolStrip(this, "CoolBar", "ToolBar", &CoolBar);
    btnAppend = AddToolButton(ToolBar, "btnAppend", QString::fromUtf8(kAppendCaption), 1);
    btnEdit = AddToolButton(ToolBar, "btnEdit", QString::fromUtf8(kEditCaption), 15);
    btnDelete = AddToolButton(ToolBar, "btnDelete", QStringLiteral("删除"), 2);
    ToolBar->addSeparator();
    btnPrior = AddToolButton(ToolBar, "btnPrior", QStringLiteral("上一条"), 4);
    btnNext = AddToolButton(ToolBar, "btnNext", QStringLiteral("下一条"), 5);
    ToolBar->addSeparator();
    btnRefresh = AddToolButton(ToolBar, "btnRefresh", QStringLiteral("刷新"), 7);
    btnExport = AddToolButton(ToolBar, "btnExport", QStringLiteral("导出"), 28);
    btnPrint = AddToolButton(ToolBar, "btnPrint", QStringLiteral("打印"), 8);
    ToolBar->addSeparator();
    btnClose = AddToolButton(ToolBar, "btnClose", QStringLiteral("退出"), 10);

    dsList = new TDataSource(this);
    dsList->setObjectName(QStringLiteral("dsList"));
    pnlList = new QFrame(this);
    pnlList->setObjectName(QStringLiteral("pnlList"));
    auto *listLayout = new QVBoxLayout(pnlList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    grdList = new TDBGrid(pnlList);
    grdList->setDataSource(dsList);
    grdList->setEditable(true);
    grdList->setCancelOnExit(true);
    grdList->setFooterVisible(true);
    listLayout->addWidget(grdList);
    pnlFilter = new QFrame(this);
    pnlFilter->setObjectName(QStringLiteral("pnlFilter"));
    pnlFilter->setFixedHeight(75);
    SaveDialog = new TSaveDialog(this);
    SaveDialog->setFilter(QString::fromUtf8(kExportFilter));

    contentLayout()->addWidget(CoolBar);
    // The list takes all extra height (stretch 1) between the tool bar and the filter panel fixed
    // at 75 pixels.
    contentLayout()->addWidget(pnlList, 1);
    contentLayout()->addWidget(pnlFilter);
    StatusBar1->setPanelWidths({200});
    resize(760, 480);

    OnClick(this, btnAppend, &TfrmBaseGridEdit::btnAppendClick);
    OnClick(this, btnEdit, &TfrmBaseGridEdit::btnEditClick);
    OnClick(this, btnDelete, &TfrmBaseGridEdit::btnDeleteClick);
    OnClick(this, btnPrior, &TfrmBaseGridEdit::btnPriorClick);
    OnClick(this, btnNext, &TfrmBaseGridEdit::btnNextClick);
    OnClick(this, btnRefresh, &TfrmBaseGridEdit::btnRefreshClick);
    OnClick(this, btnExport, &TfrmBaseGridEdit::btnExportClick);
    OnClick(this, btnPrint, &TfrmBaseGridEdit::btnPrintClick);
    OnClick(this, btnClose, &TfrmBaseGridEdit::btnCloseClick);

    // dsListStateChange runs on every state change of the list data source.
    dsList->onStateChange = [this](TDataSource &) {
        dsListStateChange();
    };
    grdList->onTitleClick = [this](int column) {
        grdListTitleBtnClick(column);
    };
    GridTakesKeysWhileFocused(grdList, this);
    // The grid's own key handler routes keys to escapeKey, so Escape in a focused grid acts as it
    // does on the form.
    grdList->onKeyDown = [this](QKeyEvent *event) {
        return escapeKey(event);
    };
    grdList->onEnterKey = [this] {
        grdListKeyPress();
    };
}

// Navigation, refresh, delete and print are locked while a row is edited. Delete and print also
// need a row, and print simply mirrors delete.
void TfrmBaseGridEdit::dsListStateChange() {
    TDataSet *ds = listDataSet();
    const bool editing = ds && ds->editing();
    const bool empty = !ds || !ds->active() || ds->isEmpty();
    btnPrior->setEnabled(!editing);
    btnNext->setEnabled(!editing);
    btnRefresh->setEnabled(!editing);
    btnDelete->setEnabled(!editing && !empty);
    btnPrint->setEnabled(btnDelete->isEnabled());
}

void TfrmBaseGridEdit::DataSetAfterInsert(TDataSet &ds) {
    SetToolButton(btnAppend, QString::fromUtf8(kSaveCaption), 0);
    SetToolButton(btnEdit, QString::fromUtf8(kCancelCaption), 12);
    SetCreatedBy(ds);
}

// A cancel restores the same 新增/修改 captions as a post, so the two share one body.
void TfrmBaseGridEdit::DataSetAfterCancel(TDataSet &ds) {
    DataSetAfterPost(ds);
}

void TfrmBaseGridEdit::DataSetAfterPost(TDataSet &) {
    SetToolButton(btnAppend, QString::fromUtf8(kAppendCaption), 1);
    SetToolButton(btnEdit, QString::fromUtf8(kEditCaption), 15);
}

void TfrmBaseGridEdit::DataSetAfterEdit(TDataSet &ds) {
    SetToolButton(btnAppend, QString::fromUtf8(kSaveCaption), 0);
    SetToolButton(btnEdit, QString::fromUtf8(kCancelCaption), 12);
    SetModifiedBy(ds);
}

void TfrmBaseGridEdit::ShowModifyInfo(TDataSet &ds) {
    StatusBar1->setPanelText(1,
                             ModifyInfoText(ds, QStringLiteral("最后修改时间:"), QStringLiteral(" 修改者:")));
}

// Every post failure gets the same hint about duplicate or empty codes, whatever the error was.
// The selection goes to the first column, and DataAction::Abort is the answer.
DataAction TfrmBaseGridEdit::dsListPostError(TDataSet &, const std::exception &) {
    MessageBox(QStringLiteral("保存数据失败,请检查编码不可重复且不可为空值"), QStringLiteral("保存"),
               MsgIcon::Information, mbOK, mbOK);
    grdList->selectFirstColumn();
    return DataAction::Abort;
}

void TfrmBaseGridEdit::btnAppendClick() {
    TDataSet *ds = listDataSet();
    if (!ds)
        return;
    // Any caption but 新增 means a row is open, so the click posts it.
    if (btnAppend->text() != QString::fromUtf8(kAppendCaption)) {
        // A row that was only inserted and never changed is neither posted nor cancelled. It stays
        // open, with focus back in the grid.
        if (ds->state() == DataSetState::Insert && !ds->modified()) {
            // Defaults alone (a generated code, the creator) are no record worth a row.
            MessageBox(QStringLiteral("新增的行还没有输入任何数据,没有保存。"), QStringLiteral("保存"),
                       MsgIcon::Information, mbOK, mbOK);
            grdList->setFocusToGrid();
            grdList->selectFirstColumn();
            return;
        }
        ds->post();
        return;
    }
    ds->append();
    grdList->setFocusToGrid();
    grdList->selectFirstColumn();
}

void TfrmBaseGridEdit::btnEditClick() {
    TDataSet *ds = listDataSet();
    if (!ds)
        return;
    // Any caption but 修改 means the button reads 取消, so the click cancels the open row.
    if (btnEdit->text() != QString::fromUtf8(kEditCaption)) {
        ds->cancel();
        return;
    }
    ds->edit();
    grdList->setFocusToGrid();
    grdList->selectFirstColumn();
}

void TfrmBaseGridEdit::btnDeleteClick() {
    TDataSet *ds = listDataSet();
    // There is nothing to delete on a missing, closed or empty list. The confirmation defaults to
    // No.
    if (!ds || !ds->active() || ds->isEmpty())
        return;
    if (MessageBox(QStringLiteral("确定要删除该条记录吗?"), QStringLiteral("删除"), MsgIcon::Question,
                   mbYes | mbNo, mbNo) == mbYes)
        ds->deleteRecord();
}

void TfrmBaseGridEdit::btnPriorClick() {
    StepCursor(listDataSet(), false);
}

void TfrmBaseGridEdit::btnNextClick() {
    StepCursor(listDataSet(), true);
}

void TfrmBaseGridEdit::btnRefreshClick() {
    TDataSet *ds = listDataSet();
    if (!ds)
        return;
    // beginUpdate and endUpdate are paired on both paths. The catch ends the update before
    // rethrowing, so the grid's update ends even when the reopen fails.
    grdList->beginUpdate();
    try {
        // Filter lines a screen appended are dropped: the table shows unfiltered again.
        ds->close();
        ds->keepFirstSqlLine();
        ds->open();
    } catch (...) {
        grdList->endUpdate();
        throw;
    }
    grdList->endUpdate();
}

void TfrmBaseGridEdit::btnExportClick() {
    ExportGridAsked(grdList, SaveDialog, this);
}

void TfrmBaseGridEdit::btnCloseClick() {
    closeScreen();
}

void TfrmBaseGridEdit::grdListTitleBtnClick(int column) {
    GridTitleSort(grdList, column);
}

// Enter moves to the next visible column and leaves the row only from the last one. With visible
// columns 0 to 3, Enter on 1 selects 2, while Enter on 3 advances the row and returns to the first
// column.
void TfrmBaseGridEdit::grdListKeyPress() {
    TDataSet *ds = listDataSet();
    const int column = grdList->selectedColumn();
    if (column != grdList->lastVisibleColumn()) {
        grdList->setSelectedColumn(grdList->nextVisibleColumn(column));
        return;
    }
    // On a missing or closed list the column step above still works, but rows never change.
    if (!ds || !ds->active())
        return;
    if (ds->state() == DataSetState::Insert)
        ds->append(); // posts the row when it was changed, drops it when not
    else
        ds->next(); // posts a pending change
    grdList->selectFirstColumn();
}

bool TfrmBaseGridEdit::escapeKey(QKeyEvent *event) {
    TDataSet *ds = listDataSet();
    // While a row is edited btnEditClick's button reads 取消, so that handler serves as the cancel
    // action handed to EscapeCancelsOrCloses.
    return EscapeCancelsOrCloses(event, this, ds && ds->editing(), [this] { btnEditClick(); });
}

bool TfrmBaseGridEdit::FormKeyDown(QKeyEvent *event) {
    if (TfrmBase::FormKeyDown(event))
        return true;
    return escapeKey(event);
}

void TfrmBaseGridEdit::FormShow() {
    if (TDataSet *ds = listDataSet()) {
        // The post-error handler is installed here and cleared in FormClose, because it captures
        // this screen.
        ds->onPostError = [this](TDataSet &set, const std::exception &e) {
            return dsListPostError(set, e);
        };
        m_hooks.connect(ds, &TDataSet::afterInsert, [this](TDataSet &set) { DataSetAfterInsert(set); });
        m_hooks.connect(ds, &TDataSet::afterEdit, [this](TDataSet &set) { DataSetAfterEdit(set); });
        m_hooks.connect(ds, &TDataSet::afterPost, [this](TDataSet &set) { DataSetAfterPost(set); });
        m_hooks.connect(ds, &TDataSet::afterCancel, [this](TDataSet &set) { DataSetAfterCancel(set); });
        // Each scroll rewrites status-bar panel 1 with ModifyInfoText for the row now current.
        m_hooks.connect(ds, &TDataSet::afterScroll, [this](TDataSet &set) { ShowModifyInfo(set); });
    }
    grdList->setTitleButtons(true);
    // Run once directly, so the buttons fit the data set's state at the moment the screen is
    // shown.
    dsListStateChange();
}

bool TfrmBaseGridEdit::FormCloseQuery() {
    TDataSet *ds = listDataSet();
    // The question is asked only for a row that is both open and modified; an unmodified insert or
    // edit closes without one.
    if (!ds || !ds->editing() || !ds->modified())
        return true; // an untouched row has nothing to lose
    const int answer = MessageBox(QStringLiteral("数据已变动,是否需要保存数据?"), QStringLiteral("退出"),
                                  MsgIcon::Question, mbYes | mbNo | mbCancel, mbYes);
    if (answer == mbCancel)
        return false;
    if (answer == mbYes) {
        // A refused post (already reported by the post error event) keeps the screen open.
        try {
            btnAppendClick();
        } catch (...) {
            return false;
        }
        // True only when the post left the data set browsing; a row still open keeps the screen.
        return !ds->editing();
    }
    return true; // No: the row goes when the data set is closed
}

void TfrmBaseGridEdit::FormClose() {
    // The data sets are closed while the post-error handler and hooks are still attached; only
    // then are those removed, before the base class finishes the close.
    CloseScreenDataSets(this, {listDataSet()});
    if (TDataSet *ds = listDataSet())
        ds->onPostError = nullptr;
    m_hooks.disconnectAll();
    TfrmBase::FormClose();
}
