/*
 * Implements the single-record editor base: the constructor builds the top tool bar, a bottom bar
 * with ToolBarEdit pushed to the right, and stacks them around pnlContent. Saving and deleting
 * both follow the same path: the master data set is changed (post or deleteRecord), then
 * ApplyUpdates sends its cached changes, all inside one runInTransaction on the master's database.
 * A captured exception is handed to reportSaveFailure or reportDeleteFailure, and the method
 * returns false. Closing the form closes the master data set before the base class closes.
 */
#include "untBaseSDIEdit.h"

#include "untDBCtrls.h"
#include "untDBGrid.h"
#include "untDb.h"
#include "untMessages.h"

#include <QHBoxLayout>
#include <QToolButton>

TfrmBaseSDIEdit::TfrmBaseSDIEdit(QWidget *parent) : TfrmEditorBase(parent) {
    btnAppend = AddToolButton(ToolBar, "btnAppend", QStringLiteral("新增"), 1);
    btnPrior = AddToolButton(ToolBar, "btnPrior", QStringLiteral("上一条"), 4);
    btnNext = AddToolButton(ToolBar, "btnNext", QStringLiteral("下一条"), 5);
    btnPrint = AddToolButton(ToolBar, "btnPrint", QStringLiteral("打印"), 8);
    ToolBar->addSeparator();
    btnClose = AddToolButton(ToolBar, "btnClose", QStringLiteral("退出"), 10);

    CoolBar1 = new QWidget(this);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    auto *bottom = new QHBoxLayout(CoolBar1);
    bottom->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the free width on the left, so ToolBarEdit sits at the right edge of the
    // bottom bar.
    bottom->addStretch(1);
    ToolBarEdit->setParent(CoolBar1);
    bottom->addWidget(ToolBarEdit);

    contentLayout()->addWidget(CoolBar);
    // The stretch factor 1 gives pnlContent all extra height, so CoolBar stays on top and CoolBar1
    // at the bottom.
    contentLayout()->addWidget(pnlContent, 1);
    contentLayout()->addWidget(CoolBar1);
    // A single, non-resizable border.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connectEditorButtons();
}

void TfrmBaseSDIEdit::switchInputs(bool editable) {
    // Only direct children of pnlContent are visited, so inputs nested inside a further container
    // are not switched.
    for (QObject *child : pnlContent->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget)
            continue;
        if (auto *speed = qobject_cast<QToolButton *>(widget)) {
            speed->setEnabled(editable); // whatever its tab stop
            continue;
        }
        // Widgets that take no Tab focus, such as labels, are left alone; tool buttons were
        // handled above because their focus policy may lack Tab.
        if (!(widget->focusPolicy() & Qt::TabFocus))
            continue;
        if (auto *control = dynamic_cast<TDBControl *>(widget))
            control->setControlReadOnly(!editable);
        else if (auto *grid = qobject_cast<TDBGrid *>(widget); grid && grid->property("tag").toInt() != 0)
            grid->setEditable(editable);
    }
}

bool TfrmBaseSDIEdit::SaveRecord() {
    TDataSet *ds = masterDataSet();
    // Without an active master there is nothing to post, and the save reports failure without
    // opening a transaction.
    if (!ds || !ds->active())
        return false;
    const std::exception_ptr error = runInTransaction(ds->database(), [&] {
        ds->post();
        // ApplyUpdates is virtual, so a subclass's extra writes run in this same transaction and
        // roll back with the post.
        ApplyUpdates();
    });
    if (error) {
        reportSaveFailure(error);
        return false;
    }
    // Reached only after the transaction succeeded; on failure the button is left as it was.
    updateSaveButton();
    return true;
}

void TfrmBaseSDIEdit::ApplyUpdates() {
    TDataSet *ds = masterDataSet();
    if (ds && ds->cachedUpdates())
        ds->applyUpdates();
}

void TfrmBaseSDIEdit::CancelChanges() {
    TDataSet *ds = masterDataSet();
    if (!ds || !ds->active())
        return;
    // cancel drops the row being edited; cancelUpdates then drops changes already posted to the
    // cache but not yet applied.
    ds->cancel();
    if (ds->cachedUpdates())
        ds->cancelUpdates();
    updateSaveButton();
}

void TfrmBaseSDIEdit::DeleteRecord() {
    if (TDataSet *ds = masterDataSet())
        ds->deleteRecord();
}

void TfrmBaseSDIEdit::btnPostClick() {
    SaveRecord();
}

void TfrmBaseSDIEdit::btnEditClick() {
    // With the caption "编辑" the button is never enabled.
    if (btnEdit->text() == QStringLiteral("取消"))
        CancelChanges();
}

void TfrmBaseSDIEdit::btnDelClick() {
    deleteWithQuestion();
}

bool TfrmBaseSDIEdit::deleteWithQuestion() {
    TDataSet *ds = masterDataSet();
    // An empty or closed data set has no row to delete, so no question is asked.
    if (!ds || !ds->active() || ds->isEmpty())
        return false;
    // mbNo is the default button, so Enter without a choice keeps the row.
    if (MessageBox(QStringLiteral("删除数据后不可恢复,确定要删除数据吗?"), QStringLiteral("删除"),
                   MsgIcon::Warning, mbYes | mbNo, mbNo) != mbYes)
        return false;
    std::exception_ptr error;
    {
        // The guard is scoped to the block, so the normal cursor is back before a failure message
        // is shown.
        WaitCursorGuard wait;
        error = runInTransaction(ds->database(), [&] {
            DeleteRecord();
            ApplyUpdates();
        });
    }
    if (error) {
        reportDeleteFailure(error);
        return false;
    }
    MasterAfterCancel(*ds); // nothing is being edited any more
    return true;
}

void TfrmBaseSDIEdit::FormClose() {
    // The master data set is closed before the base's FormClose runs.
    CloseScreenDataSets(this, {masterDataSet()});
    unhookMasterEvents();
    TfrmEditorBase::FormClose();
}
