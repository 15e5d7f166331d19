#include "untBaseMDIEdit.h"

#include "untDBCtrls.h"
#include "untDb.h"
#include "untMessages.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// Switches the data-aware controls of the given kinds placed directly on a panel.
void switchPanel(QWidget *panel, bool editable, std::initializer_list<TDBControl::Kind> kinds) {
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
    ToolBarEdit->setParent(pnlBottom);
    bottom->addWidget(ToolBarEdit);

    contentLayout()->addWidget(CoolBar);
    contentLayout()->addWidget(pnlContent, 1);
    contentLayout()->addWidget(pnlBottom);
    resize(820, 560);

    ExecQuery = new TQuery(this);
    ExecQuery->setObjectName(QStringLiteral("ExecQuery"));

    connectEditorButtons();
    OnClick(this, btnAddRow, &TfrmBaseMDIEdit::btnAddRowClick);
    OnClick(this, btnDelRow, &TfrmBaseMDIEdit::btnDelRowClick);

    grdList->onTitleClick = [this](int column) {
        grdListTitleBtnClick(column);
    };
    GridTakesKeysWhileFocused(grdList, this);
    grdList->onKeyDown = [this](QKeyEvent *event) {
        return escapeKey(event);
    };
}

TfrmBaseMDIEdit::~TfrmBaseMDIEdit() = default;

void TfrmBaseMDIEdit::switchInputs(bool editable) {
    using K = TDBControl::Kind;
    grdList->setEditable(editable);
    switchPanel(pnlRoot, editable, {K::Edit, K::LookupCombo, K::ButtonEdit, K::DateEdit, K::ComboBox});
    switchPanel(pnlNote, editable, {K::Edit, K::Memo, K::CheckBox});
}

void TfrmBaseMDIEdit::dsMasterStateChange() {
    TfrmEditorBase::dsMasterStateChange();
    TDataSet *ds = masterDataSet();
    Editing = ds && ds->editing();
    btnAddRow->setVisible(ds && ds->active() && Editing);
    btnDelRow->setVisible(ds && ds->active() && Editing);
}

void TfrmBaseMDIEdit::discardChanges() {
    // The lines go with the header, whatever state the line grid is in.
    if (TDataSet *lines = detailDataSet(); lines && lines->active()) {
        lines->cancel();
        lines->cancelUpdates();
    }
    if (TDataSet *header = masterDataSet(); header && header->active()) {
        header->cancel();
        header->cancelUpdates();
    }
}

bool TfrmBaseMDIEdit::SaveDocument() {
    TDataSet *header = masterDataSet();
    TDataSet *lines = detailDataSet();
    if (!header || !lines)
        return false;
    const auto headerMark = header->savepoint();
    const auto linesMark = lines->savepoint();
    try {
        Transaction transaction(header->database());
        if (header->state() == DataSetState::Edit)
            BeforeStoredChange();
        if (lines->editing())
            lines->post();
        header->post();
        lines->applyUpdates();
        header->applyUpdates();
        SaveWithinTransaction();
        transaction.commit();
    } catch (const std::exception &e) {
        if (!dynamic_cast<const EAbort *>(&e)) {
            logSaveError(QString::fromUtf8(e.what()));
            MessageBox(QStringLiteral("保存数据失败!"), QStringLiteral("保存"), MsgIcon::Information, mbOK,
                       mbOK);
        }
        lines->rollbackTo(*linesMark);
        header->rollbackTo(*headerMark);
        restoreEditingControls();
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
    return true;
}

void TfrmBaseMDIEdit::btnPostClick() {
    SaveDocument();
}

void TfrmBaseMDIEdit::btnEditClick() {
    if (btnEdit->text() == QStringLiteral("取消"))
        discardChanges();
}

void TfrmBaseMDIEdit::btnDelClick() {
    TDataSet *header = masterDataSet();
    if (!header || !header->active() || header->isEmpty())
        return;
    if (MessageBox(QStringLiteral("删除数据后不可恢复,确定要删除数据吗?"), QStringLiteral("删除"),
                   MsgIcon::None, mbYes | mbNo, mbNo) != mbYes)
        return;
    const auto headerMark = header->savepoint();
    try {
        Transaction transaction(header->database());
        BeforeStoredChange();
        const Statement statement = GetDeleteDetailSQL();
        if (!ExecQuery->execStatement(statement.sql, statement.values))
            throw DataSetError(ExecQuery->lastError());
        header->deleteRecord();
        header->applyUpdates();
        transaction.commit();
    } catch (const std::exception &) {
        header->rollbackTo(*headerMark);
        restoreEditingControls();
        MessageBox(QStringLiteral("删除数据失败"), QStringLiteral("删除"), MsgIcon::Information, mbOK, mbOK);
        return;
    }
    MasterAfterCancel(*header);
    // The deletion stands even when the list cannot be refreshed.
    RunGuarded([this] { refreshOwnerList(); });
    closeScreen();
}

void TfrmBaseMDIEdit::btnPrintClick() {
    WaitCursorGuard wait;
    PrintRecord();
}

void TfrmBaseMDIEdit::btnAddRowClick() {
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
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier)
        return false;
    TDataSet *lines = detailDataSet();
    if (lines && lines->editing())
        btnEditClick(); // drops every unsaved change of the document; the screen stays
    else
        closeScreen();
    return true;
}

void TfrmBaseMDIEdit::FormShow() {
    grdList->setTitleButtons(true);
    TfrmEditorBase::FormShow();
}

void TfrmBaseMDIEdit::FormClose() {
    ExecQuery->close();
    TDataSet *header = masterDataSet();
    if (TDataSet *lines = detailDataSet())
        lines->close();
    unhookMasterEvents();
    if (header)
        header->close();
    SavedIDs.clear();
    TfrmEditorBase::FormClose();
}
