/*
 * Tests the shared UI helpers: combo and category-tree filling from the database on both
 * back-ends, finding open screens by exact caption, and the widget message boxes. One fixture
 * builds a small category hierarchy; another builds a main window with two MDI screens and a
 * separate preview dialog. The message-box tests answer the modal box from a zero-delay timer,
 * which fires inside the box's own event loop.
 */
#include "TestDatabase.h"
#include "untGlobalUI.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace {

// ---- combo filler and category tree ---------------------------------------------------------

class FillTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A skipped test has no database, so nothing may be inserted.
        if (IsSkipped())
            return;
        // 01 has the children 0101 (with the child 010101) and 0102; 02 is a leaf; a category of
        // another list shares a parent key.
        const char *const rows[][3] = {{"02", "电器", "--"},
                                       {"01", "五金", "--"},
                                       {"0102", "钢板", "01"},
                                       {"0101", "螺丝", "01"},
                                       {"010101", "M6", "0101"}};
        // Rows go in out of order (02 before 01, 0102 before 0101), so the order the tests expect
        // comes from the fill, not from insertion.
        for (const auto &row : rows)
            addCategory(QStringLiteral("Wllb"), row[0], row[1], row[2]);
        addCategory(QStringLiteral("Other"), "09", "其它", "--");
    }
    void addCategory(const QString &list, const char *id, const char *name, const char *parent) {
        db().exec(QStringLiteral("insert into CodeTree ([Code], ID, [Name], Parent) values (?, ?, ?, ?)"),
                  {list, QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(parent)});
    }
    QTreeWidgetItem *find(QTreeWidget &tree, const char *code) {
        // Walks every item depth first; null when no item carries the code.
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            if (CategoryCode(*it) == QString::fromLatin1(code))
                return *it;
        return nullptr;
    }
};

TEST_P(FillTest, ComboBoxesGetParallelColumns) {
    db().exec(QStringLiteral("insert into Ck (ID, [Name]) values ('001', '主仓库'), ('002', 'O''Neil仓')"));
    QComboBox ids;
    QComboBox names;
    // The stale entry must be replaced: the counts below expect only the two query rows.
    ids.addItem(QStringLiteral("stale"));
    // The parameter excludes 009, and the doubled quote makes the stored name contain a single
    // apostrophe.
    FillComboBoxes(QStringLiteral("select ID, [Name] from Ck where ID <> ? order by ID"),
                   {QStringLiteral("009")}, {&ids, &names});
    ASSERT_EQ(ids.count(), 2);
    ASSERT_EQ(names.count(), 2);
    EXPECT_EQ(ids.itemText(0), QStringLiteral("001"));
    EXPECT_EQ(names.itemText(0), QStringLiteral("主仓库"));
    EXPECT_EQ(ids.itemText(1), QStringLiteral("002"));
    EXPECT_EQ(names.itemText(1), QStringLiteral("O'Neil仓"));
    // A failing query must throw DbError rather than leave the boxes half filled.
    EXPECT_THROW(FillComboBoxes(QStringLiteral("select ID from NoSuchTable"), {}, {&ids}), DbError);
}

TEST_P(FillTest, TreeCarriesCodesUnderTheRoot) {
    QTreeWidget tree;
    // The list name is lower case while the rows say Wllb, so the match must ignore case on both
    // back-ends. With the flag set, items read "code name" and are expanded.
    FillCategoryTree(&tree, QStringLiteral("--"), true, QStringLiteral("wllb"), QStringLiteral("示例公司"));
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree.topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("示例公司"));
    EXPECT_EQ(CategoryCode(root), QStringLiteral("示例公司"));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("01 五金"));
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("02 电器"));
    QTreeWidgetItem *screws = find(tree, "0101");
    ASSERT_TRUE(screws);
    EXPECT_EQ(screws->parent(), root->child(0));
    ASSERT_EQ(screws->childCount(), 1);
    EXPECT_EQ(screws->child(0)->text(0), QStringLiteral("010101 M6"));
    EXPECT_FALSE(find(tree, "09")) << "categories of another list stay out";
    EXPECT_TRUE(screws->isExpanded() && root->isExpanded());

    // Without the flag items show names only, and the old tree is cleared rather than added to.
    FillCategoryTree(&tree, QStringLiteral("--"), false, QStringLiteral("Wllb"), QStringLiteral("所有类别"));
    EXPECT_EQ(tree.topLevelItemCount(), 1) << "a refill replaces the tree";
    EXPECT_EQ(find(tree, "0102")->text(0), QStringLiteral("钢板"));
}

