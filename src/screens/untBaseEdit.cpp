/*
 * Keeps an editor screen's tool buttons and inputs in step with its master data set, and wraps
 * saves and deletes. OpenEditor creates and shows an editor before its data sets open. FormShow
 * therefore hooks the master's after-events while the master is still closed, so the later Append
 * or Edit already reaches MasterAfterInsert or MasterAfterEdit. Those after-events, and
 * dsMasterStateChange on every state change of dsMaster, switch the buttons and whether the inputs
 * can be edited. Subclass saves go through runInTransaction, which hands any failure back as an
 * exception_ptr for reportSaveFailure or reportDeleteFailure. After a save, RefreshOwnerWithSaved
 * reloads the list of the screen that opened the editor.
 */
#include "untBaseEdit.h"

#include "untDBGrid.h"
#include "untDb.h"
#include "untLog.h"
#include "untMessages.h"

#include <QHBoxLayout>
#include <QKeyEvent>

namespace {
const char *const kEditCaption = "编辑";
const char *const kCancelCaption = "取消";
} // namespace

// Builds the 保存/取消/删除 buttons here. The caption 取消 given to btnEdit is replaced as soon as
// FormShow, finding a master data set, runs one of the after-events.
TfrmEditorBase::TfrmEditorBase(QWidget *parent) : TfrmBase(parent) {
    ToolBar = AddToolStrip(this, "CoolBar", "ToolBar", &CoolBar);

    pnlContent = new QFrame(this);
    pnlContent->setObjectName(QStringLiteral("pnlContent"));
    pnlContent->setAutoFillBackground(true);
    QPalette cream = pnlContent->palette();
    cream.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xF0));
    pnlContent->setPalette(cream);

    ToolBarEdit = new QToolBar(this);
    ToolBarEdit->setObjectName(QStringLiteral("ToolBarEdit"));
    ToolBarEdit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnPost = AddToolButton(ToolBarEdit, "btnPost", QStringLiteral("保存"), 0);
    btnEdit = AddToolButton(ToolBarEdit, "btnEdit", QString::fromUtf8(kCancelCaption), 12);
    btnDel = AddToolButton(ToolBarEdit, "btnDel", QStringLiteral("删除"), 2);

    dsMaster = new TDataSource(this);
    dsMaster->setObjectName(QStringLiteral("dsMaster"));
    // dsMasterStateChange runs on each state change of the master, so the button rule follows
    // inserts, edits, posts and cancels without explicit calls.
    dsMaster->onStateChange = [this](TDataSource &) {
        dsMasterStateChange();
    };
    StatusBar1->setPanelWidths({350});
}

// ---- After-events -------------------------------------------------------------------------------

void TfrmEditorBase::MasterAfterInsert(TDataSet &ds) {
    // Insert and edit differ only in the stamp call at the end: SetCreatedBy here, SetModifiedBy
    // in MasterAfterEdit. Both turn 编辑 into 取消 (icon 12) and unlock the inputs.
    btnAppend->setEnabled(false);
    btnPost->setEnabled(true);
    SetToolButton(btnEdit, QString::fromUtf8(kCancelCaption), 12);
    SetInputsEditable(true);
    SetCreatedBy(ds);
}

void TfrmEditorBase::MasterAfterEdit(TDataSet &ds) {
    btnPost->setEnabled(true);
    SetToolButton(btnEdit, QString::fromUtf8(kCancelCaption), 12);
    btnAppend->setEnabled(false);
    SetInputsEditable(true);
    SetModifiedBy(ds);
}

void TfrmEditorBase::MasterAfterCancel(TDataSet &) {
    updateSaveButton(); // a record posted into the cache earlier is still to be saved
    SetToolButton(btnEdit, QString::fromUtf8(kEditCaption), 15);
    btnAppend->setEnabled(true);
    SetInputsEditable(false);
}

void TfrmEditorBase::MasterAfterPost(TDataSet &) {
    btnAppend->setEnabled(true);
    updateSaveButton(); // posted into the cache, not yet written
    SetToolButton(btnEdit, QString::fromUtf8(kEditCaption), 15);
    SetInputsEditable(false);
}

