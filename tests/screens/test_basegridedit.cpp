/*
 * Drives the grid-editing base screen, where rows of the Ck table are added, edited and deleted in
 * place, through its toolbar buttons, keys and close protocol on each backend. While a row is
 * being edited, the 新增 button reads 保存 and 编辑 reads 取消. Tests therefore trigger the same action
 * twice: once to start a row and once to post it. The fixture pins the clock and the operator name
 * so the audit columns can be compared, and TearDown deletes any screen still alive before
 * restoring both.
 */
#include "ScreenTestSupport.h"

#include <gtest/gtest.h>

using namespace screentest;

namespace {

class GridEditTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        setPinnedNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
        savedOperator = OperatorInfo();
        OperatorInfo().OperatorName = QStringLiteral("测试员");
    }
    void TearDown() override {
        if (IsSkipped()) {
            BackendTest::TearDown();
            return;
        }
        delete screen.data();
        OperatorInfo() = savedOperator;
        clearPinnedNow();
        BackendTest::TearDown();
    }
    // Inserts a warehouse directly, reading the name as UTF-8 so the Chinese literals survive.
    void addWarehouse(const char *id, const char *name) {
        db().exec(QStringLiteral("insert into Ck (ID, Name) values (?, ?)"),
                  {QString::fromLatin1(id), QString::fromUtf8(name)});
    }
    TestGridEdit *show() {
        screen = new TestGridEdit;
        screen->showScreen();
        return screen;
    }
    int rows() { return db().scalar(QStringLiteral("select count(*) from Ck")).toInt(); }
    QPointer<TestGridEdit> screen;
    TOperatorInfo savedOperator;
};

