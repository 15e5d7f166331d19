// The report engine: display formats, the report number format, page preparation (page breaks,
// repeated headings, groups, totals, page numbers) and template loading.

#include "untRecords.h"
#include "untReportEngine.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// --- display formats -----------------------------------------------------------------------------

struct FormatCase {
    // The label is printed on failure to show which case broke.
    const char *label;
    QVariant value;
    DisplayFormat::Kind kind;
    // Read according to kind: a numeric pattern, a date pattern, or two texts separated by a comma
    // for booleans.
    const char *format;
    const char *expected;
};

TEST(ReportDisplayFormat, ShowsValuesAsTheMemoFormatSays) {
    using K = DisplayFormat::Kind;
    // Worked examples: 2.5 with "%1.0f" gives "3", and the width 2 of "%2.0f" pads it to " 3". The
    // "%d" format rounds 7.5 to 8, and "%2.2n" adds group separators. Numeric text is parsed, but
    // text that is not a number comes back unchanged. A boolean format "a,b" picks the first text
    // for 0 and the second for −1. A Text kind with no format shows 0.1 + 0.2 as "0.3", and a
    // midnight date-time shows its date only.
    const FormatCase cases[] = {
        // printf would round these exact or near halves to even, or down.
        {"half away from zero", 2.5, K::Numeric, "%1.0f", "3"},
        {"negative half", -2.5, K::Numeric, "%2.0f", "-3"},
        {"the width of %2.0f pads one digit", 2.5, K::Numeric, "%2.0f", " 3"},
        {"binary noise below the half", 1.005, K::Numeric, "%2.2f", "1.01"},
        {"money decimal", 0.25, K::Numeric, "%2.1f", "0.3"},
        {"width pads on the left", 1.25, K::Numeric, "%6.1f", "   1.3"},
        {"thousands", 1234567.891, K::Numeric, "%2.2n", "1,234,567.89"},
        {"integer", 7.5, K::Numeric, "%d", "8"},
        {"text around the number", 12.0, K::Numeric, "￥%2.2f元", "￥12.00元"},
        {"numeric text", QStringLiteral("3.14159"), K::Numeric, "%2.3f", "3.142"},
        {"text stays text", QStringLiteral("件"), K::Numeric, "%2.2f", "件"},
        {"null is empty", QVariant(), K::Numeric, "%2.2f", ""},
        {"no format: up to 15 digits", 0.1 + 0.2, K::Text, "", "0.3"},
        {"date of a date-time", QDateTime(QDate(2024, 3, 5), QTime(0, 0)), K::Text, "", "2024-03-05"},
        {"date pattern", QDate(2024, 3, 5), K::Date, "yyyy年M月d日", "2024年3月5日"},
        {"date from text", QStringLiteral("2024-03-05 00:00:00"), K::Date, "yyyy-MM-dd", "2024-03-05"},
        {"boolean false", 0, K::Boolean, "在职,离职", "在职"},
        {"boolean true", -1, K::Boolean, "在职,离职", "离职"},
    };
    // Each case runs through formatDisplayValue with its own kind and format, and any failure
    // names its case.
    for (const FormatCase &c : cases)
        EXPECT_EQ(formatDisplayValue(c.value, {c.kind, QString::fromUtf8(c.format)}),
                  QString::fromUtf8(c.expected))
            << c.label;
}

// --- preparation ---------------------------------------------------------------------------------

// A small page (100 x 100 mm, margins 10, page footer 5): 75 mm of body per page.
QByteArray smallReport(const QByteArray &body,
                       const QByteArray &title = "<reportTitle height=\"10\">"
                                                 "<memo name=\"mmoTitleName\" width=\"80\">清单</memo>"
                                                 "</reportTitle>") {
    // Each side has a 10 mm margin, so the page body runs from 10 to 85 mm once the 5 mm page
    // footer is taken off. The default title band takes the first 10 mm of page 1 only.
    return "<report><page width=\"100\" height=\"100\" margin=\"10\"/>" + title +
           "<pageFooter height=\"5\"><memo name=\"mmoPage\" width=\"80\">第 [Page#] 页 共 [TotalPages#] "
           "页</memo>"
           "</pageFooter>" +
           body + "</report>";
}

