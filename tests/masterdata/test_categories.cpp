/*
 * Tests the category tree screen TfrmWLLB and its edit dialog: adding categories beside and below
 * a node, changing a code, deleting, and the dialog's own input checks. CategoryTest swaps the
 * screen's modal editor for a lambda that fills in prepared answers, presses OK and records the
 * parent path and code the dialog showed. Each test sets the answers, selects a node by code,
 * triggers a toolbar action, then checks the CodeTree and Stuff rows and the last message shown.
 * Screens are held through QPointer so TearDown deletes only those still alive.
 */
#include "MasterDataTest.h"
#include "untGlobalUI.h"
#include "untWllb.h"
#include "untWllbEdit.h"

#include <QPointer>
#include <QTest>

namespace {

// The category screen with its dialog answered by the test: each call of the dialog takes the
// next prepared answer (code, name; an empty code cancels) and records the parent path shown.
class CategoryTest : public MasterDataScreenTest {
protected:
    struct Answer {
        QString code, name;
    };
    TfrmWLLB *openScreen() {
        auto *screen = new TfrmWLLB;
        screen->ExecuteEditor = [this](TfrmWllbEdit &editor) {
            // The count and the recorded path and code are taken before deciding, so cancelled
            // calls are logged too.
            ++dialogs;
            paths << editor.edtParent->text();
            seenCodes << editor.edtID->text();
            // An empty list or an empty code means cancel; an empty-code answer is still consumed
            // so the next call takes the answer after it.
            if (answers.isEmpty() || answers.first().code.isEmpty()) {
                if (!answers.isEmpty())
                    answers.removeFirst();
                return false;
            }
            const Answer a = answers.takeFirst();
            editor.edtID->setText(a.code);
            editor.edtName->setText(a.name);
            // btn1Click runs the dialog's checks, and the dialog is Accepted only if they pass;
            // the refused-code cases in the tests below leave it not accepted and the screen
            // writes nothing.
            editor.btn1Click();
            return editor.result() == QDialog::Accepted;
        };
        screen->show();
        screens << screen;
        return screen;
    }
    void TearDown() override {
        // A screen that is already destroyed leaves a null QPointer, and deleting null does
        // nothing.
        for (const QPointer<TfrmWLLB> &s : screens)
            delete s.data();
        MasterDataScreenTest::TearDown();
    }
    void select(TfrmWLLB *screen, const QString &code) {
        QTreeWidgetItemIterator it(screen->tvWllbName);
        for (; *it; ++it) {
            // Nodes are matched by the code stored under kCategoryCodeRole; the root is found by
            // the company name, as the first test shows.
            if ((*it)->data(0, kCategoryCodeRole).toString() == code) {
                screen->tvWllbName->setCurrentItem(*it);
                (*it)->setSelected(true);
                return;
            }
        }
        // A non-fatal failure: the test goes on with whatever node was selected before.
        ADD_FAILURE() << "no node " << code.toStdString();
    }
    QString parentOf(const char *id) {
        return scalar(QStringLiteral("select Parent from CodeTree where Code = 'Wllb' and ID = ?"),
                      {QString::fromLatin1(id)})
            .toString();
    }