TEST_P(FillTest, InListOfLeafNodeAndRoot) {
    QTreeWidget tree;
    FillCategoryTree(&tree, QStringLiteral("--"), true, QStringLiteral("Wllb"), QStringLiteral("示例公司"));
    EXPECT_EQ(CategoryInList(find(tree, "02")), QStringList{QStringLiteral("02")});
    // The list holds the item itself and then its whole subtree, depth first. The root contributes
    // its caption.
    EXPECT_EQ(CategoryInList(find(tree, "01")),
              (QStringList{QStringLiteral("01"), QStringLiteral("0101"), QStringLiteral("010101"),
                           QStringLiteral("0102")}));
    EXPECT_EQ(CategoryInList(tree.topLevelItem(0)),
              (QStringList{QStringLiteral("示例公司"), QStringLiteral("01"), QStringLiteral("0101"),
                           QStringLiteral("010101"), QStringLiteral("0102"), QStringLiteral("02")}));

    // The bound list selects the items of a category and all categories below it.
    for (const char *item : {"A:0101", "B:010101", "C:02", "D:0102", "E:99"}) {
        const QString entry = QString::fromLatin1(item);
        db().exec(QStringLiteral("insert into Stuff (ID, LbID) values (?, ?)"),
                  {entry.section(QLatin1Char(':'), 0, 0), entry.section(QLatin1Char(':'), 1)});
    }
    const SqlFragment in = CategoryInCondition(find(tree, "0101"));
    // One placeholder each for 0101 and 010101.
    EXPECT_EQ(in.sql, QStringLiteral("(?, ?)"));
    QSqlQuery q = db().exec(QStringLiteral("select ID from Stuff where LbID in ") + in.sql +
                                QStringLiteral(" order by ID"),
                            in.values);
    QStringList ids;
    while (q.next())
        ids << q.value(0).toString();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_P(FillTest, CategoryWhoseCodeIsTheRootKeyDoesNotMakeTheFillEndless) {
    // Its children are the root's children again; each category is placed once.
    addCategory(QStringLiteral("Wllb"), "--", "无父类", "--");
    QTreeWidget tree;
    FillCategoryTree(&tree, QStringLiteral("--"), true, QStringLiteral("Wllb"), QStringLiteral("示例公司"));
    int items = 0;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        ++items;
    // Seven items: the root, the five Wllb categories, and the "--" category itself, placed once.
    EXPECT_EQ(items, 7);
}

WARV_INSTANTIATE_BACKENDS(FillTest);

// ---- open-screen lookup ---------------------------------------------------------------------

class OpenScreenLookup : public ::testing::Test {
protected:
    // A main window with two MDI screens and a separate top-level preview dialog. processEvents
    // lets the windows show before the lookups.
    void SetUp() override {
        main = std::make_unique<QMainWindow>();
        main->setWindowTitle(QStringLiteral("仓库管理系统"));
        area = new QMdiArea(main.get());
        main->setCentralWidget(area);
        receipts = addScreen(QStringLiteral("入库单"));
        issues = addScreen(QStringLiteral("出库单"));
        main->show();
        preview = std::make_unique<QDialog>();
        preview->setWindowTitle(QStringLiteral("仓库信息打印预览"));
        preview->show();
        QApplication::processEvents();
    }

    QMdiSubWindow *addScreen(const QString &caption) {
        auto *w = new QWidget;
        w->setWindowTitle(caption);
        QMdiSubWindow *sub = area->addSubWindow(w);
        sub->show();
        return sub;
    }

    std::unique_ptr<QMainWindow> main;
    QMdiArea *area = nullptr;
    QMdiSubWindow *receipts = nullptr;
    QMdiSubWindow *issues = nullptr;
    std::unique_ptr<QDialog> preview;
};

TEST_F(OpenScreenLookup, FindsChildScreensAndWindowsByExactCaption) {
    const int receiptsIndex = FindOpenScreen(QStringLiteral("入库单"), false);
    ASSERT_GE(receiptsIndex, 0);
    EXPECT_EQ(OpenScreens().at(receiptsIndex), receipts);
    const int previewIndex = FindOpenScreen(QStringLiteral("仓库信息打印预览"), false);
    ASSERT_GE(previewIndex, 0);
    EXPECT_EQ(OpenScreens().at(previewIndex), preview.get());
    EXPECT_EQ(OpenScreenByCaption(QStringLiteral("仓库管理系统")), main.get());
    // Matching is exact: a prefix or a trailing space finds nothing.
    EXPECT_EQ(FindOpenScreen(QStringLiteral("入库"), false), -1);
    EXPECT_EQ(FindOpenScreen(QStringLiteral("入库单 "), false), -1);

    // A closed sub-window and a hidden dialog both stop counting as open.
    issues->close();
    QApplication::processEvents();
    EXPECT_EQ(FindOpenScreen(QStringLiteral("出库单"), false), -1) << "a closed screen is not open";
    preview->hide();
    EXPECT_EQ(FindOpenScreen(QStringLiteral("仓库信息打印预览"), false), -1);
}

TEST_F(OpenScreenLookup, ShowBringsTheScreenForward) {
    area->setActiveSubWindow(issues);
    receipts->showMinimized();
    // With the flag true, the minimised screen is restored and made active.
    ASSERT_GE(FindOpenScreen(QStringLiteral("入库单"), true), 0);
    EXPECT_EQ(area->activeSubWindow(), receipts);
    EXPECT_FALSE(receipts->isMinimized());
    EXPECT_EQ(area->activeSubWindow(), receipts);
    EXPECT_GE(FindOpenScreen(QStringLiteral("出库单"), false), 0);
    EXPECT_EQ(area->activeSubWindow(), receipts) << "without the flag nothing moves";
}

// ---- message boxes --------------------------------------------------------------------------

TEST(WidgetMessageBoxes, ShowCaptionIconButtonsAndDefault) {
    WidgetMessages messages;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
    // The zero-delay timer runs inside the modal box's event loop, so it can read the box and
    // click it. A failed ASSERT here only leaves the lambda.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttonCount = int(box->buttons().size());
        // The request's default is mbNo, so clicking the default must make show return mbNo.
        box->defaultButton()->click();
    });
    EXPECT_EQ(messages.show(
                  {QStringLiteral("删除吗?"), QStringLiteral("询问"), MsgIcon::Question, mbYes | mbNo, mbNo}),
              mbNo);
    EXPECT_EQ(caption, QStringLiteral("询问"));
    EXPECT_EQ(text, QStringLiteral("删除吗?"));
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(buttonCount, 2);

    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        // Clicking Yes must override the default button.
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(messages.show(
                  {QStringLiteral("继续?"), QStringLiteral("询问"), MsgIcon::Question, mbYes | mbNo, mbNo}),
              mbYes);
}

} // namespace