// Acts only when the master is still in Edit or Insert after the rollback. A master that went back
// to browsing keeps the controls its own after-events set.
void TfrmEditorBase::restoreEditingControls() {
    TDataSet *ds = masterDataSet();
    if (!ds || !ds->editing())
        return;
    btnAppend->setEnabled(false);
    btnPost->setEnabled(true);
    SetToolButton(btnEdit, QString::fromUtf8(kCancelCaption), 12);
    SetInputsEditable(true);
}

// The base editor writes only the master. Overrides add detail sets after it, and runInTransaction
// rewinds in reverse of this order.
QList<TDataSet *> TfrmEditorBase::editedDataSets() const {
    if (TDataSet *ds = masterDataSet())
        return {ds};
    return {};
}

// Null and closed data sets are skipped, so an editor whose master never opened counts as having
// nothing to save.
bool TfrmEditorBase::hasUnsavedChanges() const {
    for (TDataSet *ds : editedDataSets())
        if (ds && ds->active() && (ds->editing() || ds->hasPendingUpdates()))
            return true;
    return false;
}

void TfrmEditorBase::updateSaveButton() {
    btnPost->setEnabled(hasUnsavedChanges());
}

// Savepoints are taken before the transaction begins, so each data set can be rewound to what it
// held when the save started, including rows it had already cached.
std::exception_ptr TfrmEditorBase::runInTransaction(Database &db, const std::function<void()> &work) {
    const QList<TDataSet *> sets = editedDataSets();
    std::vector<std::shared_ptr<TDataSet::Savepoint>> marks;
    for (TDataSet *ds : sets)
        marks.push_back(ds->savepoint());
    std::exception_ptr error;
    try {
        Transaction transaction(db);
        work();
        transaction.commit();
        return nullptr;
    } catch (...) {
        error = std::current_exception(); // the guard has rolled the transaction back
    }
    // Rewinds in reverse order of editedDataSets: with {master, lines} the lines go back first and
    // the master last.
    for (int i = int(sets.size()) - 1; i >= 0; --i)
        sets[i]->rollbackTo(*marks[size_t(i)]);
    // After the rewind the master is usually editing again, so the 保存/取消 controls come back for
    // another try.
    restoreEditingControls();
    return error;
}

// Rethrowing is how the type held by the exception_ptr is found. EAbort is matched before
// std::exception, so that stop stays silent.
void TfrmEditorBase::reportSaveFailure(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
        // Stopped by whoever already told the user.
    } catch (const std::exception &e) {
        logSaveError(QString::fromUtf8(e.what()));
        MessageBox(QStringLiteral("保存数据失败!"), QStringLiteral("保存"), MsgIcon::Information, mbOK, mbOK);
    } catch (...) {
        logSaveError(QStringLiteral("unknown error"));
        MessageBox(QStringLiteral("保存数据失败!"), QStringLiteral("保存"), MsgIcon::Information, mbOK, mbOK);
    }
}

// Unlike reportSaveFailure there is no EAbort case here: every kind of failure ends in the message
// box.
void TfrmEditorBase::reportDeleteFailure(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        logSaveError(QString::fromUtf8(e.what()));
    } catch (...) {
        logSaveError(QStringLiteral("unknown error"));
    }
    MessageBox(QStringLiteral("删除数据失败"), QStringLiteral("删除"), MsgIcon::Information, mbOK, mbOK);
}

void TfrmEditorBase::SetInputsEditable(bool editable) {
    switchInputs(editable);
}

// ---- Button rule --------------------------------------------------------------------------------

bool TfrmEditorBase::hasRows() const {
    // False when the master is missing or closed, so the buttons that need rows stay off before
    // the data set opens.
    TDataSet *ds = masterDataSet();
    return ds && ds->active() && ds->recordCount() != 0;
}

// With no master data set the state counts as Inactive. Every button below then comes out disabled
// or hidden.
void TfrmEditorBase::dsMasterStateChange() {
    TDataSet *ds = masterDataSet();
    const DataSetState state = ds ? ds->state() : DataSetState::Inactive;
    const bool rows = hasRows();
    const bool editing = state == DataSetState::Edit || state == DataSetState::Insert;
    btnAppend->setEnabled(state == DataSetState::Edit);
    btnEdit->setEnabled((rows && state == DataSetState::Edit) || state == DataSetState::Insert);
    btnDel->setEnabled(rows && state == DataSetState::Edit);
    btnPrior->setVisible(rows && state == DataSetState::Insert);
    btnNext->setVisible(rows && state == DataSetState::Insert);
    btnPrint->setEnabled(rows && !editing);
}