// Each value list becomes one row in field order, so the lists should be as long as the field
// list.
std::shared_ptr<ReportTable> rows(const QStringList &fields, const QList<QVariantList> &values) {
    auto t = std::make_shared<ReportTable>(fields);
    for (const QVariantList &v : values)
        t->appendRow(QVector<QVariant>(v.begin(), v.end()));
    return t;
}

// Rows count from 1, so Name runs "物品1", "物品2" and so on, and the Amount of n rows sums to
// n(n+1)/2.
std::shared_ptr<ReportTable> numbered(int count) {
    auto t = std::make_shared<ReportTable>(QStringList{"Name", "Amount"});
    for (int i = 1; i <= count; ++i)
        t->appendRow({QStringLiteral("物品%1").arg(i), i});
    return t;
}

class ReportPreparation : public ::testing::Test {
protected:
    // The decimals settings are global, so they are reset both before and after each test to keep
    // one test's values from leaking into the next.
    void SetUp() override { GSSSInfo() = TGSSSInfo(); }
    void TearDown() override { GSSSInfo() = TGSSSInfo(); }

    // A parse failure is recorded as a test failure, but the report is still returned, so the test
    // goes on with an empty template.
    Report load(const QByteArray &xml) {
        Report report;
        QString error;
        EXPECT_TRUE(report.reportTemplate().parse(xml, &error)) << error.toStdString();
        return report;
    }
};

// A list body: a 5 mm heading, 5 mm rows numbered by [Line#], and a total footer. The angle
// brackets around the SUM argument are escaped for XML.
const QByteArray kListBody = "<data dataset=\"frDBMaster\" height=\"5\">"
                             "<header height=\"5\"><memo name=\"mmoHead\" width=\"80\">名称</memo></header>"
                             "<memo name=\"mmoLine\" width=\"10\">[Line#]</memo>"
                             "<memo name=\"mmoName\" left=\"10\" width=\"40\">[frDBMaster.\"Name\"]</memo>"
                             "<footer height=\"5\"><memo name=\"mmoSumAmount\" width=\"80\">"
                             "[SUM(&lt;frDBMaster.\"Amount\"&gt;)]</memo></footer>"
                             "</data>";

TEST_F(ReportPreparation, BreaksPagesRepeatsHeadingsAndNumbersThePages) {
    // Page 1: title 10 + heading 5 leave 60 mm = 12 rows; pages 2 and 3: heading + 14 rows.
    Report report = load(smallReport(kListBody));
    // Worked: page 1 gives 75 − 10 − 5 = 60 mm, which is 12 rows. Each later page gives 75 − 5 =
    // 70 mm, which is 14 rows. After 26 rows, row 27 goes alone to page 3.
    report.setDataSet(kMasterDataSet, numbered(27));
    const PreparedReport prepared = report.prepare();

    ASSERT_EQ(prepared.pageCount(), 3);
    const int rowsPerPage[] = {12, 14, 1};
    for (int p = 0; p < 3; ++p) {
        const PreparedPage &page = prepared.pages[p];
        EXPECT_EQ(page.texts("mmoName").size(), rowsPerPage[p]) << "page " << p + 1;
        EXPECT_EQ(page.texts("mmoHead").size(), 1) << "the heading repeats on page " << p + 1;
        // Every page reads "of 3 pages", so the total page count is filled in only after all pages
        // are laid out.
        EXPECT_EQ(page.texts("mmoPage"), QStringList{QStringLiteral("第 %1 页 共 3 页").arg(p + 1)});
        EXPECT_EQ(page.texts("mmoTitleName").size(), p == 0 ? 1 : 0);
    }
    // Row numbers run on across pages; the total comes after the last row.
    EXPECT_EQ(prepared.pages[1].texts("mmoLine").first(), QStringLiteral("13"));
    EXPECT_EQ(prepared.pages[2].texts("mmoName"), QStringList{QStringLiteral("物品27")});
    // The total is 1 + 2 + … + 27 = 27 × 28 / 2 = 378.
    EXPECT_EQ(prepared.pages[2].texts("mmoSumAmount"), QStringList{QStringLiteral("378")});
    // The page footer sits at the bottom of the page body.
    EXPECT_DOUBLE_EQ(prepared.pages[0].find("mmoPage")->rect.top(), 85.0);
}

