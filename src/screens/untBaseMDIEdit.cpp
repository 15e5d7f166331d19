/*
 * Runs a header-and-lines document editor in which the header and every line data set hold cached
 * updates, so nothing reaches the database until SaveDocument posts and applies them all in one
 * transaction. Line sets live in m_lines with their grid, an optional header key field and a
 * snapshot of their rows as last opened or saved; scrolling the header reopens the linked lines
 * for the new key. Append, Prior, Next and Esc first settle unsaved changes through
 * settleBeforeMove or discardChanges. Deletion runs the subclass's detail delete statement and the
 * header deletion in one transaction, then closes the screen; subclasses supply numbering and the
 * before, within and after save hooks.
 */
#include "untBaseMDIEdit.h"

#include "untDBCtrls.h"
#include "untDb.h"
#include "untMessages.h"
#include "untNumbers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

bool isUniqueViolation(const std::exception_ptr &error) {
    // Rethrows only to look at the type: a DbError reports the violation itself, and any other
    // exception counts as no violation.
    try {
        std::rethrow_exception(error);
    } catch (const DbError &e) {
        return e.isUniqueViolation();
    } catch (...) {
        return false;
    }
}

// Switches the data-aware controls of the given kinds placed directly on a panel.
void switchPanel(QWidget *panel, bool editable, std::initializer_list<TDBControl::Kind> kinds) {
    // Only direct children are visited, and widgets without Tab focus are skipped, so controls
    // nested in sub-frames keep their read-only state.
    for (QObject *child : panel->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        auto *control = dynamic_cast<TDBControl *>(widget);
        if (control && std::find(kinds.begin(), kinds.end(), control->controlKind()) != kinds.end())
            control->setControlReadOnly(!editable);
    }
}

} // namespace

TfrmBaseMDIEdit::TfrmBaseMDIEdit(QWidget *parent) : TfrmEditorBase(parent) {
    btnAppend = AddToolButton(ToolBar, "btnAppend", QStringLiteral("新增"), 1);
    btnPrior = AddToolButton(ToolBar, "btnPrior", QStringLiteral("上一条"), 4);
    btnNext = AddToolButton(ToolBar, "btnNext", QStringLiteral("下一条"), 5);
    btnAddRow = AddToolButton(ToolBar, "btnAddRow", QStringLiteral("增加行"), 14);
    btnDelRow = AddToolButton(ToolBar, "btnDelRow", QStringLiteral("删除行"), 13);
    btnPrint = AddToolButton(ToolBar, "btnPrint", QStringLiteral("打印"), 8);
    ToolBar->addSeparator();
    btnClose = AddToolButton(ToolBar, "btnClose", QStringLiteral("退出"), 10);

    // The content stacks pnlRoot, the grid panel that takes all spare height, and pnlNote.
    auto *content = new QVBoxLayout(pnlContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    pnlRoot = new QFrame(pnlContent);
    pnlRoot->setObjectName(QStringLiteral("pnlRoot"));
    pnlRoot->setMinimumHeight(96);
    pnlGrid = new QFrame(pnlContent);
    pnlGrid->setObjectName(QStringLiteral("pnlGrid"));
    auto *gridLayout = new QVBoxLayout(pnlGrid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    dsList = new TDataSource(this);
    dsList->setObjectName(QStringLiteral("dsList"));
    grdList = new TDBGrid(pnlGrid);
    grdList->setDataSource(dsList);
    grdList->setFooterVisible(true);
    grdList->setRowHeight(18);
    gridLayout->addWidget(grdList);
    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    grdList->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdList->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The menu opens only once a subclass has put actions into pm1.
        if (!pm1->isEmpty())
            pm1->popup(grdList->view()->viewport()->mapToGlobal(at));
    });
    pnlNote = new QFrame(pnlContent);
    pnlNote->setObjectName(QStringLiteral("pnlNote"));
    pnlNote->setMinimumHeight(66);
    content->addWidget(pnlRoot);
    content->addWidget(pnlGrid, 1);
    content->addWidget(pnlNote);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    // The editing toolbar is moved into the bottom bar, pushed to the right by the stretch.
    ToolBarEdit->setParent(pnlBottom);
    bottom->addWidget(ToolBarEdit);

    contentLayout()->addWidget(CoolBar);
    contentLayout()->addWidget(pnlContent, 1);
    contentLayout()->addWidget(pnlBottom);
    resize(820, 560);

    // ExecQuery runs the detail delete statement of btnDelClick.
    ExecQuery = new TQuery(this);
    ExecQuery->setObjectName(QStringLiteral("ExecQuery"));

    connectEditorButtons();
    OnClick(this, btnAddRow, &TfrmBaseMDIEdit::btnAddRowClick);
    OnClick(this, btnDelRow, &TfrmBaseMDIEdit::btnDelRowClick);

    grdList->onTitleClick = [this](int column) {
        grdListTitleBtnClick(column);
    };
    GridTakesKeysWhileFocused(grdList, this);
    // Esc in the grid goes to escapeKey, which also counts line edits as editing.
    grdList->onKeyDown = [this](QKeyEvent *event) {
        return escapeKey(event);
    };
}