// ---- Handlers -----------------------------------------------------------------------------------

void TfrmEditorBase::btnAppendClick() {
    // Ignored while a record is being inserted or edited, so a second 新增 cannot start over unsaved
    // input.
    TDataSet *ds = masterDataSet();
    if (!ds || ds->editing())
        return;
    ds->append();
    FocusFirstInput();
}

void TfrmEditorBase::btnPriorClick() {
    StepCursor(masterDataSet(), false);
}

void TfrmEditorBase::btnNextClick() {
    StepCursor(masterDataSet(), true);
}

void TfrmEditorBase::btnPrintClick() {
    PrintRecord();
}
void TfrmEditorBase::btnCloseClick() {
    closeScreen();
}

// The owner's list is found by the object name "dsMaster". The result is nullptr when there is no
// owner, no such source, or no data set behind it.
TDataSet *TfrmEditorBase::ownerMasterDataSet() const {
    TfrmBase *owner = ownerScreen();
    if (!owner)
        return nullptr;
    auto *source = owner->findChild<TDataSource *>(QStringLiteral("dsMaster"));
    return source ? source->dataSet() : nullptr;
}

void TfrmEditorBase::refreshOwnerList() {
    if (TDataSet *list = ownerMasterDataSet()) {
        list->close();
        list->open();
    }
}

void TfrmEditorBase::RefreshOwnerWithSaved(const QString &table, const QString &code, bool savedOnly) {
    WaitCursorGuard wait;
    // Each code is added once. SavedIDs is never empty past this point, so the IN list below
    // always has at least one mark.
    if (!SavedIDs.contains(code))
        SavedIDs << code;
    TDataSet *list = ownerMasterDataSet();
    if (!list)
        return;
    list->close();
    // One placeholder per saved code, with the codes bound as values. For example, SavedIDs
    // {"A01","A02"} and table Goods give "select * from Goods WHERE ID in (?,?)" bound to A01 and
    // A02.
    if (savedOnly) {
        QStringList marks;
        QVariantList values;
        for (const QString &saved : SavedIDs) {
            marks << QStringLiteral("?");
            values << saved;
        }
        list->setSql(
            QStringLiteral("select * from %1 WHERE ID in (%2)").arg(table, marks.join(QLatin1Char(','))),
            values);
    }
    // The list is reopened whether or not the statement changed, then its cursor moves to the
    // saved code.
    list->open();
    list->locate(QStringLiteral("ID"), code);
}

TfrmEditorBase *OpenEditor(TfrmBase *owner, const EditorOpening &opening,
                           const std::function<TfrmEditorBase *()> &create) {
    // Only editing and viewing look for an open screen with this caption; 新增 always creates a
    // further editor.
    if (opening.mode != TfrmEditorBase::omNew) {
        if (TfrmBase *open = TfrmBase::findScreen(opening.caption)) {
            open->bringToFront();
            // qobject_cast gives nullptr when the screen with that caption is not an editor, and
            // that nullptr is what gets returned.
            auto *editor = qobject_cast<TfrmEditorBase *>(open);
            // The record's window is already open, e.g. the one that just saved it and now only
            // browses: modifying starts there, as in a window opened for it, so that 编辑/删除 work.
            if (editor && opening.mode == TfrmEditorBase::omEdit)
                if (TDataSet *master = editor->masterDataSet();
                    master && master->active() && !master->isEmpty() && !master->editing())
                    master->edit();
            return editor;
        }
    }
    TfrmEditorBase *editor = create();
    // Shown before the caption, mode and data sets are set, so FormShow finds the master closed
    // and hooks its after-events in time for the append or edit below.
    editor->setOwnerScreen(owner);
    editor->showScreen();
    editor->setCaption(opening.caption);
    editor->OpenMode = opening.mode;
    try {
        if (opening.openDataSets)
            opening.openDataSets(*editor);
        if (TDataSet *master = editor->masterDataSet()) {
            // The append or edit fires the after-event hooked in FormShow, which unlocks the
            // inputs and switches 编辑 to 取消. Viewing leaves the master browsing.
            if (opening.mode == TfrmEditorBase::omNew)
                master->append();
            else if (opening.mode == TfrmEditorBase::omEdit)
                master->edit();
        }
        if (opening.afterStart)
            opening.afterStart(*editor);
    } catch (...) {
        // A failure while opening or starting closes the new editor before the error propagates,
        // so it does not stay open half set up.
        editor->closeScreen();
        throw;
    }
    editor->bringToFront();
    return editor;
}

