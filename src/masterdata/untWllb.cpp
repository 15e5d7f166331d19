/*
 * Maintains the item categories held as CodeTree rows under the list code 'Wllb', shown as a tree
 * whose top-level item stands for parent code "--". FormShow and Refresh fill the tree through
 * FillTree, which leaves nothing selected, and every change of the current item re-enables the
 * toolbar through tvWllbNameChange. The add, edit and delete handlers run inside RunGuarded and
 * act on selectedNode. Adding and editing open a TfrmWllbEdit through ExecuteEditor and read its
 * boxes once it closes. They then check for a duplicate code, write to the database and refill the
 * tree. Deleting removes the row and the tree item without a refill.
 */
#include "untWllb.h"

#include "untDates.h"
#include "untDb.h"
#include "untGlobalUI.h"
#include "untLog.h"
#include "untMasterData.h"
#include "untMessages.h"
#include "untRecords.h"
#include "untScreenCommon.h"
#include "untWllbEdit.h"

#include <QHBoxLayout>

namespace {

// The list code handed to FillCategoryTree; the SQL statements in this file spell the same value
// as the literal 'Wllb'.
const char *const kListCode = "Wllb";

// The category writes run one statement each and, like every statement-run routine, report a
// failure only by its result: the refilled tree shows what was stored. The reason is logged.
bool runStatement(const QString &sql, const QVariantList &values) {
    // Only DbError is caught here; anything else thrown by exec reaches the caller, which for the
    // toolbar handlers is RunGuarded.
    try {
        Database::shared()->exec(sql, values);
        return true;
    } catch (const DbError &e) {
        AppendLog(QStringLiteral("物品类别: ") + e.message());
        return false;
    }
}

} // namespace

TfrmWLLB::TfrmWLLB(QWidget *parent) : TfrmSimpleBase(parent) {
    setObjectName(QStringLiteral("frmWLLB"));
    setWindowTitle(QStringLiteral("物品类别"));
    resize(460, 520);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnAppendTJ = AddToolButton(ToolBar, "btnAppendTJ", QStringLiteral("增加同级类别"), 1);
    btnAppendXJ = AddToolButton(ToolBar, "btnAppendXJ", QStringLiteral("增加下级类别"), 14);
    btnEdit = AddToolButton(ToolBar, "btnEdit", QStringLiteral("修改"), 15);
    btnDelete = AddToolButton(ToolBar, "btnDelete", QStringLiteral("删除"), 2);
    ToolBar->addSeparator();
    btnRefresh = AddToolButton(ToolBar, "btnRefresh", QStringLiteral("刷新"), 7);
    btnPrint = AddToolButton(ToolBar, "btnPrint", QStringLiteral("打印"), 8);
    btnClose = AddToolButton(ToolBar, "btnClose", QStringLiteral("退出"), 10);
    contentLayout()->addWidget(ToolBar);
    tvWllbName = new QTreeWidget(this);
    tvWllbName->setObjectName(QStringLiteral("tvWllbName"));
    tvWllbName->setHeaderHidden(true);
    contentLayout()->addWidget(tvWllbName, 1);

    // By default the editor runs modally, so each add or edit handler waits for the dialog to
    // close; assigning another function to this member changes how every handler gets its answer.
    ExecuteEditor = [](TfrmWllbEdit &editor) {
        return editor.exec() == QDialog::Accepted;
    };
    // Connects an action to a member handler so that the handler runs inside RunGuarded.
    auto on = [this](QAction *button, void (TfrmWLLB::*handler)()) {
        connect(button, &QAction::triggered, this,
                [this, handler] { RunGuarded([&] { (this->*handler)(); }); });
    };
    on(btnAppendTJ, &TfrmWLLB::btnAppendTJClick);
    on(btnAppendXJ, &TfrmWLLB::btnAppendXJClick);
    on(btnEdit, &TfrmWLLB::btnEditClick);
    on(btnDelete, &TfrmWLLB::btnDeleteClick);
    // Refresh reuses FillTree, so it also drops the current selection.
    on(btnRefresh, &TfrmWLLB::FillTree);
    on(btnPrint, &TfrmWLLB::btnPrintClick);
    // Close is not wrapped in RunGuarded; it only rejects the dialog.
    connect(btnClose, &QAction::triggered, this, &QDialog::reject);
    connect(tvWllbName, &QTreeWidget::currentItemChanged, this, [this] { tvWllbNameChange(); });
}

// The tree is refilled on every show, after the base class has handled the show.
void TfrmWLLB::FormShow() {
    TfrmSimpleBase::FormShow();
    FillTree();
}

