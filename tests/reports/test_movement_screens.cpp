/*
 * Checks the receipt, issue, transfer and assembly movement screens against each backend the
 * instantiation macro lists. The fixture seeds look-up rows and seven document lines. Each test
 * then opens screens, reads grid columns and footers through the ReportScreenTest helpers, drives
 * filter boxes and menu presets, and checks that printing opens a named preview screen with a
 * prepared report. The base fixture pins the clock to 20 March 2024, so every screen's default
 * period is March 2024.
 */
#include "MovementDocuments.h"
#include "ReportScreenTest.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "untCktj2.h"
#include "untDates.h"
#include "untRecords.h"
#include "untReportPreview.h"
#include "untRktj.h"
#include "untRktj2.h"
#include "untSettings.h"
#include "untTptj.h"
#include "untZzcxtj.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>

namespace {

// Document dates are midnight date-times, so they fall inside a day range with no time-of-day
// edge.
QDateTime day(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

class MovementScreenTest : public ReportScreenTest {
protected:
    void SetUp() override {
        ReportScreenTest::SetUp();
        // A skipped backend has no database to seed, so the fixture returns before running any
        // statement.
        if (IsSkipped())
            return;
        exec({"insert into Ck (ID, Name) values ('001', '一号库')",
              "insert into Ck (ID, Name) values ('002', '二号库')",
              "insert into CodeTree ([Code], ID, Name, Parent) values ('Wllb', '01', '五金', '--')",
              "insert into CodeTree ([Code], ID, Name, Parent) values ('Wllb', '02', '板材', '--')",
              "insert into Stuff (ID, Name, LbID, Unit) values ('A', '螺钉', '01', '个')",
              "insert into Stuff (ID, Name, LbID, Unit) values ('B', '钢板', '02', '张')",
              "insert into Client (ID, [Type], Name) values ('S1', '供应商', '宏达')",
              "insert into Client (ID, [Type], Name) values ('C1', '客户', '远方')",
              "insert into Employee (ID, Name) values ('E1', '张三')"});
        const QString rk = QStringLiteral("WlrkList");
        // Each line gets the next value of n, from 1 to 7, as the last argument.
        int n = 0;
        AddDocumentLine(db(), {rk, "*001", day(2024, 3, 2), "A", 10, 100, "001", "S1"}, ++n);
        AddDocumentLine(db(), {rk, "*002", day(2024, 3, 3), "A", 2, 20, "001", "S1"}, ++n);
        AddDocumentLine(db(), {rk, "*001", day(2024, 3, 3), "B", 4, 50, "002", "S1"}, ++n);
        // This line lies outside the default March period, so it counts only under the all-dates
        // preset. That preset takes B's receipt amount from 4 to 5.
        AddDocumentLine(db(), {rk, "*001", day(2023, 5, 3), "B", 1, 5, "002", "S1"}, ++n); // last year
        AddDocumentLine(db(), {QStringLiteral("WltpList"), "", day(2024, 3, 5), "A", 3, 6, "001", "002"},
                        ++n);
        AddDocumentLine(db(), {QStringLiteral("ZzcxList"), "*008", day(2024, 3, 5), "A", 1, 9, "001", ""},
                        ++n);
        AddDocumentLine(db(), {QStringLiteral("ZzcxList"), "*009", day(2024, 3, 6), "B", 2, 4, "001", ""},
                        ++n);
    }
};

TEST_P(MovementScreenTest, ReceiptDetailShowsTheMonthFiltersAndPrints) {
    TfrmRktj *detail = open<TfrmRktj>();
    EXPECT_EQ(detail->windowTitle(), QStringLiteral("入库明细表"));
    // With the clock pinned to 20 March, the default period starts on the first of that month.
    EXPECT_EQ(detail->dtp1->date(), QDate(2024, 3, 1));
    EXPECT_EQ(column(detail, "StuffID"), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // The expected figures treat the "*002" line apart from "*001": A ends at 10 − 2 = 8, with
    // money 100 − 20 = 80 and a unit price of 80 / 8 = 10.00. B ends at 4 with a unit price of 50
    // / 4 = 12.50.
    EXPECT_EQ(column(detail, "EndAmount"), (QStringList{QStringLiteral("8"), QStringLiteral("4")}));
    EXPECT_EQ(column(detail, "EndUnitPrice"),
              (QStringList{QStringLiteral("10.00"), QStringLiteral("12.50")}));
    EXPECT_EQ(footer(detail, "StuffID"), QStringLiteral("合计"));
    // The name column's footer shows the row count; the receipt money footer is 100 + 50 = 150.00.
    EXPECT_EQ(footer(detail, "StuffName"), QStringLiteral("2"));
    EXPECT_EQ(footer(detail, "InMoney"), QStringLiteral("150.00"));

    // The category box (hidden ID partner behind it); a typed text that is no item is cleared.
    QComboBox *category = detail->filterBox(QStringLiteral("category"));
    category->setCurrentIndex(category->findText(QStringLiteral("板材")));
    detail->btnFind->click();
    EXPECT_EQ(column(detail, "StuffID"), QStringList{QStringLiteral("B")});
    category->setEditText(QStringLiteral("没有"));
    // The signal is emitted directly to stand for leaving the box. The unmatched text is dropped,
    // so the next search again returns both items.
    category->lineEdit()->editingFinished();
    detail->btnFind->click();
    EXPECT_EQ(column(detail, "StuffID").size(), 2);

    // "全部日期" runs from 1 January 2000 to today.
    menuItem(detail->pmDate, "全部日期")->trigger();
    EXPECT_EQ(detail->dtp1->date(), QDate(2000, 1, 1));
    EXPECT_EQ(detail->dtp2->date(), QDate(2024, 3, 20));
    // A stays at 10 because its only other lines are a transfer and an assembly line, not
    // receipts.
    EXPECT_EQ(column(detail, "InAmount"), (QStringList{QStringLiteral("10"), QStringLiteral("5")}));

    detail->Button2->click();
    auto *preview =
        qobject_cast<TfrmReportPreview *>(TfrmBase::findScreen(QStringLiteral("入库明细表打印预览")));
    ASSERT_TRUE(preview);
    ASSERT_FALSE(preview->preparedReport().isEmpty());
    // The preview's info memo receives exactly the screen's info text, as a single item on the
    // first page.
    EXPECT_EQ(preview->preparedReport().pages.front().texts(QStringLiteral("mmoInfo")),
              QStringList{detail->infoText()});
    EXPECT_TRUE(detail->infoText().endsWith(QStringLiteral(" 供应商:<--全部供应商--> 仓库:<--全部仓库-->")));
}

TEST_P(MovementScreenTest, SummaryGroupingMenuMarksRunsAndCaptions) {
    TfrmRktj2 *summary = open<TfrmRktj2>();
    QAction *bySupplier = menuItem(summary->pmHz, "按供应商汇总");
    ASSERT_TRUE(bySupplier);
    EXPECT_TRUE(bySupplier->isChecked());
    EXPECT_EQ(summary->grdMaster->column(0).title, QStringLiteral("供应商"));
    // The only supplier is S1, so there is one row, and its end amount is A's 8 plus B's 4, which
    // is 12.
    EXPECT_EQ(column(summary, "X1"), QStringList{QStringLiteral("宏达")});
    EXPECT_EQ(column(summary, "EndAmount"), QStringList{QStringLiteral("12")});

    menuItem(summary->pmHz, "按日期汇总")->trigger();
    EXPECT_FALSE(bySupplier->isChecked());
    EXPECT_EQ(summary->grdMaster->column(0).title, QStringLiteral("日期"));
    // Dates come out as ISO text; the "*002" line on 3 March joins that day's row.
    EXPECT_EQ(column(summary, "X1"),
              (QStringList{QStringLiteral("2024-03-02"), QStringLiteral("2024-03-03")}));
    // A date preset keeps the marked grouping.
    menuItem(summary->pmDate, "全部日期")->trigger();
    // The 2023 line adds a third date row, and the by-date grouping stays selected.
    EXPECT_EQ(column(summary, "X1").size(), 3);

    summary->Button2->click();
    auto *preview =
        qobject_cast<TfrmReportPreview *>(TfrmBase::findScreen(QStringLiteral("入库汇总表打印预览")));
    ASSERT_TRUE(preview);
    ASSERT_FALSE(preview->preparedReport().isEmpty());
    EXPECT_EQ(preview->preparedReport().pages.front().texts(QStringLiteral("mmoFieldCaption")),
              QStringList{QStringLiteral("日期")});

    // Nothing in the period: print does nothing.
    TfrmCktj2 *issues = open<TfrmCktj2>();
    EXPECT_TRUE(menuItem(issues->pmHz, "按客户汇总")->isChecked());
    // No issue lines are seeded, so the issue summary is empty. Comparing the number of open
    // screens shows that no preview was opened.
    const int screens = TfrmBase::openScreens().size();
    issues->Button2->click();
    EXPECT_EQ(TfrmBase::openScreens().size(), screens);
}

TEST_P(MovementScreenTest, TransferAndAssemblyDetails) {
    TfrmTptj *transfers = open<TfrmTptj>();
    EXPECT_EQ(column(transfers, "X1"), QStringList{QStringLiteral("一号库")});
    EXPECT_EQ(column(transfers, "X2"), QStringList{QStringLiteral("二号库")});
    // The single transfer moves 3 of A for 6, giving 6 / 3 = 2.00. The X2 footer shows the row
    // count.
    EXPECT_EQ(column(transfers, "EndUnitPrice"), QStringList{QStringLiteral("2.00")});
    EXPECT_EQ(footer(transfers, "X2"), QStringLiteral("1"));

    TfrmZzcxtj *assembly = open<TfrmZzcxtj>();
    // The "*008" line gives A an in price of 9 / 1 = 9.00, while B's row leaves that column blank.
    EXPECT_EQ(column(assembly, "InUnitPrice"), (QStringList{QStringLiteral("9.00"), QString()}));
    QComboBox *kind = assembly->filterBox(QStringLiteral("kind"));
    EXPECT_EQ(kind->itemText(0), QStringLiteral("<全部>"));
    kind->setCurrentIndex(kind->findText(QStringLiteral("拆卸单")));
    assembly->btnFind->click();
    // Choosing the disassembly kind keeps only the "*009" line, which is item B.
    EXPECT_EQ(column(assembly, "StuffID"), QStringList{QStringLiteral("B")});
    EXPECT_TRUE(assembly->infoText().startsWith(QStringLiteral("单据:拆卸单日期:")));
}

// Runs every test of this fixture once per configured backend.
WARV_INSTANTIATE_BACKENDS(MovementScreenTest);

} // namespace
