/*
 * Lists every row of the Operator table in a grid and routes adding, editing and viewing through
 * one user dialog that edits the grid's current row. The dataset stamps creator or modifier fields
 * after an insert or edit. The dialog is kept in a guarded pointer and set up again for each row
 * before it runs. Deleting asks for confirmation, then refuses to remove the logged-in operator or
 * the last active administrator, checking inside a transaction that is committed only after the
 * row is gone.
 */
#include "untOperator.h"

#include "untAdmin.h"
#include "untDb.h"
#include "untMessages.h"
#include "untOperatorEdit.h"

#include <QPushButton>

namespace {
const char *const kSelectOperators = "select * from Operator";
} // namespace

TfrmOperator::TfrmOperator(QWidget *parent) : TfrmBaseList(parent) {
    setObjectName(QStringLiteral("frmOperator"));
    setCaption(QStringLiteral("用户"));
    AQryOperator = new TDataSet(this);
    AQryOperator->setObjectName(QStringLiteral("AQryOperator"));
    // OperatorID identifies a row; after a save, the user dialog finds the saved row again by this
    // field.
    AQryOperator->setKeyFields({QStringLiteral("OperatorID")});
    AQryOperator->afterInsert = [](TDataSet &ds) {
        SetCreatedBy(ds);
    };
    AQryOperator->afterEdit = [](TDataSet &ds) {
        SetModifiedBy(ds);
    };
    dsMaster->setDataSet(AQryOperator);

    // The list has no filters, so the filter panel is collapsed to zero height as well as hidden.
    pnlFilter->setFixedHeight(0);
    pnlFilter->setVisible(false);
    btnDelete->setVisible(true);
    btnPrint->setVisible(false);
    tbSet->setVisible(false);
    OnClick(this, btnDelete, &TfrmOperator::btnDeleteClick);

    grdList->setStopField(QStringLiteral("Stop"));
    grdList->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdList->setColumns({
        TColumn(QStringLiteral("OperatorID"), QStringLiteral("用户代码"))
            .withFooterText(QStringLiteral("合计"))
            .withWidth(100),
        TColumn(QStringLiteral("OperatorName"), QStringLiteral("用户名称")).withWidth(140),
        TColumn(QStringLiteral("Note"), QStringLiteral("备注")).withWidth(260),
        TColumn(QStringLiteral("Stop"), QStringLiteral("状态"))
            .withBoolTexts(QStringLiteral("停用"), QStringLiteral("正常")),
    });

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    // Builds one popup action with its object name and sends its trigger to the given member
    // handler through OnClick.
    const auto item = [this](const char *name, const char *caption, void (TfrmOperator::*handler)()) {
        QAction *a = PopupMenu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        OnClick(this, a, handler);
        return a;
    };
    miAppend = item("miAppend", "新增用户", &TfrmOperator::AppendRecord);
    miEdit = item("miEdit", "修改用户", &TfrmOperator::EditRecord);
    miDelete = item("miDelete", "删除用户", &TfrmOperator::btnDeleteClick);
    PopupMenu->addSeparator();
    miClose = item("miClose", "退出", &TfrmOperator::btnCloseClick);
    // Before each showing, edit and delete are enabled only when the grid has rows; append and
    // close stay enabled.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { RunGuarded([this] { PopupMenuPopup(); }); });
    grdList->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The click position is mapped from viewport to screen coordinates so the menu opens where the
    // user clicked.
    connect(grdList->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu->popup(grdList->view()->viewport()->mapToGlobal(at)); });
}

void TfrmOperator::FormShow() {
    TfrmBaseList::FormShow();
    AQryOperator->setSql(QString::fromLatin1(kSelectOperators));
    AQryOperator->open();
}

void TfrmOperator::FormClose() {
    // Rejecting an open dialog cancels its pending edit on the row before the list closes.
    if (m_editor)
        m_editor->reject();
    TfrmBaseList::FormClose();
}

