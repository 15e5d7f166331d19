/*
 * Tests the number and date formatting helpers, and a TDBGrid bound to a WlrkList data set.
 * GridTest seeds three lines, adds a calculated Label field and configures five columns: two
 * grouped under one title, footer sums on Amount and Money, and a footer count on the read-only ID
 * column. It sets the quantity and money formats in GSSSInfo, and the tests expect the Amount
 * column to follow SLFormat and Money to follow JEFormat. The saved GSSSInfo copy is restored in
 * TearDown.
 */
#include "ScreenTestSupport.h"
#include "untDisplayFormat.h"

#include <gtest/gtest.h>

using namespace screentest;

namespace {

// Halves round away from zero, and 2.005 is expected as "2.01" even though its binary value lies
// just below. A value of -0.001 must print "0.00" with no sign. "0.##" drops trailing zeros, and
// 999.995 carries into a new thousands group.
TEST(DisplayFormat, NumbersRoundHalfAwayFromZeroInTheirFormat) {
    struct Case {
        double value;
        const char *format;
        const char *expected;
    };
    const Case cases[] = {
        {2.005, "0.00", "2.01"},
        {2.5, "0", "3"},
        {-2.5, "0", "-3"},
        {1234567.5, "#,##0.00", "1,234,567.50"},
        {2.5, "0.##", "2.5"},
        {2, "0.##", "2"},
        {-0.001, "0.00", "0.00"},
        {0.125, "0.00", "0.13"},
        {999.995, "#,##0.00", "1,000.00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(displayformat::formatNumber(c.value, QString::fromLatin1(c.format)),
                  QString::fromLatin1(c.expected))
            << c.value << " " << c.format;
}

// In the settings' formats, mm is month and nn is minutes; they map to Qt's MM and mm, and hh maps
// to HH. In "hh:mm" the mm is taken as minutes. dateTimeText leaves out the time at midnight.
TEST(DisplayFormat, DateFormatsOfTheSettingsBecomeQtFormats) {
    EXPECT_EQ(displayformat::qtDateFormat(QStringLiteral("yyyy-mm-dd")), QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(displayformat::qtDateFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss")),
              QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(displayformat::qtDateFormat(QStringLiteral("hh:mm")), QStringLiteral("HH:mm"));
    EXPECT_EQ(displayformat::dateTimeText(QDateTime(QDate(2024, 3, 5), QTime(0, 0))),
              QStringLiteral("2024-03-05"));
    EXPECT_EQ(displayformat::dateTimeText(QDateTime(QDate(2024, 3, 5), QTime(8, 30))),
              QStringLiteral("2024-03-05 08:30:00"));
}

class GridTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        // Each row is ID, StuffID, Amount, Money. The Cancel flag is set only for A3, and the
        // tests expect these rows in insert order: A2, A1, A3.
        const char *rows[][4] = {
            {"RK1", "A2", "3", "10.005"}, {"RK1", "A1", "1.5", "2"}, {"RK2", "A3", "2", "0.5"}};
        for (const auto &r : rows)
            db().exec(
                QStringLiteral(
                    "insert into WlrkList (ID, StuffID, Amount, Money, [Cancel]) values (?, ?, ?, ?, ?)"),
                {QString::fromLatin1(r[0]), QString::fromLatin1(r[1]), QString::fromLatin1(r[2]).toDouble(),
                 QString::fromLatin1(r[3]).toDouble(), QString::fromLatin1(r[1]) == QLatin1String("A3")});
        ds.setSql(QStringLiteral("select * from WlrkList order by [No]"));
        ds.addCalculatedField(QStringLiteral("Label"), FieldType::String,
                              [](const RowView &row) { return row.value(QStringLiteral("StuffID")); });
        ds.open();
        source.setDataSet(&ds);
        grid.setDataSource(&source);
        grid.setColumns({TColumn(QStringLiteral("StuffID"), QStringLiteral("物品"))
                             .withFooterText(QStringLiteral("合计")),
                         TColumn(QStringLiteral("Amount"), QStringLiteral("数量"))
                             .withGroup(QStringLiteral("入库"))
                             .withFormat(FormatSource::Quantity)
                             .withFooterSum(),
                         TColumn(QStringLiteral("Money"), QStringLiteral("金额"))
                             .withGroup(QStringLiteral("入库"))
                             .withFormat(FormatSource::Money)
                             .withFooterSum(),
                         TColumn(QStringLiteral("ID"), QStringLiteral("单号")).withFooterCount().asReadOnly(),
                         TColumn(QStringLiteral("Label"), QStringLiteral("标签"))});
        // A full copy is saved before the formats are changed.
        saved = GSSSInfo();
        GSSSInfo().SLFormat = QStringLiteral("0.0");
        GSSSInfo().JEFormat = QStringLiteral("#,##0.00");
    }
    void TearDown() override {
        if (IsSkipped()) {
            BackendTest::TearDown();
            return;
        }
        GSSSInfo() = saved;
        BackendTest::TearDown();
    }
    QString cell(int row, int column) { return grid.model()->index(row, column).data().toString(); }

    TDataSet ds;
    TDataSource source;
    TDBGrid grid;
    TGSSSInfo saved;
};

// Footer sums: Amount is 3 + 1.5 + 2 = 6.5, shown as "6.5"; Money is 10.005 + 2 + 0.5 = 12.505,
// shown as "12.51". The count footer shows 3 rows.
TEST_P(GridTest, CellsAndFooterShowTheSettingsFormats) {
    EXPECT_EQ(cell(0, 1), QStringLiteral("3.0"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("10.01"));
    EXPECT_EQ(grid.footer()->cellText(0), QStringLiteral("合计"));
    EXPECT_EQ(grid.footer()->cellText(1), QStringLiteral("6.5"));
    EXPECT_EQ(grid.footer()->cellText(2), QStringLiteral("12.51"));
    EXPECT_EQ(grid.footer()->cellText(3), QStringLiteral("3"));
    // A change of the decimals shows at once.
    GSSSInfo().SLFormat = QStringLiteral("0.000");
    EXPECT_EQ(cell(1, 1), QStringLiteral("1.500"));
    // The footer follows edits.
    ds.edit();
    ds.setValue(QStringLiteral("Amount"), 10);
    ds.post();
    EXPECT_EQ(grid.footer()->cellText(1), QStringLiteral("13.500"));
}

// Clearing the group on both grouped columns should halve the header height.
TEST_P(GridTest, TwoLevelTitlesDoubleTheTitleRow) {
    auto *header = grid.view()->horizontalHeader();
    const int twoLines = header->sizeHint().height();
    grid.column(1).group.clear();
    grid.column(2).group.clear();
    grid.refreshColumns();
    EXPECT_EQ(twoLines, 2 * header->sizeHint().height());
}

// The first click on a column sorts ascending with the Down marker, and a second click reverses
// it, putting A3 first. A click on another column clears the first marker.
TEST_P(GridTest, TitleClickSortsByDataFieldsOnlyWithToggledMarkers) {
    grid.setTitleButtons(true);
    grid.onTitleClick = [this](int column) {
        GridTitleSort(&grid, column);
    };
    auto *header = grid.view()->horizontalHeader();
    emit header->sectionClicked(0);
    EXPECT_EQ(grid.sortMarker(0), SortMarker::Down);
    EXPECT_EQ(ds.sort(), QStringLiteral("StuffID ASC"));
    EXPECT_EQ(cell(0, 0), QStringLiteral("A1"));
    emit header->sectionClicked(0);
    EXPECT_EQ(grid.sortMarker(0), SortMarker::Up);
    EXPECT_EQ(cell(0, 0), QStringLiteral("A3"));
    emit header->sectionClicked(1);
    EXPECT_EQ(grid.sortMarker(0), SortMarker::None);
    EXPECT_EQ(ds.sort(), QStringLiteral("Amount ASC"));
    // A calculated column does not sort.
    emit header->sectionClicked(4);
    EXPECT_EQ(ds.sort(), QStringLiteral("Amount ASC"));
    // Without title buttons nothing happens.
    grid.setTitleButtons(false);
    emit header->sectionClicked(0);
    EXPECT_EQ(ds.sort(), QStringLiteral("Amount ASC"));
}

// Column 3 is the read-only ID and column 4 is the calculated Label. Turning off editing for the
// grid overrides the column settings.
TEST_P(GridTest, ReadOnlyAndCalculatedColumnsAreNotEditable) {
    grid.setEditable(true);
    const auto flags = [&](int column) {
        return grid.model()->flags(grid.model()->index(0, column));
    };
    EXPECT_TRUE(flags(0) & Qt::ItemIsEditable);
    EXPECT_FALSE(flags(3) & Qt::ItemIsEditable);
    EXPECT_FALSE(flags(4) & Qt::ItemIsEditable);
    grid.setEditable(false);
    EXPECT_FALSE(flags(0) & Qt::ItemIsEditable);
}

// Editing row 1 moves the cursor there (recNo is zero-based) and puts it into Edit. Text that is
// not a number is refused with a message, and the earlier value 4 is what gets posted to A1.
TEST_P(GridTest, EditingACellPutsTheRowIntoEditStateAndRefusesBadNumbers) {
    grid.setEditable(true);
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(1, 1), QStringLiteral("4"), Qt::EditRole));
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_FALSE(grid.model()->setData(grid.model()->index(1, 1), QStringLiteral("abc"), Qt::EditRole));
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("'abc'不是有效的数值"));
    ds.post();
    EXPECT_EQ(db().scalar(QStringLiteral("select Amount from WlrkList where StuffID = 'A1'")).toDouble(),
              4.0);
}

// Row 2 is A3, the only row with Cancel set. Rows that are not stopped have no background value at
// all.
TEST_P(GridTest, StoppedRowsTakeTheStopColour) {
    const unsigned savedColour = OperatorInfo().StopColor;
    OperatorInfo().StopColor = 0x00FF00;
    grid.setStopField(QStringLiteral("Cancel"));
    EXPECT_EQ(grid.model()->index(2, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 0));
    EXPECT_FALSE(grid.model()->index(0, 0).data(Qt::BackgroundRole).isValid());
    OperatorInfo().StopColor = savedColour;
}

// The cursor and the grid follow each other both ways, and an appended row shows at once and
// disappears on cancel.
TEST_P(GridTest, GridFollowsTheCursorAndTheCursorFollowsTheGrid) {
    ds.last();
    EXPECT_EQ(grid.view()->currentIndex().row(), 2);
    grid.view()->setCurrentIndex(grid.model()->index(0, 1));
    EXPECT_EQ(ds.recNo(), 0);
    ds.append();
    EXPECT_EQ(grid.model()->rowCount(), 4);
    ds.cancel();
    EXPECT_EQ(grid.model()->rowCount(), 3);
}

WARV_INSTANTIATE_BACKENDS(GridTest);

} // namespace