TEST_F(ReportPreparation, TheSummaryEndsTheLastPageAboveItsFooter) {
    const QByteArray summary =
        "<summary height=\"10\"><memo name=\"mmoSummary\" width=\"80\">经办人</memo></summary>";
    struct Case {
        int rows;
        int pages; // 11 rows with their heading, title and total fill page 1: the summary moves on
    };
    // With 3 rows, page 1 uses 10 + 5 + 15 + 5 = 35 mm, so the 10 mm summary fits. With 11 rows it
    // uses 10 + 5 + 55 + 5 = 75 mm, so the summary opens page 2.
    for (const Case c : {Case{3, 1}, Case{11, 2}}) {
        SCOPED_TRACE(c.rows);
        Report report = load(smallReport(kListBody + summary));
        report.setDataSet(kMasterDataSet, numbered(c.rows));
        const PreparedReport prepared = report.prepare();
        ASSERT_EQ(prepared.pageCount(), c.pages);
        for (int p = 0; p < c.pages; ++p)
            EXPECT_EQ(prepared.pages[p].texts("mmoPage"),
                      QStringList{QStringLiteral("第 %1 页 共 %2 页").arg(p + 1).arg(c.pages)});
        const PreparedPage &last = prepared.pages[c.pages - 1];
        ASSERT_EQ(last.texts("mmoSummary").size(), 1);
        EXPECT_LE(last.find("mmoSummary")->rect.bottom(), last.find("mmoPage")->rect.top());
        if (c.pages == 1) {
            // On a single page the summary follows the data band's total rather than overlapping
            // it.
            EXPECT_GE(last.find("mmoSummary")->rect.top(), last.find("mmoSumAmount")->rect.bottom());
        }
    }
}

TEST_F(ReportPreparation, KeepsAHeadingWithItsFirstRow) {
    // Title and twelve 5 mm static bands fill page 1 down to 80 mm of 85: the heading would fit,
    // the first row after it would not.
    QByteArray filler;
    for (int i = 0; i < 12; ++i)
        filler += "<band height=\"5\"><memo width=\"10\">-</memo></band>";
    Report report = load(smallReport(filler + kListBody));
    report.setDataSet(kMasterDataSet, numbered(2));
    const PreparedReport prepared = report.prepare();
    ASSERT_EQ(prepared.pageCount(), 2);
    // The heading is moved to page 2 along with both rows, so page 1 shows no heading at all.
    EXPECT_TRUE(prepared.pages[0].texts("mmoHead").isEmpty());
    EXPECT_EQ(prepared.pages[1].texts("mmoName").size(), 2);
}

// Each code picks its own decimals setting: SL reads SLXSD, DJ reads DJXSD and JE reads JEXSD.
TEST_F(ReportPreparation, NumberFormatFollowsTheDecimalsSettings) {
    GSSSInfo().SLXSD = 3;
    GSSSInfo().DJXSD = 4;
    GSSSInfo().JEXSD = 1;
    Report report = load(
        smallReport("<data dataset=\"frDBList\" height=\"5\">"
                    "<memo name=\"mmoAmount\" width=\"20\" format=\"%2.2f\">[frDBList.\"Amount\"]</memo>"
                    "<memo name=\"mmoUnitPrice\" left=\"20\" width=\"20\">[frDBList.UnitPrice]</memo>"
                    "<memo name=\"mmoMoney\" left=\"40\" width=\"20\">[frDBList.\"Money\"]</memo>"
                    "<footer height=\"5\">"
                    "<memo name=\"mmoSumAmount\" width=\"20\">[SUM(frDBList.\"Amount\")]</memo>"
                    "<memo name=\"mmoSumMoney\" left=\"40\" width=\"20\">[SUM(frDBList.\"Money\")]</memo>"
                    "</footer></data>"));
    // The template's frDBList band reads this table, bound under kListDataSet.
    report.setDataSet(kListDataSet,
                      rows({"Amount", "UnitPrice", "Money"}, {{2.5, 1.23455, 0.25}, {1, 0.1, 0.1}}));
    const std::pair<const char *, const char *> formats[] = {{"mmoAmount", "SL"},
                                                             {"mmoUnitPrice", "DJ"},
                                                             {"mmoMoney", "JE"},
                                                             {"mmoSumAmount", "SL"},
                                                             {"mmoSumMoney", "JE"}};
    // Every memo named here exists in the template, so each call must report a match.
    for (const auto &[memo, kind] : formats)
        ASSERT_TRUE(report.setNumberFormat(memo, kind));

    // The setting replaces the template's own "%2.2f" format for this memo.
    EXPECT_EQ(report.findMemo("mmoAmount")->displayFormat.format, QStringLiteral("%2.3f"));
    EXPECT_EQ(report.findMemo("mmoUnitPrice")->displayFormat.format, QStringLiteral("%2.4f"));
    EXPECT_EQ(report.findMemo("mmoMoney")->displayFormat.format, QStringLiteral("%2.1f"));
    EXPECT_EQ(report.findMemo("mmoSumMoney")->displayFormat.kind, DisplayFormat::Kind::Numeric);

    const PreparedPage page = report.prepare().pages.at(0);
    EXPECT_EQ(page.texts("mmoAmount"), (QStringList{"2.500", "1.000"}));
    // With 4 decimals, 1.23455 gives 1.2346, and 0.1 is padded to 0.1000.
    EXPECT_EQ(page.texts("mmoUnitPrice"), (QStringList{"1.2346", "0.1000"}));
    EXPECT_EQ(page.texts("mmoMoney"), (QStringList{"0.3", "0.1"}));
    // The sum 2.5 + 1 keeps the quantity format: 3.500.
    EXPECT_EQ(page.texts("mmoSumAmount"), QStringList{"3.500"});
    EXPECT_EQ(page.texts("mmoSumMoney"), QStringList{"0.4"}); // 0.35 in binary is just below the half
}