TfrmBaseMDIEdit::~TfrmBaseMDIEdit() = default;

// ---- Stored lines ---------------------------------------------------------------------------------

void TStoredRows::take(const TDataSet &ds) {
    // Cleared first, so a closed data set leaves an empty snapshot.
    m_fields.clear();
    m_rows.clear();
    if (!ds.active())
        return;
    for (int f = 0; f < ds.fieldCount(); ++f)
        m_fields << ds.fieldDef(f).name;
    for (int r = 0; r < ds.rowCount(); ++r) {
        // Rows appended but not yet saved are left out: three loaded rows plus one new one give a
        // snapshot of three.
        if (ds.isRowPendingInsert(r))
            continue;
        QVector<QVariant> row(ds.fieldCount());
        for (int f = 0; f < ds.fieldCount(); ++f)
            row[f] = ds.rowValue(r, f);
        m_rows << row;
    }
}

QVariant TStoredRows::value(int row, const QString &field) const {
    // Field names match case-insensitively; an unknown field or a row out of range gives an
    // invalid QVariant.
    for (int f = 0; f < m_fields.size(); ++f)
        if (m_fields.at(f).compare(field, Qt::CaseInsensitive) == 0)
            return m_rows.value(row).value(f);
    return {};
}

// ---- Line data sets ----------------------------------------------------------------------------------

TfrmBaseMDIEdit::LineSet *TfrmBaseMDIEdit::lineSet(TDataSet *ds) {
    // Looked up by data set pointer; null when the set was never registered.
    for (auto &set : m_lines)
        if (set->ds == ds)
            return set.get();
    return nullptr;
}

const TfrmBaseMDIEdit::LineSet *TfrmBaseMDIEdit::lineSet(TDataSet *ds) const {
    // Reuses the non-const lookup, which changes nothing.
    return const_cast<TfrmBaseMDIEdit *>(this)->lineSet(ds);
}

void TfrmBaseMDIEdit::registerLines(TDataSet *lines, TDBGrid *grid) {
    // A null data set is ignored.
    if (!lines)
        return;
    // Lines never write on their own: only the save sends them, inside its transaction.
    lines->setCachedUpdates(true);
    // A repeated registration keeps one entry and only replaces its grid when a grid is given, so
    // a later call with nullptr keeps the earlier grid.
    if (LineSet *known = lineSet(lines)) {
        if (grid)
            known->grid = grid;
        return;
    }
    auto set = std::make_unique<LineSet>();
    set->ds = lines;
    set->grid = grid;
    // The raw pointer stays valid in the hook because the unique_ptr keeps the LineSet in place
    // when m_lines grows.
    LineSet *raw = set.get();
    m_lines.push_back(std::move(set));
    m_lineHooks.connect(lines, &TDataSet::afterOpen, [raw](TDataSet &ds) { raw->stored.take(ds); });
    // The snapshot is taken now and again after every reopen of the lines.
    raw->stored.take(*lines);
}