void TfrmWLLB::FillTree() {
    // The top-level item gets the company name as its caption and the code "--", which is the
    // parent code that addCategory writes for top-level categories.
    FillCategoryTree(tvWllbName, QStringLiteral("--"), true, QString::fromLatin1(kListCode),
                     CorpInfo().CorpName);
    // Clearing both the current item and the selection means no category is selected after a
    // refill, so tvWllbNameChange disables adding a sibling and editing until the user picks one.
    tvWllbName->setCurrentItem(nullptr);
    tvWllbName->clearSelection();
    tvWllbNameChange();
}

// A current item counts only while it is also selected, so after clearSelection every handler
// ignores a current item that is left over.
QTreeWidgetItem *TfrmWLLB::selectedNode() const {
    QTreeWidgetItem *node = tvWllbName->currentItem();
    return node && node->isSelected() ? node : nullptr;
}

// The root is the top-level item; a null node is not the root.
bool TfrmWLLB::isRoot(const QTreeWidgetItem *node) const {
    return node && !node->parent();
}

void TfrmWLLB::tvWllbNameChange() {
    QTreeWidgetItem *node = selectedNode();
    // The root has no row of its own, so it cannot be edited and has no parent under which a
    // sibling could go.
    const bool category = node && !isRoot(node);
    btnAppendTJ->setEnabled(category);
    btnEdit->setEnabled(category);
}

// For a root "Corp" with child "A" and grandchild "B", ParentPath(B, false) walks B, A and Corp,
// putting each caption plus a backslash in front, and gives "Corp\A\B\". ParentPath(Corp, true)
// gives "Corp", ParentPath(Corp, false) gives "Corp\", and a null parent gives an empty string.
QString TfrmWLLB::ParentPath(const QTreeWidgetItem *parent, bool adding) {
    if (!parent)
        return {};
    if (adding && !parent->parent())
        return parent->text(0);
    QStringList captions;
    for (const QTreeWidgetItem *n = parent; n; n = n->parent())
        captions.prepend(n->text(0) + QLatin1Char('\\'));
    return captions.join(QString());
}

// Counts the CodeTree rows with this ID in the 'Wllb' list. On a hit it shows a message under the
// caller's caption and returns true; the caller then returns without writing, and what was typed
// into the closed dialog is lost.
bool TfrmWLLB::codeExists(const QString &code, const QString &caption) {
    const bool exists =
        Database::shared()
            ->scalar(QStringLiteral(" SELECT count(*) FROM CodeTree WHERE ID = ? and Code = 'Wllb' "), {code})
            .toInt() > 0;
    if (exists)
        MessageBox(QStringLiteral("输入的类别编号已存在!"), caption, MsgIcon::Information, mbOK, mbOK);
    return exists;
}

void TfrmWLLB::addCategory(QTreeWidgetItem *parent, const QString &caption) {
    // The editor lives on the stack, so its boxes can be read after ExecuteEditor returns and
    // before the method ends.
    TfrmWllbEdit editor(this);
    editor.setWindowTitle(caption);
    editor.edtParent->setText(ParentPath(parent, true));
    if (!ExecuteEditor(editor))
        return;
    const QString code = editor.edtID->text();
    if (codeExists(code, caption))
        return;
    // A category directly under the root stores "--" as its parent, the code FillTree gives the
    // root; any other category stores its parent's own code.
    const QString parentCode = isRoot(parent) ? QStringLiteral("--") : CategoryCode(parent);
    // The row takes the typed code, name and note, the mnemonic codes the dialog worked out from
    // the name, and the current operator and time as creator. A failed insert is only logged.
    runStatement(
        QStringLiteral(" INSERT INTO CodeTree ([Code], [ID], [Name], [Parent], [Note], [PYJM], [WBJM], "
                       "[Creator], [CreateTime]) VALUES ('Wllb', ?, ?, ?, ?, ?, ?, ?, ?)"),
        {code, editor.edtName->text(), parentCode, editor.edtNote->text(), editor.edtPYJM->text(),
         editor.edtWBJM->text(), OperatorInfo().OperatorID, CurrentDateTime()});
    // The refill shows whatever was stored, and it also clears the selection.
    FillTree();
}

void TfrmWLLB::btnAppendTJClick() {
    QTreeWidgetItem *node = selectedNode();
    // A sibling needs a selected category other than the root. It goes under that category's
    // parent, which may be the root.
    if (!node || isRoot(node))
        return;
    addCategory(node->parent(), QStringLiteral("增加同级类别"));
}

