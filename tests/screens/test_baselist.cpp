/*
 * Drives the list base screen over the Ck table on SQLite: button enabling against the row count,
 * keyboard shortcuts, title-click sorting, the date menu, Esc closing, the status-bar modification
 * line, export and a failing append. The fixture pins the clock, which the date-menu test depends
 * on. TearDown also resets any save-dialog chooser a test installed.
 */
#include "ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace screentest;

namespace {

class ListTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        setPinnedNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    }
    void TearDown() override {
        if (IsSkipped()) {
            BackendTest::TearDown();
            return;
        }
        delete list.data();
        TSaveDialog::setChooser(nullptr);
        clearPinnedNow();
        BackendTest::TearDown();
    }
    // modifyTime and mender default to null, so rows can be stored without a modification record.
    void addWarehouse(const char *id, const char *name, const QVariant &modifyTime = QVariant(),
                      const char *mender = nullptr) {
        db().exec(QStringLiteral("insert into Ck (ID, Name, ModifyTime, Mender) values (?, ?, ?, ?)"),
                  {QString::fromLatin1(id), QString::fromUtf8(name), modifyTime,
                   mender ? QVariant(QString::fromUtf8(mender)) : QVariant()});
    }
    // Passing false leaves the query closed after showing, for the closed-data-set test.
    TestList *show(bool open = true) {
        list = new TestList;
        list->openOnShow = open;
        list->showScreen();
        return list;
    }
    QPointer<TestList> list;
};