void TfrmBaseMDIEdit::AddLineDataSet(TDataSet *lines, TDBGrid *grid) {
    registerLines(lines, grid);
}

QList<TDataSet *> TfrmBaseMDIEdit::lineDataSets() const {
    QList<TDataSet *> sets;
    // The detail set comes first, then the other registered sets, each once; null entries are
    // skipped.
    if (TDataSet *first = detailDataSet())
        sets << first;
    for (const auto &set : m_lines)
        if (set->ds && !sets.contains(set->ds.data()))
            sets << set->ds.data();
    return sets;
}

QList<TDataSet *> TfrmBaseMDIEdit::editedDataSets() const {
    QList<TDataSet *> sets;
    if (TDataSet *header = masterDataSet())
        sets << header;
    // The header comes before the lines, the order documentModified checks them.
    return sets + lineDataSets();
}

void TfrmBaseMDIEdit::LinkLinesToHeader(TDataSet *lines, const QString &headerField) {
    // Only the detail set is tied to grdList; other linked sets are registered without a grid.
    registerLines(lines, lines == detailDataSet() ? grdList : nullptr);
    lineSet(lines)->headerField = headerField;
}

void TfrmBaseMDIEdit::reloadLinkedLines() {
    TDataSet *header = masterDataSet();
    for (auto &set : m_lines) {
        // Sets without a key field, closed sets and sets without SQL are skipped.
        if (!set->ds || set->headerField.isEmpty() || !set->ds->active() || set->ds->sqlLines().isEmpty())
            continue;
        // A closed or missing header gives a null key, which is passed as an empty string.
        const QVariant key = header && header->active() ? header->value(set->headerField) : QVariant();
        set->ds->close();
        set->ds->setSql(set->ds->sqlLines().first().text, {key.isNull() ? QVariant(QString()) : key});
        // Reopening fires afterOpen, so the stored snapshot follows the new header.
        set->ds->open();
    }
}

const TStoredRows &TfrmBaseMDIEdit::StoredLines(TDataSet *lines) const {
    static const TStoredRows none;
    // Null means the detail set; an unregistered set gets a shared empty snapshot.
    const LineSet *set = lineSet(lines ? lines : detailDataSet());
    return set ? set->stored : none;
}

void TfrmBaseMDIEdit::CopyHeaderIntoLines(TDataSet &lines, const QStringList &fields,
                                          const std::vector<RoundedField> &rounded,
                                          const std::function<bool(TDataSet &)> &keep) {
    TDataSet *header = masterDataSet();
    ControlsDisabled quiet(&lines);
    // A line still being edited is posted first so it is copied like the others.
    lines.post();
    lines.first();
    while (!lines.eof()) {
        if (keep && !keep(lines)) {
            // No next() after the deletion: the following line is already current.
            lines.deleteRecord(); // the next line moves up
            continue;
        }
        lines.edit();
        for (const QString &field : fields)
            lines.setValue(field, header->value(field));
        for (const RoundedField &r : rounded) {
            const QVariant v = lines.value(r.field);
            // Null values stay null; only present numbers are rounded.
            if (!v.isNull())
                lines.setValue(r.field, roundHalfAway(v.toDouble(), r.decimals));
        }
        lines.post();
        lines.next();
    }
}

// ---- Inputs and buttons --------------------------------------------------------------------------------

void TfrmBaseMDIEdit::switchInputs(bool editable) {
    using K = TDBControl::Kind;
    grdList->setEditable(editable);
    for (const auto &set : m_lines)
        if (set->grid)
            set->grid->setEditable(editable);
    // The header panel and the note panel switch different kinds of controls.
    switchPanel(pnlRoot, editable, {K::Edit, K::LookupCombo, K::ButtonEdit, K::DateEdit, K::ComboBox});
    switchPanel(pnlNote, editable, {K::Edit, K::Memo, K::CheckBox});
}

void TfrmBaseMDIEdit::dsMasterStateChange() {
    TfrmEditorBase::dsMasterStateChange();
    TDataSet *ds = masterDataSet();
    // The row buttons show only while the header is in edit or insert.
    Editing = ds && ds->editing();
    btnAddRow->setVisible(ds && ds->active() && Editing);
    btnDelRow->setVisible(ds && ds->active() && Editing);
}