void TfrmOperator::RefreshData() {
    // Closing and reopening runs the select again, so rows changed elsewhere show up.
    AQryOperator->close();
    AQryOperator->open();
}

TfrmOperatorEdit *TfrmOperator::PrepareEditor(const QString &caption) {
    // The dialog deletes itself on close and m_editor is a QPointer, so once it is gone this test
    // sees null and builds a new dialog.
    if (!m_editor) {
        m_editor = new TfrmOperatorEdit(this);
        m_editor->setDataSource(dsMaster);
    }
    // Each call reloads the rights checks and clears the password inputs for whichever row is
    // current now.
    m_editor->PrepareForRow();
    m_editor->setWindowTitle(caption);
    return m_editor;
}

void TfrmOperator::RunEditor() {
    m_editor->exec();
}

void TfrmOperator::AppendRecord() {
    AQryOperator->append();
    // A new row starts active and without administrator rights; the dialog sets the rest.
    AQryOperator->setValue(QStringLiteral("Stop"), false);
    AQryOperator->setValue(QStringLiteral("Administrator"), false);
    PrepareEditor(QStringLiteral("用户[新增]"))->btnPost->setEnabled(true);
    RunEditor();
}

void TfrmOperator::EditRecord() {
    if (!hasRows())
        return;
    const QString name = AQryOperator->value(QStringLiteral("OperatorName")).toString();
    PrepareEditor(QStringLiteral("用户[") + name + QLatin1Char(']'))->btnPost->setEnabled(true);
    // The row is put into edit state before the dialog runs, so the bound inputs change it
    // directly; cancelling in the dialog undoes this.
    AQryOperator->edit();
    RunEditor();
}

void TfrmOperator::ViewRecord() {
    if (!hasRows())
        return;
    const QString name = AQryOperator->value(QStringLiteral("OperatorName")).toString();
    // Viewing leaves the row in browse state with saving disabled; ticking a right or typing a
    // password still moves the row into edit state, but it cannot be posted.
    PrepareEditor(QStringLiteral("用户[") + name + QLatin1Char(']'))->btnPost->setEnabled(false);
    RunEditor();
}

void TfrmOperator::PopupMenuPopup() {
    const bool rows = hasRows();
    miEdit->setEnabled(rows);
    miDelete->setEnabled(rows);
}

void TfrmOperator::btnDeleteClick() {
    if (!hasRows())
        return;
    // mbNo is passed as the default choice, and anything other than Yes leaves the row in place.
    if (MessageBox(QStringLiteral("确定要删除此用户吗?"), QStringLiteral("删除"), MsgIcon::Question,
                   mbYes | mbNo, mbNo) != mbYes)
        return;
    DeleteCurrentUser();
}

void TfrmOperator::DeleteCurrentUser() {
    const QString id = AQryOperator->value(QStringLiteral("OperatorID")).toString();
    const auto refuse = [](const char *text) {
        MessageBox(QString::fromUtf8(text), QStringLiteral("提示"), MsgIcon::Information, mbOK, mbOK);
    };
    // This refusal comes before any transaction is opened.
    if (IsLoggedInOperator(id)) {
        refuse(kDeleteSelfMessage);
        return;
    }
    Database &db = AQryOperator->database();
    Transaction tx(db);
    // Only a row with Administrator set and Stop clear needs another active administrator to
    // remain.
    const bool activeAdministrator = AQryOperator->value(QStringLiteral("Administrator")).toInt() != 0 &&
                                     AQryOperator->value(QStringLiteral("Stop")).toInt() == 0;
    // The count runs inside the transaction opened above; a refusal returns without committing it.
    if (activeAdministrator && OtherActiveAdministrators(db, id) == 0) {
        refuse(kDeleteLastAdministratorMessage);
        return;
    }
    AQryOperator->deleteRecord();
    // Committing after the delete makes the count and the removal one unit.
    tx.commit();
}
