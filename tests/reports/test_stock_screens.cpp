/*
 * Widget tests of the stock screens, run once per database backend, over one seeded ledger. SetUp
 * adds two warehouses, a category tree, two items with stock limits and three posted movements.
 * Each test opens a screen with open<T>(), drives its widgets and reads the grid through column().
 * Every expected number comes from the SetUp movements: item A holds 150 at 2.00 in warehouse 002,
 * and item B has 10 in and 4 out at 5.00 in warehouse 001, leaving 6.
 */
#include "ReportScreenTest.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "untDates.h"
#include "untJxcList.h"
#include "untJxcMaster.h"
#include "untKcdqb.h"
#include "untKcl.h"
#include "untPeriodBalances.h"
#include "untPosting.h"
#include "untRecords.h"
#include "untReportPreview.h"
#include "untSettings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

namespace {

class StockScreenTest : public ReportScreenTest {
protected:
    // An unavailable backend marks the test skipped, and SetUp must return before touching the
    // database.
    void SetUp() override {
        ReportScreenTest::SetUp();
        if (IsSkipped())
            return;
        exec({"insert into Ck (ID, Name) values ('001', '一号库')",
              "insert into Ck (ID, Name) values ('002', '二号库')",
              "insert into CodeTree ([Code], ID, Name, Parent) values ('Wllb', '01', '五金', '--')",
              "insert into CodeTree ([Code], ID, Name, Parent) values ('Wllb', '0101', '螺丝', '01')",
              "insert into CodeTree ([Code], ID, Name, Parent) values ('Wllb', '02', '板材', '--')",
              "insert into Stuff (ID, Name, LbID, Kczx, Kcxx) values ('A', '螺钉', '0101', 100, 10)",
              "insert into Stuff (ID, Name, LbID, Kcxx) values ('B', '钢板', '02', 10)"});
        // post takes warehouse, change code, item, amount, money and date. A gets 150 for 300
        // (2.00 each) in February, and B gets 10 for 50 (5.00 each) on March 1. The *003 row takes
        // 4 of B for 20 on March 20, so the stock totals 150 + 6 = 156.
        StockPosting p(db());
        p.post(QStringLiteral("002"), QStringLiteral("*001"), QStringLiteral("A"), QStringLiteral("150"),
               QStringLiteral("300"), QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
        p.post(QStringLiteral("001"), QStringLiteral("*001"), QStringLiteral("B"), QStringLiteral("10"),
               QStringLiteral("50"), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        p.post(QStringLiteral("001"), QStringLiteral("*003"), QStringLiteral("B"), QStringLiteral("4"),
               QStringLiteral("20"), QDateTime(QDate(2024, 3, 20), QTime(0, 0)));
    }
};

// The first asserts check the unfiltered screen: both items, their unit prices, their categories
// and the Amount footer total.
TEST_P(StockScreenTest, StockOnHandFollowsWarehouseCategoryAndFindBox) {
    TfrmKcl *kcl = open<TfrmKcl>();
    EXPECT_GE(kcl->width(), 800); // opens with room for its columns
    EXPECT_EQ(column(kcl, "StuffID"), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(column(kcl, "UnitPrice"), (QStringList{QStringLiteral("5.00"), QStringLiteral("2.00")}));
    EXPECT_EQ(column(kcl, "LbName"), (QStringList{QStringLiteral("板材"), QStringLiteral("螺丝")}));
    // Sjrk stays empty because StockPosting alone does not fill it.
    EXPECT_EQ(column(kcl, "Sjrk"), (QStringList{QString(), QString()})); // documents write those dates
    EXPECT_EQ(kcl->grdMaster->footer()->cellText(kcl->grdMaster->columnIndex(QStringLiteral("Amount"))),
              QStringLiteral("156"));

    // The parent category lists its sub-categories' items; then a warehouse narrows further.
    QTreeWidgetItem *hardware = kcl->tvWllbName->topLevelItem(0)->child(0);
    // The tree's first top-level entry is a root whose children are the top categories. 五金 is the
    // parent of 螺丝, which holds A, so choosing it lists A.
    ASSERT_EQ(hardware->text(0), QStringLiteral("五金"));
    kcl->tvWllbName->setCurrentItem(hardware);
    EXPECT_EQ(column(kcl, "StuffID"), QStringList{QStringLiteral("A")});
    // Index 1 picks a warehouse that holds no item of 五金, so the category and the warehouse
    // together leave nothing.
    kcl->cbbName->setCurrentIndex(1);
    EXPECT_TRUE(column(kcl, "StuffID").isEmpty());

    // The find box ignores the warehouse and the category.
    kcl->edtFilter->setText(QStringLiteral("钢"));
    EXPECT_EQ(column(kcl, "StuffID"), QStringList{QStringLiteral("B")});
    kcl->edtFilter->setText(QString());
    EXPECT_EQ(column(kcl, "StuffID"), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    // The warehouse name column sorts by the warehouse code.
    kcl->grdMaster->view()->horizontalHeader()->sectionClicked(
        kcl->grdMaster->columnIndex(QStringLiteral("WarehouseName")));
    EXPECT_EQ(column(kcl, "WarehouseName"),
              (QStringList{QStringLiteral("一号库"), QStringLiteral("二号库")}));
}

TEST_P(StockScreenTest, ShortageListsReasonsAndPrintsOnce) {
    TfrmKcdqb *list = open<TfrmKcdqb>();
    // B's 6 is under its lower limit of 10, and A's 150 is over its upper limit of 100. That gives
    // one row with a reason for each.
    EXPECT_EQ(column(list, "Note"),
              (QStringList{QStringLiteral("低于库存下限"), QStringLiteral("超出库存上限")}));
    // Index 2 narrows the list to the warehouse holding A alone.
    list->cbbName->setCurrentIndex(2);
    EXPECT_EQ(column(list, "StuffID"), QStringList{QStringLiteral("A")});

    // The first click opens the preview. The second must bring back the same window rather than
    // open another, so the count of open screens stays the same.
    list->Button2->click();
    QPointer<TfrmBase> preview = TfrmBase::findScreen(QStringLiteral("库存短缺表打印预览"));
    ASSERT_TRUE(preview);
    const int screens = TfrmBase::openScreens().size();
    list->Button2->click();
    EXPECT_EQ(TfrmBase::openScreens().size(), screens);
    // The cast relies on the screen found under that caption being the preview window.
    const PreparedReport &pages = static_cast<TfrmReportPreview *>(preview.data())->preparedReport();
    ASSERT_FALSE(pages.isEmpty());
    // The printed amount is A's 150, so the page follows the warehouse filter set above.
    EXPECT_EQ(pages.pages.front().texts(QStringLiteral("mmoAmount")), QStringList{QStringLiteral("150")});
}

TEST_P(StockScreenTest, InOutScreensComputeTheMonthAndPrintTheFilterLine) {
    TfrmJxcList *detail = open<TfrmJxcList>();
    // The default period runs from the first of the latest movement's month to that movement's
    // date.
    EXPECT_EQ(detail->dtp1->date(), QDate(2024, 3, 1));
    EXPECT_EQ(detail->dtp2->date(), QDate(2024, 3, 20));
    EXPECT_EQ(column(detail, "StuffID"), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(column(detail, "EndAmount"), (QStringList{QStringLiteral("6"), QStringLiteral("150")}));
    // B entered in March, so it has no opening; A's 150 from February carries into March as its
    // opening.
    EXPECT_EQ(column(detail, "BeginAmount"), (QStringList{QString(), QStringLiteral("150")}));
    // Columns named by change code are grouped under their direction; *003 falls under 出库.
    EXPECT_EQ(detail->grdMaster->column(detail->grdMaster->columnIndex(QStringLiteral("*003Amount"))).group,
              QStringLiteral("出库"));

    // A typed warehouse name that is not in the list is cleared: every warehouse counts.
    detail->cbbName->setEditText(QStringLiteral("没有"));
    // editingFinished is emitted by hand to stand in for the user leaving the editor.
    detail->cbbName->lineEdit()->editingFinished();
    EXPECT_TRUE(detail->cbbName->currentText().isEmpty());
    detail->cbbLBName->setCurrentIndex(detail->cbbLBName->findText(QStringLiteral("板材")));
    detail->btnOKClick();
    EXPECT_EQ(column(detail, "StuffID"), QStringList{QStringLiteral("B")});
    // The info line ends with the chosen category after " 类别:".
    EXPECT_EQ(detail->infoText().section(QStringLiteral(" 类别:"), 1), QStringLiteral("板材"));

    detail->Button2->click();
    auto *preview =
        qobject_cast<TfrmReportPreview *>(TfrmBase::findScreen(QStringLiteral("出入存明细打印预览")));
    ASSERT_TRUE(preview);
    ASSERT_FALSE(preview->preparedReport().isEmpty());
    // The filter line printed in mmoInfo must match the screen's info text exactly.
    EXPECT_EQ(preview->preparedReport().pages.front().texts(QStringLiteral("mmoInfo")),
              QStringList{detail->infoText()});

    TfrmJxcMaster *summary = open<TfrmJxcMaster>();
    // In March only B came in, at 5.00, so A has no in-price. Both items still carry an end price.
    EXPECT_EQ(column(summary, "InUnitPrice"), (QStringList{QStringLiteral("5.00"), QString()}));
    EXPECT_EQ(column(summary, "EndUnitPrice"), (QStringList{QStringLiteral("5.00"), QStringLiteral("2.00")}));
    // Only A moved in February, so the summary for that month lists A alone.
    summary->dtp1->setDate(QDate(2024, 2, 1));
    summary->dtp2->setDate(QDate(2024, 2, 29));
    summary->btnOKClick();
    EXPECT_EQ(column(summary, "StuffID"), QStringList{QStringLiteral("A")});
}

// Dates typed at the ends of what the date boxes take: a period long after the last ledger row
// opens with the stock as it stands (without closing every month up to it), one long before
// opens empty.
TEST_P(StockScreenTest, InOutPeriodsFarFromTheLedgerOpenWithTheRightBalances) {
    // The cases type dates at the limits of the date boxes rather than using setDate. This is how
    // a user could reach periods far from every ledger row.
    TfrmJxcList *detail = open<TfrmJxcList>();
    // Text typed into the box's editor, taken as the box takes it when the input is finished.
    const auto type = [](QDateEdit *box, const QString &text) {
        // interpretText commits the typed text the way finishing input does. The asserts on date()
        // below confirm that the boxes took it.
        box->findChild<QLineEdit *>()->setText(text);
        box->interpretText();
    };
    const QDate earliest = detail->dtp1->minimumDate();
    // Each case pairs a period with the items and opening amounts it should show. A period near
    // the maximum opens with today's stock (6 and 150); one at the minimum opens empty.
    const struct {
        QDate from, to;
        QStringList stuff, begin;
    } cases[] = {
        {detail->dtp1->maximumDate().addDays(-364), detail->dtp2->maximumDate(), {"B", "A"}, {"6", "150"}},
        {earliest, earliest.addMonths(1), {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString());
        type(detail->dtp1, c.from.toString(Qt::ISODate));
        type(detail->dtp2, c.to.toString(Qt::ISODate));
        ASSERT_EQ(detail->dtp1->date(), c.from);
        ASSERT_EQ(detail->dtp2->date(), c.to);
        detail->btnOKClick();
        EXPECT_EQ(column(detail, "StuffID"), c.stuff);
        EXPECT_EQ(column(detail, "BeginAmount"), c.begin);
    }
    // No month as late as 2025 may be closed. The far period must be computed without closing
    // every month up to it.
    EXPECT_LT(PeriodBalances(db()).lastClosedMonth(), MonthNumber(QDate(2025, 1, 1)));
}

WARV_INSTANTIATE_BACKENDS(StockScreenTest);

} // namespace