void TfrmWLLB::btnAppendXJClick() {
    // Any selection may receive a sub-category; choosing the root produces a top-level category.
    if (QTreeWidgetItem *node = selectedNode())
        addCategory(node, QStringLiteral("增加下级类别"));
}

void TfrmWLLB::btnEditClick() {
    QTreeWidgetItem *node = selectedNode();
    if (!node || isRoot(node))
        return;
    const QString caption = QStringLiteral("修改类别");
    // The old code identifies the row both for reading it here and for the update below.
    const QString oldCode = CategoryCode(node);
    QSqlQuery row = Database::shared()->exec(
        QStringLiteral(" SELECT ID, Name, Note, PYJM, WBJM FROM CodeTree WHERE Code = 'Wllb' and ID = ? "),
        {oldCode});
    // If no row has that code, the handler returns without opening the dialog.
    if (!row.next())
        return;
    TfrmWllbEdit editor(this);
    editor.setWindowTitle(caption);
    // Setting edtName fires edtNameChange, which recomputes the hidden mnemonic boxes. The stored
    // PYJM and WBJM are set after it, so they are kept unless the user edits the name.
    editor.edtID->setText(row.value(0).toString());
    editor.edtName->setText(row.value(1).toString());
    editor.edtNote->setText(row.value(2).toString());
    editor.edtPYJM->setText(row.value(3).toString());
    editor.edtWBJM->setText(row.value(4).toString());
    // The path stops at the category's parent. With adding false, a top-level category shows the
    // root caption followed by a backslash.
    editor.edtParent->setText(ParentPath(node->parent(), false));
    if (!ExecuteEditor(editor))
        return;
    const QString newCode = editor.edtID->text();
    // The duplicate check runs only when the code has changed, because an unchanged code would
    // find its own row.
    if (newCode != oldCode && codeExists(newCode, caption))
        return;
    // The category and the parent code of its sub-categories change together or not at all.
    Database &db = *Database::shared();
    try {
        Transaction transaction(db);
        db.exec(
            QStringLiteral(" UPDATE CodeTree SET [ID] = ?, [Name] = ?, [Note] = ?, [PYJM] = ?, [WBJM] = ?, "
                           "[Mender] = ?, [ModifyTime] = ? WHERE [Code] = 'Wllb' and [ID] = ?"),
            {newCode, editor.edtName->text(), editor.edtNote->text(), editor.edtPYJM->text(),
             editor.edtWBJM->text(), OperatorInfo().OperatorID, CurrentDateTime(), oldCode});
        // Sub-categories whose Parent holds the old code are pointed at the new code; when the
        // code has not changed this writes the same value again.
        db.exec(QStringLiteral(" UPDATE CodeTree SET [Parent] = ? WHERE [Code] = 'Wllb' and [Parent] = ?"),
                {newCode, oldCode});
        // The commit is reached only after both updates have succeeded.
        transaction.commit();
    } catch (const DbError &e) {
        // The failure is only logged, and the tree is refilled in either case.
        AppendLog(QStringLiteral("物品类别: ") + e.message());
    }
    FillTree();
}

void TfrmWLLB::btnDeleteClick() {
    QTreeWidgetItem *node = selectedNode();
    // The root stands for "no parent" and has no row to delete.
    if (!node || isRoot(node))
        return;
    // Only a category without sub-categories can be deleted, judged by the child items the tree
    // currently shows.
    if (node->childCount() > 0) {
        MessageBox(node->text(0) + QStringLiteral("存在下级类别,请先删除下级类别再操作!"),
                   QStringLiteral("删除"), MsgIcon::Information, mbOK, mbOK);
        return;
    }
    // The question defaults to No, so a stray Enter keeps the category.
    if (MessageBox(QStringLiteral("确定要删除所选的类别吗?"), QStringLiteral("删除类别"), MsgIcon::Question,
                   mbYes | mbNo, mbNo) != mbYes)
        return;
    runStatement(QStringLiteral(" DELETE FROM CodeTree WHERE Code = 'Wllb' and ID = ? "),
                 {CategoryCode(node)});
    // The tree item is removed on the spot instead of refilling the tree, and the toolbar state is
    // then recomputed for whatever item is current afterwards.
    delete node;
    tvWllbNameChange();
}

void TfrmWLLB::btnPrintClick() {
    // The preview is a child window of the main window; it belongs to the screen that opened this
    // dialog, since the dialog itself is freed when it closes.
    PrintCategoryList(parentWidget());
}
