/*
 * Tests the stock reports (stock on hand, find, shortage, in-out detail and summary) by comparing
 * their rows with row-by-row reference versions, once per back-end. The fixture fills items,
 * warehouses, categories and opening stock, and moves stock through StockPosting.
 * expectSameAsReference checks each period under every MonthRunSource. Running a report can record
 * month closings through PeriodBalances, so the tests post back-dated movements, deletions and
 * opening-stock changes afterwards and check that later months still match the reference.
 */
#include "ReportRowsMatch.h"
#include "StockReference.h"
#include "TestDatabase.h"
#include "untPeriodBalances.h"
#include "untPosting.h"
#include "untStockReports.h"

#include <QRandomGenerator>
#include <QSqlRecord>

namespace {

// A date at midnight, the time the postings use.
QDateTime day(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

class StockReportTest : public BackendTest {
protected:
    // An empty upper or lower limit is stored as NULL. Every item gets Cksj 2.5, which the detail
    // report shows as UnitPrice when the period has no movements to price it from.
    void item(const QString &id, const QString &category, const QVariant &upper = {},
              const QVariant &lower = {}) {
        db().exec(QStringLiteral("insert into Stuff (ID, Name, Unit, Specs, LbID, Cksj, Kczx, Kcxx) "
                                 "values (?, ?, '个', 'S', ?, 2.5, ?, ?)"),
                  {id, QStringLiteral("物品") + id, category, upper, lower});
    }
    void warehouse(const QString &id) {
        db().exec(QStringLiteral("insert into Ck (ID, Name) values (?, ?)"),
                  {id, QStringLiteral("仓库") + id});
    }
    // An empty parent makes a top-level category.
    void category(const QString &id, const QString &parent) {
        db().exec(QStringLiteral("insert into CodeTree ([Code], ID, Name, Parent) values ('Wllb', ?, ?, ?)"),
                  {id, QStringLiteral("类别") + id, parent});
    }
    // Opening stock row and its balance, as the opening stock screen writes them.
    void opening(const QString &wh, const QString &stuff, double amount, double money) {
        const QVariant lb = db().scalar(QStringLiteral("select LbID from Stuff where ID = ?"), {stuff});
        const int id = db().scalar(QStringLiteral("select coalesce(max(ID), 0) + 1 from WlKcCsh")).toInt();
        db().exec(QStringLiteral("insert into WlKcCsh (ID, WarehouseID, StuffID, LbID, [Amount], [Money]) "
                                 "values (?, ?, ?, ?, ?, ?)"),
                  {id, wh, stuff, lb, amount, money});
        StockPosting(db()).balance(wh, stuff, numberText(amount), numberText(money));
        PeriodBalances(db()).recordOpeningStock(wh, stuff);
    }
    // Seventeen significant digits let any double round-trip exactly through the text arguments
    // StockPosting takes.
    static QString numberText(double v) { return QString::number(v, 'g', 17); }

    StockReportResult detail(const InOutPeriod &p) {
        return RunStockReport(db(), PrepareInOutDetail(db(), p), InOutDetailFields());
    }
    StockReportResult summary(const InOutPeriod &p) {
        return RunStockReport(db(), PrepareInOutSummary(db(), p), InOutSummaryFields());
    }
    // The same rows as the reference, whichever way a run of whole months takes its figures.
    void expectSameAsReference(const InOutPeriod &p) {
        const struct Restore {
            ~Restore() { SetMonthRunSource(MonthRunSource::Cheaper); }
        } restore;
        for (const MonthRunSource source :
             {MonthRunSource::Cheaper, MonthRunSource::Closings, MonthRunSource::Ledger}) {
            SetMonthRunSource(source);
            const std::string what = p.start.toString(Qt::ISODate).toStdString() + ".." +
                                     p.end.toString(Qt::ISODate).toStdString() + " wh " +
                                     p.warehouseId.toStdString() + " lb " + p.categoryId.toStdString() +
                                     " source " + std::to_string(int(source));
            EXPECT_TRUE(SameReportRows(detail(p), reference::InOutDetail(db(), p))) << "detail " << what;
            EXPECT_TRUE(SameReportRows(summary(p), reference::InOutSummary(db(), p))) << "summary " << what;
        }
    }

    // The posting object is built only after the base SetUp has opened the database, and is
    // released before the base TearDown runs.
    std::unique_ptr<StockPosting> m_postingHolder;
    StockPosting &posting() { return *m_postingHolder; }
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        m_postingHolder = std::make_unique<StockPosting>(db());
    }
    void TearDown() override {
        m_postingHolder.reset();
        BackendTest::TearDown();
    }
};

// ---- Stock on hand and shortage --------------------------------------------------------------------

TEST_P(StockReportTest, StockOnHandPricesCategoriesAndFind) {
    category(QStringLiteral("01"), QString());
    category(QStringLiteral("0101"), QStringLiteral("01"));
    category(QStringLiteral("02"), QString());
    warehouse(QStringLiteral("001"));
    warehouse(QStringLiteral("002"));
    item(QStringLiteral("A1"), QStringLiteral("01"));
    // A code with a percent sign and a quote checks that the reports quote their values.
    item(QStringLiteral("B%'1"), QStringLiteral("0101"));
    item(QStringLiteral("C1"), QStringLiteral("02"));
    StockPosting p(db());
    p.balance(QStringLiteral("001"), QStringLiteral("A1"), QStringLiteral("0"), QStringLiteral("0"));
    p.balance(QStringLiteral("001"), QStringLiteral("B%'1"), QStringLiteral("-2"), QStringLiteral("-10"));
    p.balance(QStringLiteral("002"), QStringLiteral("C1"), QStringLiteral("4"), QStringLiteral("10"));
    p.balance(QStringLiteral("002"), QStringLiteral("A1"), QStringLiteral("1"), QStringLiteral("3"));

    const StockReportResult all = RunStockReport(db(), StockOnHandSql({}, {}), StockOnHandFields());
    EXPECT_TRUE(SameReportRows(all, reference::StockOnHand(db(), {}, {})));
    // Rows come sorted by warehouse, then item: rows 0 and 1 are in 001, row 2 is the first one in
    // 002.
    ASSERT_EQ(all.rows.size(), 4);
    EXPECT_EQ(all.value(0, QStringLiteral("UnitPrice")).toDouble(), 0); // 0 / 0 gives 0, not empty
    EXPECT_FALSE(BlankReportValue(all.value(0, QStringLiteral("UnitPrice"))));
    EXPECT_EQ(all.value(1, QStringLiteral("UnitPrice")).toDouble(), 5); // -10 / -2
    EXPECT_EQ(all.value(1, QStringLiteral("LbName")).toString(), QStringLiteral("类别0101"));
    EXPECT_EQ(all.value(2, QStringLiteral("WarehouseName")).toString(), QStringLiteral("仓库002"));

    // A parent category lists its descendants too; a warehouse narrows further.
    const QStringList parent = CategoryWithDescendants(db(), QStringLiteral("01"));
    EXPECT_EQ(parent, (QStringList{QStringLiteral("01"), QStringLiteral("0101")}));
    const StockReportResult cat = RunStockReport(db(), StockOnHandSql({}, parent), StockOnHandFields());
    EXPECT_TRUE(SameReportRows(cat, reference::StockOnHand(db(), {}, parent)));
    // Categories 01 and 0101 take A1 in both warehouses and B%'1 in 001; warehouse 002 leaves only
    // A1.
    EXPECT_EQ(cat.rows.size(), 3);
    EXPECT_EQ(
        RunStockReport(db(), StockOnHandSql(QStringLiteral("002"), parent), StockOnHandFields()).rows.size(),
        1);

    // Find: substring of code or name in every warehouse; quotes and % are plain text.
    struct Find {
        const char *text;
        int rows;
    } finds[] = {{"a", 2}, {"%'", 1}, {"%", 1}, {"_", 0}, {"物品C", 1}, {"", 4}};
    for (const Find &f : finds)
        EXPECT_EQ(
            RunStockReport(db(), StockFindSql(QString::fromUtf8(f.text)), StockOnHandFields()).rows.size(),
            f.rows)
            << f.text;
}

// An amount equal to a limit is not listed (I3, I4) and a NULL limit is never checked (I5, I7,
// I9). A lower limit of 0 lists nothing even at -5 (I8), and I6 with upper 0 gets only the
// lower-limit reason.
TEST_P(StockReportTest, ShortageListsBalancesOutsideTheLimits) {
    warehouse(QStringLiteral("001"));
    warehouse(QStringLiteral("002"));
    struct Case {
        const char *item;
        QVariant upper, lower;
        double amount;
        const char *reason; // nullptr: not listed
    } cases[] = {
        {"I1", 100.0, 10.0, 150, kAboveUpperLimit},
        {"I2", 100.0, 10.0, 5, kBelowLowerLimit},
        {"I3", 100.0, 10.0, 100, nullptr},
        {"I4", 100.0, 10.0, 10, nullptr},
        {"I5", {}, 10.0, 50, nullptr},
        {"I6", 0.0, 10.0, 5, kBelowLowerLimit},
        {"I7", 100.0, {}, 150, kAboveUpperLimit},
        {"I8", 100.0, 0.0, -5, nullptr},
        {"I9", {}, {}, -1000, nullptr},
    };
    StockPosting p(db());
    for (const Case &c : cases) {
        item(QString::fromLatin1(c.item), QStringLiteral("01"), c.upper, c.lower);
        p.balance(QStringLiteral("002"), QString::fromLatin1(c.item), QString::number(c.amount),
                  QStringLiteral("1"));
    }
    // A second warehouse row for I1 puts 001 first and gives the filtered run below exactly one
    // row.
    p.balance(QStringLiteral("001"), QStringLiteral("I1"), QStringLiteral("500"), QStringLiteral("1"));

    const StockReportResult all = RunStockReport(db(), ShortageSql({}), ShortageFields());
    EXPECT_TRUE(SameReportRows(all, reference::Shortage(db(), {})));
    QMap<QString, QString> reasons;
    // Only warehouse 002 holds every case, so the map is built from its rows alone.
    for (int r = 0; r < all.rows.size(); ++r)
        if (all.value(r, QStringLiteral("WarehouseID")).toString() == QLatin1String("002"))
            reasons[all.value(r, QStringLiteral("StuffID")).toString()] =
                all.value(r, QStringLiteral("Note")).toString();
    for (const Case &c : cases)
        EXPECT_EQ(reasons.value(QString::fromLatin1(c.item)),
                  c.reason ? QString::fromUtf8(c.reason) : QString())
            << c.item;
    EXPECT_EQ(all.value(0, QStringLiteral("WarehouseID")).toString(), QStringLiteral("001"));

    const StockReportResult one = RunStockReport(db(), ShortageSql(QStringLiteral("001")), ShortageFields());
    EXPECT_TRUE(SameReportRows(one, reference::Shortage(db(), QStringLiteral("001"))));
    EXPECT_EQ(one.rows.size(), 1);
}

// ---- In-out-balance ---------------------------------------------------------------------------------

class InOutTest : public StockReportTest {
protected:
    // Two top-level categories, two warehouses, and item A in 01 and B in 02.
    void SetUp() override {
        StockReportTest::SetUp();
        if (IsSkipped())
            return;
        category(QStringLiteral("01"), QString());
        category(QStringLiteral("02"), QString());
        warehouse(QStringLiteral("001"));
        warehouse(QStringLiteral("002"));
        item(QStringLiteral("A"), QStringLiteral("01"));
        item(QStringLiteral("B"), QStringLiteral("02"));
    }
    void postAt(const QString &wh, const char *code, const QString &stuff, double amount, double money,
                const QDateTime &date) {
        posting().post(wh, QString::fromLatin1(code), stuff, numberText(amount), numberText(money), date);
    }
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    const QString w1 = QStringLiteral("001");
    const QString w2 = QStringLiteral("002");
};

// Both ends of the period count. A's *001 of 10/50 less its *003 of 4/20 leaves 6/30, with no
// opening. B's February issue of 3 opens March at -3, and its two March issues add up to 3.
TEST_P(InOutTest, PeriodFiguresOpeningAndClosing) {
    postAt(w1, "*001", a, 10, 50, day(2024, 3, 1)); // first day: in the period
    postAt(w1, "*003", a, 4, 20, day(2024, 3, 31)); // last day: in the period
    postAt(w1, "*003", b, 3, 9, day(2024, 2, 10));  // before: opening -3
    postAt(w1, "*003", b, 1, 3, day(2024, 3, 5));
    postAt(w1, "*003", b, 2, 6, day(2024, 3, 6));  // two issue days add up
    postAt(w2, "*001", a, 5, 10, day(2024, 4, 1)); // after the period: not counted, no row
    const InOutPeriod march{QDate(2024, 3, 1), QDate(2024, 3, 31), {}, {}};

    const StockReportResult d = detail(march);
    EXPECT_TRUE(SameReportRows(d, reference::InOutDetail(db(), march)));
    ASSERT_EQ(d.rows.size(), 2);
    EXPECT_EQ(d.value(0, QStringLiteral("*001Amount")).toDouble(), 10);
    EXPECT_EQ(d.value(0, QStringLiteral("*003Amount")).toDouble(), 4);
    EXPECT_EQ(d.value(0, QStringLiteral("EndAmount")).toDouble(), 6);
    EXPECT_EQ(d.value(0, QStringLiteral("EndMoney")).toDouble(), 30);
    // A figure with no movements is blank, not zero.
    EXPECT_TRUE(BlankReportValue(d.value(0, QStringLiteral("BeginAmount"))));
    EXPECT_TRUE(BlankReportValue(d.value(0, QStringLiteral("*004Amount"))));
    EXPECT_EQ(d.value(0, QStringLiteral("UnitPrice")).toDouble(), 2.5);
    EXPECT_EQ(d.value(0, QStringLiteral("LbName")).toString(), QStringLiteral("类别01"));
    EXPECT_EQ(d.value(1, QStringLiteral("BeginAmount")).toDouble(), -3);
    EXPECT_EQ(d.value(1, QStringLiteral("*003Amount")).toDouble(), 3);

    const StockReportResult s = summary(march);
    EXPECT_TRUE(SameReportRows(s, reference::InOutSummary(db(), march)));
    // Every price here is 5: 50/10 in, 20/4 out, 30/6 at the end.
    EXPECT_EQ(s.value(0, QStringLiteral("InAmount")).toDouble(), 10);
    EXPECT_EQ(s.value(0, QStringLiteral("InUnitPrice")).toDouble(), 5);
    EXPECT_EQ(s.value(0, QStringLiteral("OutUnitPrice")).toDouble(), 5);
    EXPECT_EQ(s.value(0, QStringLiteral("EndUnitPrice")).toDouble(), 5);
    EXPECT_TRUE(BlankReportValue(s.value(0, QStringLiteral("BeginUnitPrice"))));
    EXPECT_EQ(s.value(1, QStringLiteral("OutAmount")).toDouble(),
              d.value(1, QStringLiteral("*003Amount")).toDouble());

    // Start and end on the same day as movements; a period of one day.
    const InOutPeriod lastDay{QDate(2024, 3, 31), QDate(2024, 3, 31), {}, {}};
    const StockReportResult l = detail(lastDay);
    EXPECT_TRUE(SameReportRows(l, reference::InOutDetail(db(), lastDay)));
    EXPECT_EQ(l.value(0, QStringLiteral("BeginAmount")).toDouble(), 10);
    EXPECT_EQ(l.value(0, QStringLiteral("*003Amount")).toDouble(), 4);
}

// The first and last postings share a date and code, so they make one ledger row of 5 in category
// 01. The row posted for 5 January in between carries 02.
TEST_P(InOutTest, CategoryFilterAndFirstCategoryMet) {
    postAt(w1, "*001", a, 1, 1, day(2024, 1, 10)); // carries category 01
    db().exec(QStringLiteral("update Stuff set LbID = '02' where ID = 'A'"));
    postAt(w1, "*004", a, 2, 2, day(2024, 1, 5));  // earlier, carries 02
    postAt(w1, "*001", a, 4, 4, day(2024, 1, 10)); // adds to the first ledger row: still 01
    const InOutPeriod all{QDate(2024, 1, 1), QDate(2024, 2, 28), {}, {}};
    const StockReportResult d = detail(all);
    EXPECT_TRUE(SameReportRows(d, reference::InOutDetail(db(), all)));
    ASSERT_EQ(d.rows.size(), 1); // one row per warehouse and item
    // The report row takes the category of the earliest-dated ledger row, 02, and adds 1 + 2 + 4.
    EXPECT_EQ(d.value(0, QStringLiteral("LbID")).toString(), QStringLiteral("02"));
    EXPECT_EQ(d.value(0, QStringLiteral("EndAmount")).toDouble(), 7);

    const InOutPeriod only01{all.start, all.end, {}, QStringLiteral("01")};
    const StockReportResult c = detail(only01);
    EXPECT_TRUE(SameReportRows(c, reference::InOutDetail(db(), only01)));
    ASSERT_EQ(c.rows.size(), 1);
    // The category filter works on each ledger row's own category: only the 01 row counts, 1 + 4 =
    // 5.
    EXPECT_EQ(c.value(0, QStringLiteral("EndAmount")).toDouble(), 5);

    // Later month: the opening comes from the closings and keeps the category of the first row.
    const InOutPeriod march{QDate(2024, 3, 1), QDate(2024, 3, 31), {}, {}};
    expectSameAsReference(march);
    EXPECT_EQ(summary(march).value(0, QStringLiteral("LbID")).toString(), QStringLiteral("02"));
}

// The closing amount is 0 but the money is 10 - 4 = 6; the unit price stays blank instead of
// dividing by zero.
TEST_P(InOutTest, ZeroClosingAmountKeepsThePriceEmptyAndUnknownCodesStopTheDetail) {
    postAt(w1, "*001", a, 2, 10, day(2024, 5, 2));
    postAt(w1, "*003", a, 2, 4, day(2024, 5, 3));
    const InOutPeriod may{QDate(2024, 5, 1), QDate(2024, 5, 31), {}, {}};
    const StockReportResult s = summary(may);
    EXPECT_EQ(s.value(0, QStringLiteral("EndAmount")).toDouble(), 0);
    EXPECT_EQ(s.value(0, QStringLiteral("EndMoney")).toDouble(), 6);
    EXPECT_TRUE(BlankReportValue(s.value(0, QStringLiteral("EndUnitPrice"))));

    // in the second warehouse, after the first one's codes
    postAt(w2, "*001", a, 1, 1, day(2024, 5, 4));
    // Code *099 is not among the detail's columns, so the detail throws StockReportError.
    postAt(w2, "*099", a, 1, 1, day(2024, 5, 4));
    EXPECT_THROW(detail(may), StockReportError);
    EXPECT_TRUE(
        SameReportRows(summary(may), reference::InOutSummary(db(), may))); // the summary leaves it out
    // A period that ends before the *099 row reaches no unknown code.
    EXPECT_NO_THROW(detail(InOutPeriod{QDate(2024, 5, 1), QDate(2024, 5, 3), {}, {}}));
}

// A opens with 100/200 in warehouse 001 and B has one February movement in 002.
TEST_P(InOutTest, BackDatedDeletedDocumentsAndOpeningStockChangesReachLaterMonths) {
    opening(w1, a, 100, 200);
    postAt(w1, "*001", a, 10, 30, day(2024, 1, 15));
    postAt(w2, "*005", b, 1, 1, day(2024, 2, 15));
    const InOutPeriod june{QDate(2024, 6, 1), QDate(2024, 6, 30), {}, {}};
    expectSameAsReference(june); // closes January and February, the months the ledger reaches
    // The June report closed January and February, the last month with ledger rows.
    ASSERT_EQ(PeriodBalances(db()).lastClosedMonth(), MonthNumber(QDate(2024, 2, 1)));
    const InOutPeriod february{QDate(2024, 2, 1), QDate(2024, 2, 29), {}, {}};
    expectSameAsReference(february); // read from the closings alone

    // These changes all land in months that are already closed.
    postAt(w1, "*003", a, 7, 14, day(2024, 1, 20));    // back-dated document
    postAt(w1, "*001", a, -10, -30, day(2024, 1, 15)); // the January receipt deleted
    db().exec(QStringLiteral("update WlKcCsh set [Amount] = 80, [Money] = 160")); // opening stock changed
    PeriodBalances(db()).recordOpeningStock(w1, a);
    postAt(w2, "*010", b, 3, 3, day(2023, 11, 2)); // before every closed month
    expectSameAsReference(june);
    expectSameAsReference(february);
    expectSameAsReference(InOutPeriod{QDate(2023, 11, 1), QDate(2023, 11, 30), {}, {}});
    const StockReportResult d = detail(june);
    ASSERT_EQ(d.rows.size(), 2);
    // A: 80 opening + 10 - 10 - 7 = 73. B: 3 from November less 1 from February = 2.
    EXPECT_EQ(d.value(0, QStringLiteral("BeginAmount")).toDouble(), 73);
    EXPECT_EQ(d.value(1, QStringLiteral("BeginAmount")).toDouble(), 2);
    // A run that starts and ends inside months, filtered to 002.
    expectSameAsReference(InOutPeriod{QDate(2024, 3, 10), QDate(2024, 7, 1), w2, {}});

    // Opening stock given to a pair without ledger rows and taken away again leaves no row behind,
    // in a month and in a run of months read from the closings.
    opening(w2, a, 5, 10);
    PeriodBalances(db()).recordOpeningStock(w2, a);
    db().exec(QStringLiteral("delete from WlKcCsh where WarehouseID = ? and StuffID = ?"), {w2, a});
    PeriodBalances(db()).recordOpeningStock(w2, a);
    for (const InOutPeriod &p : {february, InOutPeriod{QDate(2023, 11, 1), QDate(2024, 2, 29), {}, {}}}) {
        expectSameAsReference(p);
        EXPECT_EQ(detail(p).rows.size(), 2);
    }
}

// Thousands of ledger rows over many items, warehouses, categories and dates, with reports in
// between (so later postings land in closed months), compared with the row-by-row reference.
TEST_P(InOutTest, RandomLedgersGiveTheReferenceRows) {
    QRandomGenerator rnd(20240613);
    QStringList categories{QStringLiteral("01"), QStringLiteral("02")};
    for (int c = 3; c <= 6; ++c) {
        categories << QStringLiteral("0%1").arg(c);
        category(categories.last(), QStringLiteral("0%1").arg(c % 2 + 1));
    }
    warehouse(QStringLiteral("003"));
    const QStringList warehouses{w1, w2, QStringLiteral("003")};
    QStringList items;
    for (int i = 0; i < 40; ++i) {
        items << QStringLiteral("I%1").arg(i, 3, 10, QLatin1Char('0'));
        item(items.last(), categories.at(rnd.bounded(int(categories.size()))));
    }
    // Opening stock for 30 pairs, the warehouse cycling over all three.
    for (int i = 0; i < 30; ++i) // opening stock for some pairs
        opening(warehouses.at(i % 3), items.at(rnd.bounded(int(items.size()))), rnd.bounded(50),
                rnd.bounded(400) / 4.0);
    // Deletes the lowest-ID opening row of each pair that got more than one.
    db().exec(
        QStringLiteral("delete from WlKcCsh where ID in (select min(ID) from WlKcCsh group by WarehouseID, "
                       "StuffID having count(*) > 1)")); // one opening row per pair
    const QStringList codes = DetailMovementCodes();
    const QDate first(2023, 1, 1);
    // whole months (read from the closings alone), runs of whole months, and any days
    const auto randomPeriod = [&] {
        InOutPeriod p;
        const QDate month = first.addMonths(rnd.bounded(-1, 21));
        switch (rnd.bounded(3)) {
        case 0:
            p = {month, month.addMonths(1).addDays(-1), {}, {}};
            break;
        case 1:
            p = {month, month.addMonths(rnd.bounded(2, 5)).addDays(-1), {}, {}};
            break;
        default:
            p.start = first.addDays(rnd.bounded(560));
            p.end = p.start.addDays(rnd.bounded(120));
        }
        if (rnd.bounded(3) == 0)
            p.warehouseId = warehouses.at(rnd.bounded(3));
        if (rnd.bounded(3) == 0)
            p.categoryId = categories.at(rnd.bounded(int(categories.size())));
        return p;
    };
    for (int round = 0; round < 3; ++round) {
        Transaction tx(db());         // one transaction per batch keeps the test quick on both back-ends
        for (int n = 0; n < 5; ++n) { // opening stock changed, added and removed
            const QString wh = warehouses.at(rnd.bounded(3));
            const QString stuff = items.at(rnd.bounded(int(items.size())));
            db().exec(QStringLiteral("delete from WlKcCsh where WarehouseID = ? and StuffID = ?"),
                      {wh, stuff});
            // For n of 0 and 3 the pair's opening stock is only removed, and its closings are told
            // of it.
            if (n % 3 != 0)
                opening(wh, stuff, rnd.bounded(50), rnd.bounded(400) / 4.0);
            else
                PeriodBalances(db()).recordOpeningStock(wh, stuff);
        }
        for (int n = 0; n < 1200; ++n) {
            const QString stuff = items.at(rnd.bounded(int(items.size())));
            // The postings keep the category the item had when they were posted, so moving items
            // here tests the first-row category rule.
            if (rnd.bounded(100) == 0) // items move between categories now and then
                db().exec(QStringLiteral("update Stuff set LbID = ? where ID = ?"),
                          {categories.at(rnd.bounded(int(categories.size()))), stuff});
            // Amounts from -10 to 49.5 in halves, priced at 0.25 to 9.75 each, dated within 600
            // days of the first date.
            const double amount = rnd.bounded(-20, 100) / 2.0;
            postAt(warehouses.at(rnd.bounded(3)), qPrintable(codes.at(rnd.bounded(10))), stuff, amount,
                   amount * rnd.bounded(1, 40) / 4.0,
                   QDateTime(first.addDays(rnd.bounded(600)), QTime(0, 0)));
        }
        tx.commit();
        // These reports close months, so the next round's postings land in months that are already
        // closed.
        for (int k = 0; k < 4; ++k)
            expectSameAsReference(randomPeriod());
        // Later rounds would only repeat the failure.
        if (HasFailure())
            return;
    }
    // Runs of whole months, read from the closings of their months: short and long, from before the
    // first ledger row, and with each filter.
    const struct {
        int from, months;
        const char *warehouse, *category;
    } runs[] = {{-1, 3, "", ""}, {0, 2, "", ""},    {2, 18, "", ""},  {5, 7, "", ""},
                {9, 2, "", ""},  {4, 6, "002", ""}, {1, 12, "", "03"}};
    // Start month offsets: -1 begins before the first ledger row, and the longest run covers 18
    // months.
    for (const auto &run : runs) {
        const QDate start = first.addMonths(run.from);
        expectSameAsReference(InOutPeriod{start, start.addMonths(run.months).addDays(-1),
                                          QString::fromLatin1(run.warehouse),
                                          QString::fromLatin1(run.category)});
    }
    // Parts of one closed month: from its first day, between two days, to its last day.
    const struct {
        int month, from, to; // days of the month; to 0: its last day
        const char *warehouse, *category;
    } parts[] = {{3, 1, 20, "", ""},
                 {5, 10, 25, "", ""},
                 {8, 15, 0, "", ""},
                 {11, 2, 2, "002", ""},
                 {14, 5, 28, "", "03"}};
    for (const auto &part : parts) {
        const QDate month = first.addMonths(part.month);
        // For 11 March this gives month + 10 days; for to = 0 it gives the day before the next
        // month starts.
        const QDate end = part.to ? month.addDays(part.to - 1) : month.addMonths(1).addDays(-1);
        expectSameAsReference(InOutPeriod{month.addDays(part.from - 1), end,
                                          QString::fromLatin1(part.warehouse),
                                          QString::fromLatin1(part.category)});
    }
    // The closings after all of it equal closings computed afresh.
    // (Rows of keys without opening stock and without ledger rows up to their month are left
    // out: a correction may add them, a closing from the ledger does not.)
    const QString closings = QStringLiteral("select * from WlQmye where Opening = 1 or FirstDate is not null "
                                            "order by MonthNo, WarehouseID, StuffID, LbID");
    // Every value is read as text and NULL is kept apart, so the comparison does not depend on the
    // back-end's column types.
    const auto read = [&] {
        QList<QVariantList> rows;
        QSqlQuery q = db().exec(closings);
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << (q.value(i).isNull() ? QVariant() : QVariant(q.value(i).toString()));
            rows << row;
        }
        return rows;
    };
    const QList<QVariantList> kept = read();
    PeriodBalances balances(db());
    const int last = balances.lastClosedMonth();
    // Dropping the closings and rebuilding them through the same month must give the rows kept
    // after all the corrections.
    balances.reset();
    balances.closeThrough(last);
    EXPECT_EQ(read(), kept);
}

// Both fixtures run their tests once per back-end.
WARV_INSTANTIATE_BACKENDS(StockReportTest);
WARV_INSTANTIATE_BACKENDS(InOutTest);

} // namespace