void TfrmEditorBase::logSaveError(const QString &message) const {
    // For example, the message "constraint failed" in a window captioned Goods is logged as
    // "constraint failed[Goods]".
    AppendLog(message + QLatin1Char('[') + caption() + QLatin1Char(']'));
}

// ---- Life cycle ---------------------------------------------------------------------------------

void TfrmEditorBase::hookMasterEvents(TDataSet *ds) {
    // The connections are kept in m_masterHooks so that unhookMasterEvents can drop all four at
    // once.
    m_masterHooks.connect(ds, &TDataSet::afterInsert, [this](TDataSet &set) { MasterAfterInsert(set); });
    m_masterHooks.connect(ds, &TDataSet::afterEdit, [this](TDataSet &set) { MasterAfterEdit(set); });
    m_masterHooks.connect(ds, &TDataSet::afterCancel, [this](TDataSet &set) { MasterAfterCancel(set); });
    m_masterHooks.connect(ds, &TDataSet::afterPost, [this](TDataSet &set) { MasterAfterPost(set); });
}

void TfrmEditorBase::unhookMasterEvents() {
    m_masterHooks.disconnectAll();
}

void TfrmEditorBase::FormShow() {
    TDataSet *ds = masterDataSet();
    if (!ds)
        return;
    hookMasterEvents(ds);
    // A freshly shown editor's master is still closed: it starts as after a cancel. The button
    // rule runs first, as on every state change, and the after-event overrides it.
    dsMasterStateChange();
    // A master already inserting gets the insert controls. Any other state, including closed, gets
    // the browse controls of a cancel.
    if (ds->state() == DataSetState::Insert)
        MasterAfterInsert(*ds);
    else
        MasterAfterCancel(*ds);
}

// With nothing unsaved the screen closes at once. Otherwise Yes defers to saveBeforeClose, Cancel
// keeps the screen open, and any other answer discards the input and closes.
bool TfrmEditorBase::FormCloseQuery() {
    if (!hasUnsavedChanges())
        return true;
    const int answer = MessageBox(QStringLiteral("数据已变动,是否需要保存数据?"), QStringLiteral("退出"),
                                  MsgIcon::Question, mbYes | mbNo | mbCancel, mbYes);
    if (answer == mbCancel)
        return false;
    if (answer == mbYes)
        return saveBeforeClose(); // a check or a failed save keeps the screen open
    discardBeforeClose();
    return true;
}

bool TfrmEditorBase::escapeKey(QKeyEvent *event) {
    return EscapeCancelsOrCloses(event, this, false);
}

bool TfrmEditorBase::FormKeyDown(QKeyEvent *event) {
    // The base class gets the key first; only keys it leaves unhandled reach the editor's escape
    // handling.
    if (TfrmBase::FormKeyDown(event))
        return true;
    return escapeKey(event);
}

// Must run after btnAppend, btnPrior, btnNext, btnPrint and btnClose exist, because this class's
// constructor leaves those pointers null.
void TfrmEditorBase::connectEditorButtons() {
    OnClick(this, btnAppend, &TfrmEditorBase::btnAppendClick);
    OnClick(this, btnPrior, &TfrmEditorBase::btnPriorClick);
    OnClick(this, btnNext, &TfrmEditorBase::btnNextClick);
    OnClick(this, btnPrint, &TfrmEditorBase::btnPrintClick);
    OnClick(this, btnClose, &TfrmEditorBase::btnCloseClick);
    OnClick(this, btnPost, &TfrmEditorBase::btnPostClick);
    OnClick(this, btnEdit, &TfrmEditorBase::btnEditClick);
    OnClick(this, btnDel, &TfrmEditorBase::btnDelClick);
}