TEST_F(ReportPreparation, DefaultDecimalsGiveWholeQuantitiesAndTwoDecimalAmounts) {
    Report report =
        load(smallReport("<data dataset=\"frDBMaster\" height=\"5\">"
                         "<memo name=\"mmoAmount\" width=\"20\">[frDBMaster.Amount]</memo>"
                         "<memo name=\"mmoUnitPrice\" left=\"20\" width=\"20\">[frDBMaster.Amount]</memo>"
                         "</data>"));
    report.setNumberFormat("mmoAmount", "SL");
    report.setNumberFormat("mmoUnitPrice", "DJ");
    // With the reset settings, quantities show no decimals and prices show two. The UnitPrice memo
    // reads Amount here, since only its format is checked.
    EXPECT_EQ(report.findMemo("mmoAmount")->displayFormat.format, QStringLiteral("%2.0f"));
    EXPECT_EQ(report.findMemo("mmoUnitPrice")->displayFormat.format, QStringLiteral("%2.2f"));
}

// Rows are grouped by consecutive Type values. Count and sum restart in each group: the supplier
// group counts 2 and sums 1 + 2 = 3, and the client group counts 1 and sums 4. The data band's
// total over all rows is 7.
TEST_F(ReportPreparation, GroupsCloseWithTheirOwnTotals) {
    Report report = load(smallReport(
        "<data dataset=\"frDBMaster\" height=\"5\">"
        "<group condition=\"[frDBMaster.Type]\">"
        "<header height=\"5\"><memo name=\"mmoGroup\" width=\"80\">[frDBMaster.Type]</memo></header>"
        "<footer height=\"5\"><memo name=\"mmoGroupSum\" width=\"80\">"
        "[frDBMaster.Type] [COUNT(frDBMaster)] [SUM(frDBMaster.Amount)]</memo></footer>"
        "</group>"
        "<memo name=\"mmoName\" width=\"40\">[frDBMaster.Name]</memo>"
        "<footer height=\"5\"><memo name=\"mmoTotal\" width=\"80\">[SUM(frDBMaster.Amount)]</memo></footer>"
        "</data>"));
    report.setDataSet(kMasterDataSet, rows({"Type", "Name", "Amount"},
                                           {{"供应商", "甲", 1}, {"供应商", "乙", 2}, {"客户", "丙", 4}}));
    const PreparedPage page = report.prepare().pages.at(0);
    EXPECT_EQ(page.texts("mmoGroup"), (QStringList{"供应商", "客户"}));
    EXPECT_EQ(page.texts("mmoGroupSum"), (QStringList{"供应商 2 3", "客户 1 4"}));
    EXPECT_EQ(page.texts("mmoTotal"), QStringList{"7"});
    // Order on the page: group header, its rows, its footer, the next group.
    QStringList order;
    // Page items keep their layout order, which is what the order check relies on.
    for (const PreparedItem &item : page.items)
        if (item.name.startsWith("mmoGroup") || item.name == "mmoName")
            order << item.text;
    EXPECT_EQ(order, (QStringList{"供应商", "甲", "乙", "供应商 2 3", "客户", "丙", "客户 1 4"}));
}