// With no rows, the record buttons are off and both export and double-click do nothing. Ctrl+Enter
// still reaches the view operation and Ctrl+N reaches append, even from the date field, while
// Ctrl+P prints nothing.
TEST_P(ListTest, AnEmptyListOffersNoRecordButtonsButCtrlEnterStillViews) {
    show();
    for (const char *name : {"btnEdit", "btnDelete", "btnPrior", "btnNext", "btnPrint"})
        EXPECT_FALSE(action(list, name)->isEnabled()) << name;
    EXPECT_TRUE(action(list, "btnRefresh")->isEnabled());
    bool asked = false;
    TSaveDialog::setChooser([&](QWidget *, const QString &, QString *, int *) { return asked = true; });
    action(list, "btnExport")->trigger();
    list->grdListDblClick();
    EXPECT_FALSE(asked);
    EXPECT_EQ(list->viewed, 0);

    pressKey(list->grdList->view(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(list->viewed, 1);
    pressKey(list->dtp1, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(list->printed, 0);
    pressKey(list->dtp1, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(list->appended, 1);
}

// Clicking the name title sorts ascending and marks the column Down. After 刷新 the marker is kept
// and the first row is 002, which matches it.
TEST_P(ListTest, ATitleSortKeepsItsMarkerAndItsOrderAcrossARefresh) {
    addWarehouse("001", "乙库");
    addWarehouse("002", "甲库");
    show();
    list->grdListTitleBtnClick(1); // 名称, ascending in pinyin order: 甲 before 乙
    EXPECT_EQ(list->grdList->sortMarker(1), SortMarker::Down);
    action(list, "btnRefresh")->trigger();
    // What the marker says is what the rows show.
    EXPECT_EQ(list->grdList->sortMarker(1), SortMarker::Down);
    EXPECT_EQ(list->query->value(QStringLiteral("ID")).toString(), QStringLiteral("002"));
}

// With rows, the record buttons are enabled. F5 from the date field refreshes the list, and the
// footer's count cell follows the new row count.
TEST_P(ListTest, ButtonsFollowRowsAndShortcutsReachTheOperations) {
    addWarehouse("001", "原料库");
    addWarehouse("002", "成品库");
    show();
    for (const char *name : {"btnEdit", "btnPrior", "btnNext", "btnPrint"})
        EXPECT_TRUE(action(list, name)->isEnabled()) << name;
    // "删除" is hidden in the base; a list that shows it finds it enabled.
    action(list, "btnDelete")->setVisible(true);
    EXPECT_TRUE(action(list, "btnDelete")->isEnabled());
    action(list, "btnNext")->trigger();
    EXPECT_EQ(list->query->recNo(), 1);
    action(list, "btnEdit")->trigger();
    EXPECT_EQ(list->edited, 1);
    pressKey(list->grdList->view(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(list->printed, 1);
    addWarehouse("003", "辅料库");
    pressKey(list->dtp1, Qt::Key_F5);
    EXPECT_EQ(list->query->recordCount(), 3);
    EXPECT_EQ(list->grdList->footer()->cellText(1), QStringLiteral("3"));
}

// A title click on a closed query sets no sort. After opening, the rows are in insertion order, so
// 002 comes first.
TEST_P(ListTest, TitleClickOnAClosedDataSetDoesNothing) {
    addWarehouse("002", "乙");
    addWarehouse("001", "甲");
    show(false);
    emit list->grdList->view()->horizontalHeader()->sectionClicked(0);
    EXPECT_TRUE(list->query->sort().isEmpty());
    EXPECT_TRUE(action(list, "btnRefresh")->isEnabled());
    list->query->open();
    EXPECT_EQ(list->query->value(QStringLiteral("ID")).toString(), QStringLiteral("002"));
    // Open now: the next click sorts (the marker the grid toggled decides the direction).
    emit list->grdList->view()->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(list->query->sort(), QStringLiteral("ID DESC"));
}

// The year submenu lists months only up to the pinned month. Picking one sets the range to that
// whole month, including the leap day, and 今天 sets the end date to the pinned day.
TEST_P(ListTest, InMarchTheYearItemHoldsThreeMonthsAndMonthTwoIsFebruary) {
    show();
    QAction *year = list->pmDate->actions().first();
    ASSERT_TRUE(year->menu());
    EXPECT_EQ(year->text(), QStringLiteral("2024"));
    QStringList months;
    for (QAction *a : year->menu()->actions())
        months << a->text();
    EXPECT_EQ(months, QStringList({"1月", "2月", "3月"}));
    year->menu()->actions().at(1)->trigger();
    EXPECT_EQ(list->dtp1->date(), QDate(2024, 2, 1));
    EXPECT_EQ(list->dtp2->date(), QDate(2024, 2, 29));
    action(list, "miLastMonth")->trigger();
    EXPECT_EQ(list->dtp1->date(), QDate(2024, 2, 1));
    action(list, "miToday")->trigger();
    EXPECT_EQ(list->dtp2->date(), QDate(2024, 3, 15));
}

TEST_P(ListTest, EscClosesTheListFromTheGridAsFromAnyControl) {
    addWarehouse("001", "原料库");
    show();
    pressKey(list->grdList->view(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(list.isNull());
    show();
    pressKey(list->dtp2, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(list.isNull());
}

// Panel 1 shows the modification line only for a row whose ModifyTime is set, and clears it again
// when moving back.
TEST_P(ListTest, ModificationLineIsClearedWhenModifyTimeIsNull) {
    addWarehouse("001", "甲", QVariant(), "张三");
    addWarehouse("002", "乙", QDateTime(QDate(2024, 3, 1), QTime(8, 0)), "李四");
    show();
    EXPECT_TRUE(list->StatusBar1->panelText(1).isEmpty());
    action(list, "btnNext")->trigger();
    EXPECT_EQ(list->StatusBar1->panelText(1), QStringLiteral("最近修改时间:2024-03-01 08:00:00 修改人:李四"));
    action(list, "btnPrior")->trigger();
    EXPECT_TRUE(list->StatusBar1->panelText(1).isEmpty());
}

TEST_P(ListTest, ExportWritesTheChosenKindOfFile) {
    addWarehouse("001", "原料库");
    show();
    QTemporaryDir dir;
    int kind = 1;
    // Replaces the save dialog. It checks the filter string and returns a file name without an
    // extension plus the filter index, 1 for xlsx or 2 for html; the export adds the matching
    // extension.
    TSaveDialog::setChooser([&](QWidget *, const QString &filter, QString *file, int *index) {
        EXPECT_EQ(filter, QStringLiteral("EXCEL文件|*.xlsx|HTML文件|*.html"));
        *file = dir.filePath(kind == 1 ? QStringLiteral("list") : QStringLiteral("page"));
        *index = kind;
        return true;
    });
    action(list, "btnExport")->trigger();
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("list.xlsx"))).isFile());
    EXPECT_TRUE(testMessages().lastText().startsWith(QStringLiteral("导出文件成功")));
    kind = 2;
    action(list, "btnExport")->trigger();
    QFile html(dir.filePath(QStringLiteral("page.html")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("原料库")));
    EXPECT_TRUE(text.contains(QStringLiteral("编号")));
}

// A failing append must not leave 新增 disabled, while the append attempt is still counted.
TEST_P(ListTest, NewButtonIsEnabledAgainWhenStartingARecordFails) {
    show();
    list->failAppend = true;
    action(list, "btnAppend")->trigger();
    EXPECT_TRUE(action(list, "btnAppend")->isEnabled());
    EXPECT_EQ(list->appended, 1);
}

// Runs only on SQLite, with backendName naming the instance.
INSTANTIATE_TEST_SUITE_P(Sqlite, ListTest, ::testing::Values(Backend::Sqlite), backendName);

} // namespace