    QList<Answer> answers;
    QStringList paths, seenCodes;
    int dialogs = 0;
    QList<QPointer<TfrmWLLB>> screens;
};

// Trace: adding below the root stores parent "--", below 01 stores 01, beside 0101 stores 01 and
// beside 01 stores "--". The dialog shows the parent's path, either "示例公司" or "示例公司\01 五金\".
TEST_P(CategoryTest, AddingBesideAndBelowStoresTheParentAndRefusesATakenCode) {
    TfrmWLLB *screen = openScreen();
    // Right after the fill nothing is selected: the buttons do nothing.
    screen->btnAppendXJ->trigger();
    screen->btnAppendTJ->trigger();
    screen->btnEdit->trigger();
    screen->btnDelete->trigger();
    EXPECT_EQ(dialogs, 0);
    // Adding beside stays disabled until a non-root node is selected; the root also keeps it
    // disabled (checked next).
    EXPECT_FALSE(screen->btnAppendTJ->isEnabled());

    select(screen, QStringLiteral("示例公司")); // the root
    EXPECT_FALSE(screen->btnAppendTJ->isEnabled());
    answers = {{"01", "五金"}};
    screen->btnAppendXJ->trigger();
    EXPECT_EQ(parentOf("01"), QStringLiteral("--"));
    EXPECT_EQ(scalar(QStringLiteral("select PYJM from CodeTree where ID = '01'")).toString(),
              GetHZPY(QStringLiteral("五金")).toUpper());
    EXPECT_EQ(scalar(QStringLiteral("select Creator from CodeTree where ID = '01'")).toString(),
              QStringLiteral("clerk"));
    EXPECT_FALSE(scalar(QStringLiteral("select CreateTime from CodeTree where ID = '01'")).isNull());

    select(screen, QStringLiteral("01"));
    EXPECT_TRUE(screen->btnAppendTJ->isEnabled());
    answers = {{"0101", "螺丝"}};
    screen->btnAppendXJ->trigger();
    select(screen, QStringLiteral("0101"));
    answers = {{"0102", "螺母"}};
    screen->btnAppendTJ->trigger();
    EXPECT_EQ(parentOf("0101"), QStringLiteral("01"));
    EXPECT_EQ(parentOf("0102"), QStringLiteral("01"));
    select(screen, QStringLiteral("01"));
    answers = {{"02", "工具"}};
    screen->btnAppendTJ->trigger();
    EXPECT_EQ(parentOf("02"), QStringLiteral("--"));
    EXPECT_EQ(paths, QStringList({"示例公司", "示例公司\\01 五金\\", "示例公司\\01 五金\\", "示例公司"}));

    select(screen, QStringLiteral("02"));
    answers = {{"01", "重复"}};
    // The code 01 already exists, so the message carries the action's caption and the row count
    // and the old name are unchanged.
    screen->btnAppendTJ->trigger();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("输入的类别编号已存在!"));
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("增加同级类别"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CodeTree where Code = 'Wllb'")).toInt(), 4);
    EXPECT_EQ(scalar(QStringLiteral("select Name from CodeTree where ID = '01'")).toString(),
              QStringLiteral("五金"));
}

TEST_P(CategoryTest, ChangingACodeMovesTheSubCategoriesButNotTheItems) {
    // Changing 01 to 09 should move 0101 and 0102 under 09, while the item's LbID keeps the old
    // code 01.
    addCategory("01", "五金", "--");
    addCategory("0101", "螺丝", "01");
    addCategory("0102", "螺母", "01");
    addItem("01001", "扳手", "01");
    TfrmWLLB *screen = openScreen();
    select(screen, QStringLiteral("01"));
    answers = {{"09", "五金件"}};
    screen->btnEdit->trigger();
    // The edit dialog opens with the node's current code, and its path is the parent's path with a
    // trailing backslash.
    EXPECT_EQ(seenCodes, QStringList({"01"}));
    EXPECT_EQ(paths, QStringList({"示例公司\\"}));
    EXPECT_EQ(parentOf("0101"), QStringLiteral("09"));
    EXPECT_EQ(parentOf("0102"), QStringLiteral("09"));
    EXPECT_EQ(scalar(QStringLiteral("select PYJM from CodeTree where ID = '09'")).toString(),
              GetHZPY(QStringLiteral("五金件")).toUpper());
    EXPECT_EQ(scalar(QStringLiteral("select Mender from CodeTree where ID = '09'")).toString(),
              QStringLiteral("clerk"));
    EXPECT_EQ(scalar(QStringLiteral("select LbID from Stuff where ID = '01001'")).toString(),
              QStringLiteral("01"));
    // The refilled tree shows the sub-categories under the new code.
    select(screen, QStringLiteral("09"));
    EXPECT_EQ(screen->tvWllbName->currentItem()->childCount(), 2);

    // A code taken by another category is refused; nothing changes.
    select(screen, QStringLiteral("0101"));
    // 0102 belongs to another category, so the change is refused and 0101 keeps its parent 09.
    answers = {{"0102", "螺丝"}};
    screen->btnEdit->trigger();
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("修改类别"));
    EXPECT_EQ(parentOf("0101"), QStringLiteral("09"));
}

TEST_P(CategoryTest, DeletingRefusesParentsAsksAndLeavesTheItems) {
    addCategory("01", "五金", "--");
    addCategory("0101", "螺丝", "01");
    addItem("0101001", "螺丝钉", "0101");
    TfrmWLLB *screen = openScreen();
    select(screen, QStringLiteral("01"));
    // 01 still has the child 0101, so deletion is refused before any confirmation is asked.
    screen->btnDelete->trigger();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("01 五金存在下级类别,请先删除下级类别再操作!"));
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("删除"));

    select(screen, QStringLiteral("0101"));
    // The scripted No answers the confirmation and nothing is deleted; the later Yes removes 0101
    // but leaves the item pointing at 0101.
    testMessages().script({mbNo});
    screen->btnDelete->trigger();
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("删除类别"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CodeTree where Code = 'Wllb'")).toInt(), 2);
    testMessages().script({mbYes});
    screen->btnDelete->trigger();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CodeTree where Code = 'Wllb'")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select LbID from Stuff")).toString(), QStringLiteral("0101"));
    select(screen, QStringLiteral("01"));
    EXPECT_EQ(screen->tvWllbName->currentItem()->childCount(), 0);
}

TEST_P(CategoryTest, TheDialogTakesLettersAndDigitsAndWantsCodeAndName) {
    TfrmWllbEdit editor;
    editor.setWindowTitle(QStringLiteral("增加下级类别"));
    editor.show();
    // The code field drops anything that is not a letter or digit: "a 1-b.Z9" becomes "a1bZ9".
    QTest::keyClicks(editor.edtID, QStringLiteral("a 1-b.Z9"));
    EXPECT_EQ(editor.edtID->text(), QStringLiteral("a1bZ9"));
    editor.edtID->clear();
    // Checks come in order: an empty code is reported first, then an empty name, and the window
    // title serves as the message caption.
    editor.btn1Click();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("类别编号不能为空!"));
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("增加下级类别"));
    editor.edtID->setText(QStringLiteral("01"));
    editor.btn1Click();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("类别名称不能为空!"));
    EXPECT_NE(editor.result(), QDialog::Accepted);
    editor.edtName->setText(QStringLiteral("电器"));
    // Typing the name fills the wubi short code at once, in upper case.
    EXPECT_EQ(editor.edtWBJM->text(), GetWBBM(QStringLiteral("电器")).toUpper());
    editor.btn1Click();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
}

WARV_INSTANTIATE_BACKENDS(CategoryTest);

} // namespace