// The inner bands rerun their whole tables for each master row. The expected output shows no
// filtering by master key, so each master row repeats 3, 4 and the total 7, and 9 from the second
// list.
TEST_F(ReportPreparation, DetailTotalsStartAgainForEveryMasterRow) {
    Report report = load(smallReport(
        "<data dataset=\"frDBMaster\" height=\"5\">"
        "<memo name=\"mmoID\" width=\"40\">[frDBMaster.ID]</memo>"
        "<data dataset=\"frDBList\" height=\"5\">"
        "<memo name=\"mmoAmount\" width=\"20\">[frDBList.Amount]</memo>"
        "<footer height=\"5\"><memo name=\"mmoSumAmount\" width=\"20\">[SUM(frDBList.Amount)]</memo></footer>"
        "</data>"
        "<data dataset=\"frDBList2\" height=\"5\">"
        "<memo name=\"mmoInAmount\" width=\"20\">[frDBList2.Amount]</memo>"
        "</data>"
        "</data>"));
    report.setDataSet(kMasterDataSet, rows({"ID"}, {{"RK001"}, {"RK002"}}));
    report.setDataSet(kListDataSet, rows({"Amount"}, {{3}, {4}}));
    report.setDataSet(kList2DataSet, rows({"Amount"}, {{9}}));
    const PreparedPage page = report.prepare().pages.at(0);
    EXPECT_EQ(page.texts("mmoID"), (QStringList{"RK001", "RK002"}));
    EXPECT_EQ(page.texts("mmoSumAmount"), (QStringList{"7", "7"}));
    EXPECT_EQ(page.texts("mmoInAmount"), (QStringList{"9", "9"}));
}

TEST_F(ReportPreparation, MemoTextsSetByTheCallerArePlainText) {
    Report report = load(smallReport(kListBody));
    EXPECT_TRUE(report.setMemoText("mmoTitleName", "[A]仓库 <--全部类别-->"));
    // Memo names match without regard to case.
    EXPECT_TRUE(report.setMemoText("MMOTITLENAME", "[A]仓库 <--全部类别-->")); // names ignore case
    report.setDataSet(kMasterDataSet, numbered(1));
    // Text set by the caller is printed as given: the bracketed and angle-bracketed parts are not
    // expanded as fields or expressions.
    EXPECT_EQ(report.prepare().pages.at(0).texts("mmoTitleName"), QStringList{"[A]仓库 <--全部类别-->"});
}

TEST_F(ReportPreparation, AMemoTheTemplateLacksIsSkipped) {
    Report report = load(smallReport(kListBody));
    // Setters return false for a memo the template lacks, and preparation still runs without it.
    EXPECT_FALSE(report.setMemoText("mmoInfo", "日期:"));
    EXPECT_FALSE(report.setNumberFormat("mmoMoney", "JE"));
    report.setDataSet(kMasterDataSet, numbered(2));
    const PreparedReport prepared = report.prepare();
    ASSERT_EQ(prepared.pageCount(), 1);
    EXPECT_EQ(prepared.pages[0].find("mmoInfo"), nullptr);
    EXPECT_EQ(prepared.pages[0].texts("mmoName").size(), 2);
}

// With stretch on, a band's height follows its tallest wrapped text, and every memo in the row
// takes that height.
TEST_F(ReportPreparation, StretchedRowsGrowWithTheirTextAndPushTheNextRowDown) {
    Report report = load(smallReport(
        "<data dataset=\"frDBMaster\" height=\"5\" stretch=\"true\">"
        "<memo name=\"mmoName\" width=\"20\" frame=\"all\">[frDBMaster.Name]</memo>"
        "<memo name=\"mmoAmount\" left=\"20\" width=\"20\" frame=\"all\">[frDBMaster.Amount]</memo>"
        "</data>"));
    report.setDataSet(
        kMasterDataSet,
        rows({"Name", "Amount"}, {{"一个很长很长很长的物品名称需要折成好几行才能放下", 1}, {"短", 2}}));
    const PreparedPage page = report.prepare().pages.at(0);
    std::vector<QRectF> names, amounts;
    for (const PreparedItem &item : page.items) {
        if (item.name == "mmoName")
            names.push_back(item.rect);
        if (item.name == "mmoAmount")
            amounts.push_back(item.rect);
    }
    ASSERT_EQ(names.size(), 2u);
    EXPECT_GT(names[0].height(), 10.0);
    EXPECT_DOUBLE_EQ(amounts[0].height(), names[0].height()); // the frames of the row stay level
    // The next row starts where the stretched row ends; the short row keeps the band's 5 mm.
    EXPECT_DOUBLE_EQ(names[1].top(), names[0].bottom());
    EXPECT_DOUBLE_EQ(names[1].height(), 5.0);
}