// Starting a row relabels the buttons and disables navigation, refresh, delete and print. Posting
// restores the 新增 caption and writes Creator and Creatime from the pinned operator and clock.
TEST_P(GridEditTest, CaptionsCarryTheRowStateAndAuditFieldsAreSet) {
    show();
    action(screen, "btnAppend")->trigger();
    EXPECT_EQ(action(screen, "btnAppend")->text(), QStringLiteral("保存"));
    EXPECT_EQ(ToolButtonImage(action(screen, "btnAppend")), 0);
    EXPECT_EQ(action(screen, "btnEdit")->text(), QStringLiteral("取消"));
    for (const char *name : {"btnPrior", "btnNext", "btnRefresh", "btnDelete", "btnPrint"})
        EXPECT_FALSE(action(screen, name)->isEnabled()) << name;
    screen->query->setValue(QStringLiteral("ID"), QStringLiteral("001"));
    action(screen, "btnAppend")->trigger(); // reads "保存": posts
    EXPECT_EQ(action(screen, "btnAppend")->text(), QStringLiteral("新增"));
    EXPECT_EQ(ToolButtonImage(action(screen, "btnEdit")), 15);
    EXPECT_EQ(db().scalar(QStringLiteral("select Creator from Ck where ID = '001'")).toString(),
              QStringLiteral("测试员"));
    // Creatime goes through the dialect's fromDb before the comparison, so the check holds
    // whatever form the backend returns.
    EXPECT_EQ(
        db().dialect().fromDb(db().scalar(QStringLiteral("select Creatime from Ck")), true).toDateTime(),
        QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    EXPECT_TRUE(action(screen, "btnDelete")->isEnabled());
}

// A key typed into a browsed cell starts edit mode by itself, stamps Mender and opens an inline
// line edit holding the typed text. Return commits the cell and moves the selection one column
// right, from 1 to 2.
TEST_P(GridEditTest, TypingIntoABrowsedCellStartsEditingBySelf) {
    addWarehouse("001", "原料库");
    show();
    screen->grdList->setSelectedColumn(1);
    screen->grdList->view()->setFocus();
    // The window is made active so that QApplication::focusWidget() below reports the inline
    // editor.
    QApplication::setActiveWindow(screen);
    QTest::keyClicks(screen->grdList->view(), QStringLiteral("X"));
    EXPECT_EQ(screen->query->state(), DataSetState::Edit);
    EXPECT_EQ(action(screen, "btnAppend")->text(), QStringLiteral("保存"));
    EXPECT_EQ(action(screen, "btnEdit")->text(), QStringLiteral("取消"));
    EXPECT_EQ(screen->query->value(QStringLiteral("Mender")).toString(), QStringLiteral("测试员"));
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QLineEdit *>(editor));
    EXPECT_EQ(qobject_cast<QLineEdit *>(editor)->text(), QStringLiteral("X"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(screen->query->value(QStringLiteral("Name")).toString(), QStringLiteral("X"));
    EXPECT_EQ(screen->grdList->selectedColumn(), 2);
    action(screen, "btnAppend")->trigger();
    EXPECT_EQ(db().scalar(QStringLiteral("select Name from Ck")).toString(), QStringLiteral("X"));
    EXPECT_EQ(db().scalar(QStringLiteral("select Mender from Ck")).toString(), QStringLiteral("测试员"));
}

// Return moves across columns. On the last column, an unchanged new row is dropped and a fresh one
// is started at column 0, so the table stays empty with one cached row. A changed row is posted
// first, and then another new row follows.
TEST_P(GridEditTest, EnterOnTheLastColumnOfAnUntouchedNewRowStartsAnotherAndDropsIt) {
    show();
    action(screen, "btnAppend")->trigger();
    screen->grdList->setSelectedColumn(0);
    pressKey(screen->grdList->view(), Qt::Key_Return);
    EXPECT_EQ(screen->grdList->selectedColumn(), 1);
    screen->grdList->setSelectedColumn(screen->grdList->lastVisibleColumn());
    pressKey(screen->grdList->view(), Qt::Key_Return);
    EXPECT_EQ(screen->query->state(), DataSetState::Insert);
    EXPECT_EQ(screen->query->rowCount(), 1);
    EXPECT_EQ(screen->grdList->selectedColumn(), 0);
    EXPECT_EQ(rows(), 0);
    // A changed new row is posted by Enter on the last column.
    screen->query->setValue(QStringLiteral("ID"), QStringLiteral("005"));
    screen->grdList->setSelectedColumn(screen->grdList->lastVisibleColumn());
    pressKey(screen->grdList->view(), Qt::Key_Return);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(screen->query->state(), DataSetState::Insert);
}

// The first Esc cancels the edit, restores the stored name and leaves the screen alive through
// settle(). The second Esc, with nothing pending, closes the screen without a question.
TEST_P(GridEditTest, EscCancelsTheRowAndASecondEscCloses) {
    addWarehouse("001", "原料库");
    show();
    action(screen, "btnEdit")->trigger();
    screen->query->setValue(QStringLiteral("Name"), QStringLiteral("改"));
    pressKey(screen->grdList->view(), Qt::Key_Escape);
    EXPECT_EQ(screen->query->state(), DataSetState::Browse);
    EXPECT_EQ(screen->query->value(QStringLiteral("Name")).toString(), QStringLiteral("原料库"));
    settle();
    ASSERT_FALSE(screen.isNull());
    pressKey(screen->grdList->view(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(screen.isNull());
    EXPECT_TRUE(testMessages().shown().isEmpty());
}

// Extra SQL appended to the query narrows it to 001. 刷新 reloads from the base statement, so both
// rows come back and no where clause remains.
TEST_P(GridEditTest, RefreshDropsAFilterLineASubclassAppended) {
    addWarehouse("001", "甲");
    addWarehouse("002", "乙");
    show();
    screen->query->close();
    screen->query->addSql(QStringLiteral("where ID = ?"), {QStringLiteral("001")});
    screen->query->open();
    EXPECT_EQ(screen->query->recordCount(), 1);
    action(screen, "btnRefresh")->trigger();
    EXPECT_EQ(screen->query->recordCount(), 2);
    EXPECT_FALSE(screen->query->sql().contains(QStringLiteral("where")));
}

// The save-dialog chooser is replaced by a lambda that records any call; with no rows, export must
// never reach it. It is reset straight after so later code gets the default.
TEST_P(GridEditTest, AnEmptyTableOffersNoDeletePrintOrExport) {
    show();
    EXPECT_FALSE(action(screen, "btnDelete")->isEnabled());
    EXPECT_FALSE(action(screen, "btnPrint")->isEnabled());
    bool asked = false;
    TSaveDialog::setChooser([&](QWidget *, const QString &, QString *, int *) { return asked = true; });
    action(screen, "btnExport")->trigger();
    TSaveDialog::setChooser(nullptr);
    EXPECT_FALSE(asked);
}

// No keeps the row; yes deletes it.
TEST_P(GridEditTest, DeleteAsksFirst) {
    addWarehouse("001", "甲");
    show();
    testMessages().script({mbNo});
    action(screen, "btnDelete")->trigger();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("确定要删除该条记录吗?"));
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("删除"));
    testMessages().script({mbYes});
    action(screen, "btnDelete")->trigger();
    EXPECT_EQ(rows(), 0);
}

// Closing with a duplicate new row and answering yes tries to save. The failure notice follows the
// yes/no/cancel question, and the row stays in insert state with its input. Cancel then keeps the
// screen open; no closes it without writing, leaving the one seeded row.
TEST_P(GridEditTest, ClosingWithADuplicateCodeAndYesKeepsTheRowBeingEdited) {
    addWarehouse("001", "甲");
    show();
    action(screen, "btnAppend")->trigger();
    screen->query->setValue(QStringLiteral("ID"), QStringLiteral("001"));
    screen->query->setValue(QStringLiteral("Name"), QStringLiteral("重复"));

    testMessages().script({mbYes});
    EXPECT_FALSE(screen->closeScreen());
    ASSERT_EQ(testMessages().shown().size(), 2);
    EXPECT_EQ(testMessages().shown().at(0).text, QStringLiteral("数据已变动,是否需要保存数据?"));
    EXPECT_EQ(testMessages().shown().at(0).caption, QStringLiteral("退出"));
    EXPECT_EQ(testMessages().shown().at(0).buttons, mbYes | mbNo | mbCancel);
    EXPECT_EQ(testMessages().shown().at(1).text,
              QStringLiteral("保存数据失败,请检查编码不可重复且不可为空值"));
    EXPECT_EQ(testMessages().shown().at(1).caption, QStringLiteral("保存"));
    EXPECT_EQ(screen->query->state(), DataSetState::Insert);
    EXPECT_EQ(screen->query->value(QStringLiteral("Name")).toString(), QStringLiteral("重复"));

    testMessages().script({mbCancel});
    EXPECT_FALSE(screen->closeScreen());
    testMessages().script({mbNo});
    EXPECT_TRUE(screen->closeScreen());
    settle();
    EXPECT_EQ(rows(), 1);
}

// A missing ID fails the save with the same message as a duplicate, and nothing is written.
TEST_P(GridEditTest, AnEmptyCodeIsRefusedLikeADuplicate) {
    show();
    action(screen, "btnAppend")->trigger();
    screen->query->setValue(QStringLiteral("Name"), QStringLiteral("无编号"));
    action(screen, "btnAppend")->trigger();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("保存数据失败,请检查编码不可重复且不可为空值"));
    EXPECT_EQ(screen->query->state(), DataSetState::Insert);
    EXPECT_EQ(rows(), 0);
}

// Insert adds a row before the current one (recNo 0), and Down off a changed row posts it. Down on
// the last row appends a new row, but not from an untouched new row; Down with KeypadModifier acts
// the same. rowCount 5 is four stored rows plus the new one.
TEST_P(GridEditTest, InsertAddsARowAndDownOnTheLastRowAppendsOne) {
    addWarehouse("001", "甲");
    addWarehouse("002", "乙");
    show();
    QWidget *grid = screen->grdList->view();
    pressKey(grid, Qt::Key_Insert);
    EXPECT_EQ(screen->query->state(), DataSetState::Insert);
    EXPECT_EQ(screen->query->recNo(), 0); // before the current row
    EXPECT_EQ(action(screen, "btnAppend")->text(), QStringLiteral("保存"));
    screen->query->setValue(QStringLiteral("ID"), QStringLiteral("000"));
    pressKey(grid, Qt::Key_Down); // not the last row: moves on, the new row is written
    EXPECT_EQ(screen->query->state(), DataSetState::Browse);
    EXPECT_EQ(rows(), 3);

    screen->query->last();
    pressKey(grid, Qt::Key_Down);
    EXPECT_EQ(screen->query->state(), DataSetState::Insert);
    EXPECT_EQ(screen->query->rowCount(), 4);
    EXPECT_EQ(screen->query->recNo(), 3);
    pressKey(grid, Qt::Key_Down); // an untouched new row gets no follower
    EXPECT_EQ(screen->query->rowCount(), 4);
    screen->query->setValue(QStringLiteral("ID"), QStringLiteral("003"));
    pressKey(grid, Qt::Key_Down, Qt::KeypadModifier);
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(screen->query->state(), DataSetState::Insert);
    EXPECT_EQ(screen->query->rowCount(), 5);

    // A grid that is not editable adds nothing.
    screen->query->cancel();
    screen->grdList->setEditable(false);
    pressKey(grid, Qt::Key_Insert);
    pressKey(grid, Qt::Key_Down);
    EXPECT_EQ(screen->query->state(), DataSetState::Browse);
    EXPECT_EQ(screen->query->rowCount(), 4);
}

// Gives every new row a code of its own, as the warehouse screen does.
class DefaultCodeGridEdit : public TestGridEdit {
public:
    // Runs the base post-insert handling first and then fills ID, so a new row carries a value
    // nobody typed.
    void DataSetAfterInsert(TDataSet &ds) override {
        TestGridEdit::DataSetAfterInsert(ds);
        ds.setValue(QStringLiteral("ID"), QStringLiteral("009"));
    }
};

// Even with a preset ID, saving an untouched row shows one notice and writes nothing, while the
// same row with a Name typed is written. Closing with the next untouched row asks nothing, so the
// message count stays at 1.
TEST_P(GridEditTest, SavingAnUntouchedNewRowSaysWhyNothingWasSaved) {
    screen = new DefaultCodeGridEdit;
    screen->showScreen();
    action(screen, "btnAppend")->trigger();
    action(screen, "btnAppend")->trigger(); // "保存" with nothing typed
    ASSERT_EQ(testMessages().shown().size(), 1);
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("新增的行还没有输入任何数据,没有保存。"));
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("保存"));
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(screen->query->state(), DataSetState::Insert);
    // Typed into, the same row is written; closing with an untouched one asks nothing.
    screen->query->setValue(QStringLiteral("Name"), QStringLiteral("新库"));
    action(screen, "btnAppend")->trigger();
    EXPECT_EQ(rows(), 1);
    action(screen, "btnAppend")->trigger();
    EXPECT_TRUE(screen->closeScreen());
    EXPECT_EQ(testMessages().shown().size(), 1);
    settle();
    EXPECT_EQ(rows(), 1);
}

WARV_INSTANTIATE_BACKENDS(GridEditTest);

} // namespace