void TfrmBaseMDIEdit::discardChanges() {
    // The lines go with the header, whatever state the line grids are in.
    for (TDataSet *lines : lineDataSets()) {
        if (lines->active()) {
            // cancel drops the open row, cancelUpdates the cached changes; lines first, then the
            // header.
            lines->cancel();
            lines->cancelUpdates();
        }
    }
    if (TDataSet *header = masterDataSet(); header && header->active()) {
        header->cancel();
        header->cancelUpdates();
    }
    updateSaveButton();
}

bool TfrmBaseMDIEdit::documentModified() const {
    for (TDataSet *ds : editedDataSets())
        if (ds->active() && ((ds->editing() && ds->modified()) || ds->hasPendingUpdates()))
            return true;
    return false;
}

bool TfrmBaseMDIEdit::settleBeforeMove() {
    if (!documentModified())
        return true;
    // Cancel is the default, so closing the box keeps the document and refuses the move.
    const int answer = MessageBox(QStringLiteral("数据已变动,是否需要保存数据?"), QStringLiteral("询问"),
                                  MsgIcon::Question, mbYes | mbNo | mbCancel, mbCancel);
    if (answer == mbYes)
        return SaveDocument();
    if (answer == mbNo) {
        discardChanges();
        return true;
    }
    return false;
}

void TfrmBaseMDIEdit::btnAppendClick() {
    TDataSet *header = masterDataSet();
    // Refused while the header is already being entered or changed.
    if (!header || header->editing() || !settleBeforeMove())
        return;
    TfrmEditorBase::btnAppendClick();
}

void TfrmBaseMDIEdit::btnPriorClick() {
    if (settleBeforeMove())
        TfrmEditorBase::btnPriorClick();
}

void TfrmBaseMDIEdit::btnNextClick() {
    if (settleBeforeMove())
        TfrmEditorBase::btnNextClick();
}

bool TfrmBaseMDIEdit::SaveDocument() {
    TDataSet *header = masterDataSet();
    if (!header || !header->active())
        return false;
    const QList<TDataSet *> lineSets = lineDataSets();
    // Both flags are read before posting, which changes the header's state; stored also covers an
    // edit already posted into the cache.
    const bool isNew = header->state() == DataSetState::Insert;
    const bool stored = header->state() == DataSetState::Edit ||
                        (!header->editing() && header->updateStatus() == UpdateStatus::Modified);
    // The loop ends on success, on a failure that is reported, or after retrying a taken number.
    for (int attempt = 0;; ++attempt) {
        bool numbered = false;
        const std::exception_ptr error = runInTransaction(header->database(), [&] {
            // Lines are posted before the header and applied before it, all inside the same
            // transaction.
            for (TDataSet *lines : lineSets)
                if (lines->active())
                    lines->post();
            if (stored)
                BeforeStoredChange();
            // The attempt number lets the numbering pick another number after a unique violation.
            if (isNew)
                numbered = NumberDocument(attempt);
            header->post();
            for (TDataSet *lines : lineSets)
                if (lines->active())
                    lines->applyUpdates();
            header->applyUpdates();
            SaveWithinTransaction();
        });
        if (!error)
            break;
        // A retry needs a number assigned in this attempt, attempts left, and a unique violation;
        // any other error is reported and the save returns false.
        if (numbered && attempt + 1 < kNumberAttempts && isUniqueViolation(error))
            continue; // the number was taken meanwhile: the next one
        reportSaveFailure(error);
        return false;
    }
    try {
        AfterSaveCommitted();
    } catch (const std::exception &e) {
        // The document is saved; what failed afterwards is told and logged, not undone.
        logSaveError(QString::fromUtf8(e.what()));
        MessageBox(QStringLiteral("数据已保存,但后续处理失败:") + QString::fromUtf8(e.what()),
                   QStringLiteral("保存"), MsgIcon::Warning, mbOK, mbOK);
    }
    // The snapshots now show the saved rows.
    for (auto &set : m_lines)
        if (set->ds)
            set->stored.take(*set->ds);
    updateSaveButton();
    return true;
}