TEST_F(ReportPreparation, UnboundDataSetsAndUnknownFieldsPrintNothing) {
    Report report = load(smallReport("<data dataset=\"frDBMaster\" height=\"5\">"
                                     "<memo name=\"mmoName\" width=\"40\">[frDBMaster.\"NoSuchField\"]</memo>"
                                     "</data><data dataset=\"frDBList\" height=\"5\">"
                                     "<memo name=\"mmoList\" width=\"40\">x</memo></data>"));
    report.setDataSet(kMasterDataSet, numbered(1));
    const PreparedPage page = report.prepare().pages.at(0);
    // An unknown field still prints its memo, but with empty text.
    EXPECT_EQ(page.texts("mmoName"), QStringList{""});
    // A band whose data set is never bound prints no rows at all, even though its memo text is
    // constant.
    EXPECT_TRUE(page.texts("mmoList").isEmpty());
}

// --- loading ---------------------------------------------------------------------------------------

TEST(ReportTemplateLoading, RefusesWhatItCannotRead) {
    // Each broken template must fail with a message and leave the template empty, so no half-read
    // template can be used.
    const std::pair<const char *, QByteArray> broken[] = {
        {"not XML", "<report><page"},
        {"wrong root", "<html/>"},
        {"unknown band", "<report><sideBand height=\"5\"/></report>"},
        {"memo without size", "<report><band height=\"5\"><memo left=\"0\">x</memo></band></report>"},
        {"bad number", "<report><band height=\"five\"/></report>"},
        {"data band without data set", "<report><data height=\"5\"/></report>"},
        {"unknown paper", "<report><page paper=\"A9\"/></report>"},
    };
    for (const auto &[label, xml] : broken) {
        ReportTemplate t;
        QString error;
        EXPECT_FALSE(t.parse(xml, &error)) << label;
        EXPECT_FALSE(error.isEmpty()) << label;
        EXPECT_TRUE(t.isEmpty()) << label;
    }

    Report report;
    QTemporaryDir dir;
    // A missing file leaves the report unloaded, and preparing it gives an empty result rather
    // than blank pages.
    EXPECT_FALSE(report.loadFromFile(dir.filePath("missing.rpt")));
    EXPECT_FALSE(report.isLoaded());
    EXPECT_TRUE(report.prepare().isEmpty());
}

TEST(ReportTemplateLoading, ReadsPageSetupAndBands) {
    ReportTemplate t;
    QString error;
    ASSERT_TRUE(
        t.parse("<report><page paper=\"A4\" orientation=\"landscape\" margin=\"5\" margin-left=\"20\"/>"
                "<font size=\"11\"/><pageHeader height=\"6\" print-on-first-page=\"false\"/>"
                "<data dataset=\"frDBMaster\" height=\"5\"><memo name=\"mmoA\" width=\"9\">x</memo>"
                "<data dataset=\"frDBList\" height=\"4\"/></data></report>",
                &error))
        << error.toStdString();
    // Landscape swaps the A4 size to 297 × 210 mm.
    EXPECT_EQ(t.page.sizeMm(), QSizeF(297, 210));
    // "margin" sets all four sides to 5 and "margin-left" then overrides the left side, giving
    // left 20, top 5, right 5, bottom 5.
    EXPECT_EQ(t.page.margins, QMarginsF(20, 5, 5, 5));
    EXPECT_FALSE(t.pageHeader->printOnFirstPage);
    // Names are listed in document order, including the data set of the nested band.
    EXPECT_EQ(t.dataSetNames(), (QStringList{"frDBMaster", "frDBList"}));
    ASSERT_NE(t.findMemo("MMOA"), nullptr);
    // The report-wide font size is passed on to the memo's style.
    EXPECT_EQ(t.findMemo("mmoA")->style->fontSize, 11);
    EXPECT_EQ(t.findMemo("mmoA")->rect, QRectF(0, 0, 9, 5)); // height defaults to the band's
}

} // namespace