void TfrmBaseMDIEdit::btnPostClick() {
    SaveDocument();
}

void TfrmBaseMDIEdit::btnEditClick() {
    // Only the caption 取消 discards; with any other caption nothing happens here.
    if (btnEdit->text() == QStringLiteral("取消"))
        discardChanges();
}

void TfrmBaseMDIEdit::btnDelClick() {
    TDataSet *header = masterDataSet();
    if (!header || !header->active() || header->isEmpty())
        return;
    // No is the default answer.
    if (MessageBox(QStringLiteral("删除数据后不可恢复,确定要删除数据吗?"), QStringLiteral("删除"),
                   MsgIcon::None, mbYes | mbNo, mbNo) != mbYes)
        return;
    Database &db = header->database();
    const std::exception_ptr error = runInTransaction(db, [&] {
        BeforeStoredChange();
        const Statement statement = GetDeleteDetailSQL();
        // The delete statement runs on the header's database so it shares the transaction.
        ExecQuery->setDatabase(&db); // inside the delete's transaction
        // A failed statement throws, so the header row is not deleted and the error is reported.
        if (!ExecQuery->execStatement(statement.sql, statement.values))
            throw DataSetError(ExecQuery->lastError());
        header->deleteRecord();
        header->applyUpdates();
    });
    if (error) {
        reportDeleteFailure(error);
        return;
    }
    // Called after a successful deletion, then the owner list is refreshed and the screen closed.
    MasterAfterCancel(*header);
    // The deletion stands even when the list cannot be refreshed.
    RunGuarded([this] { refreshOwnerList(); });
    closeScreen();
}

void TfrmBaseMDIEdit::btnPrintClick() {
    // The wait cursor covers PrintRecord.
    WaitCursorGuard wait;
    PrintRecord();
}

void TfrmBaseMDIEdit::btnAddRowClick() {
    // New lines go only into the detail set, and only while it is open.
    if (TDataSet *lines = detailDataSet(); lines && lines->active())
        lines->append();
}

void TfrmBaseMDIEdit::btnDelRowClick() {
    TDataSet *lines = detailDataSet();
    if (!lines || !lines->active() || lines->isEmpty())
        return;
    if (QuestionBox(QStringLiteral("确定要删除吗?")) == mbYes)
        lines->deleteRecord();
}

void TfrmBaseMDIEdit::grdListTitleBtnClick(int column) {
    GridTitleSort(grdList, column);
}

bool TfrmBaseMDIEdit::escapeKey(QKeyEvent *event) {
    bool lineEditing = false;
    // A line being edited in any line set counts, not only in the detail grid.
    for (TDataSet *lines : lineDataSets())
        lineEditing = lineEditing || lines->editing();
    // 取消 drops every unsaved change of the document; the screen stays.
    return EscapeCancelsOrCloses(event, this, lineEditing, [this] { btnEditClick(); });
}

void TfrmBaseMDIEdit::FormShow() {
    grdList->setTitleButtons(true);
    if (TDataSet *header = masterDataSet()) {
        // Cached updates are set before the base FormShow, so the header never writes on its own.
        header->setCachedUpdates(true);
        m_lineHooks.connect(header, &TDataSet::afterScroll, [this](TDataSet &) { reloadLinkedLines(); });
    }
    // The detail set is registered on each show with grdList as its grid.
    registerLines(detailDataSet(), grdList);
    TfrmEditorBase::FormShow();
}

void TfrmBaseMDIEdit::FormClose() {
    ExecQuery->close();
    // Hooks are dropped before the data sets close, so closing neither reloads lines nor retakes
    // snapshots.
    m_lineHooks.disconnectAll();
    unhookMasterEvents();
    // Lines and the header are closed together, the header last.
    CloseScreenDataSets(this, lineDataSets() << masterDataSet());
    SavedIDs.clear();
    TfrmEditorBase::FormClose();
}
