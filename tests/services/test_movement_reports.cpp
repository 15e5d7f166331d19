/*
 * Checks the stock movement reports. SetUp seeds warehouses, two categories, six items, four
 * partners and two employees. add() stores document lines through AddDocumentLine. run() finds a
 * report by name, builds its SQL for the query and the connection's dialect, and runs it with the
 * report's field list. Two tests compare hand-worked figures for sides, nets, unit prices,
 * groupings, keys and filters. The third fills random documents and compares every report and
 * grouping with reference::Movement, sorting grouped results by GroupKey first.
 */
#include "MovementDocuments.h"
#include "MovementReference.h"
#include "ReportRowsMatch.h"
#include "TestDatabase.h"
#include "untMovementReports.h"

#include <QRandomGenerator>
#include <algorithm>

namespace {

// Summary rows sorted by their group key: the reference appends them in the back-end's order.
StockReportResult byGroupKey(StockReportResult r) {
    // stable_sort keeps rows with equal keys in their original order. Keys compare as text, so
    // numeric keys sort character by character.
    const int key = r.fieldIndex(QStringLiteral("GroupKey"));
    std::stable_sort(r.rows.begin(), r.rows.end(),
                     [key](const QVector<QVariant> &a, const QVector<QVariant> &b) {
                         return a[key].toString() < b[key].toString();
                     });
    return r;
}

// Midnight times. In a by-date grouping such a line is labelled with the plain date, while any
// other time of day forms its own group.
QDateTime day(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

class MovementReportTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        for (const char *w : {"001", "002", "003"})
            db().exec(QStringLiteral("insert into Ck (ID, Name) values (?, ?)"),
                      {QLatin1String(w), QStringLiteral("仓库") + QLatin1String(w)});
        for (const char *c : {"01", "02"})
            db().exec(
                QStringLiteral("insert into CodeTree ([Code], ID, Name, Parent) values ('Wllb', ?, ?, '')"),
                {QLatin1String(c), QStringLiteral("类别") + QLatin1String(c)});
        // Items A1 to A6 exist in Stuff; odd-numbered ones get category 01 and even ones 02.
        for (int i = 1; i <= 6; ++i)
            db().exec(
                QStringLiteral("insert into Stuff (ID, Name, Unit, Specs, LbID) values (?, ?, '个', ?, ?)"),
                {QStringLiteral("A%1").arg(i), QStringLiteral("物品%1").arg(i), QStringLiteral("规%1").arg(i),
                 i % 2 ? QStringLiteral("01") : QStringLiteral("02")});
        const char *partners[][2] = {{"S1", "供应商"}, {"S2", "供应商"}, {"C1", "客户"}, {"C2", "客户"}};
        for (const auto &p : partners)
            db().exec(
                QStringLiteral("insert into Client (ID, [Type], Name) values (?, ?, ?)"),
                {QLatin1String(p[0]), QString::fromUtf8(p[1]), QStringLiteral("单位") + QLatin1String(p[0])});
        for (const char *e : {"E1", "E2"})
            db().exec(QStringLiteral("insert into Employee (ID, Name) values (?, ?)"),
                      {QLatin1String(e), QStringLiteral("员工") + QLatin1String(e)});
    }

    // Each line gets a fresh document number from the pre-incremented counter, so the first is 1
    // and no two added lines share one.
    void add(const DocumentLine &l) { AddDocumentLine(db(), l, ++m_documents); }

    // The lookup result is dereferenced unchecked, so name must be a report that
    // FindMovementReport knows.
    StockReportResult run(const char *name, const MovementQuery &q) {
        const MovementReport *r = FindMovementReport(QLatin1String(name));
        return RunStockReport(db(), MovementReportSql(*r, q, db().dialect()),
                              MovementReportFields(*r, q.grouping));
    }
    // The period is the whole of January. grouping selects an entry of the report's groupings, and
    // filters maps filter keys to values.
    static MovementQuery january(int grouping = 0, QMap<QString, QString> filters = {}) {
        return {QDate(2024, 1, 1), QDate(2024, 1, 31), filters, grouping};
    }
    static double num(const StockReportResult &r, int row, const char *field) {
        return r.value(row, QLatin1String(field)).toDouble();
    }

    int m_documents = 0;
};

TEST_P(MovementReportTest, SidesNetAndPricesOfEachFamily) {
    const QString rk = QStringLiteral("WlrkList"), ck = QStringLiteral("WlckList");
    add({rk, "*001", day(2024, 1, 5), "A1", 10, 100, "001", "S1"});
    add({rk, "*002", day(2024, 1, 6), "A1", 2, 20, "001", "S1"});
    DocumentLine cancelled{rk, "*001", day(2024, 1, 7), "A1", 50, 500, "001", "S1"};
    cancelled.cancel = true;
    add(cancelled);
    add({rk, "*001", day(2024, 2, 1), "A1", 7, 7, "001", "S1"}); // after the period
    add({ck, "*003", day(2024, 1, 5), "A2", 5, 50, "001", "C1"});
    add({ck, "*004", day(2024, 1, 9), "A2", 5, 45, "001", "C1"});

    // Receipts count the *001 line as In 10 and the *002 line as Out 2. The cancelled line and the
    // one after the period are left out. That gives End 8, EndMoney 100 - 20 = 80 and EndUnitPrice
    // 80 / 8 = 10.
    const StockReportResult receipts = run("receipt-detail", january());
    ASSERT_EQ(receipts.rows.size(), 1);
    EXPECT_EQ(receipts.value(0, QStringLiteral("StuffName")).toString(), QStringLiteral("物品1"));
    EXPECT_EQ(num(receipts, 0, "InAmount"), 10);
    EXPECT_EQ(num(receipts, 0, "OutAmount"), 2);
    EXPECT_EQ(num(receipts, 0, "EndAmount"), 8);
    EXPECT_EQ(num(receipts, 0, "EndMoney"), 80);
    EXPECT_EQ(num(receipts, 0, "EndUnitPrice"), 10);

    // For issues the net is out minus in. Amounts give 5 - 5 = 0, money gives 50 - 45 = 5, and
    // with a zero end amount the unit price is left blank.
    const StockReportResult issues = run("issue-detail", january());
    ASSERT_EQ(issues.rows.size(), 1);
    EXPECT_EQ(num(issues, 0, "EndAmount"), 0);
    EXPECT_EQ(num(issues, 0, "EndMoney"), 5); // out minus in
    EXPECT_TRUE(BlankReportValue(issues.value(0, QStringLiteral("EndUnitPrice"))));
}

TEST_P(MovementReportTest, GroupingsKeysAndFilters) {
    const QString ck = QStringLiteral("WlckList"), rk = QStringLiteral("WlrkList");
    // The first line met for client C1 is a return: it counts as returned, not issued.
    add({ck, "*004", day(2024, 1, 2), "A1", 3, 30, "001", "C1"});
    add({ck, "*003", day(2024, 1, 3), "A1", 8, 80, "001", "C1"});
    const MovementReport &issueSummary = *FindMovementReport(QStringLiteral("issue-summary"));
    // The default grouping of issue-summary is by client, whose caption heads the first field. The
    // return counts as In 3, the issue as Out 8, and End is 8 - 3 = 5.
    const StockReportResult byClient = run("issue-summary", january(issueSummary.defaultGrouping));
    ASSERT_EQ(byClient.rows.size(), 1);
    EXPECT_EQ(byClient.value(0, QStringLiteral("X1")).toString(), QStringLiteral("单位C1"));
    EXPECT_EQ(byClient.fields[0].caption, QStringLiteral("客户"));
    EXPECT_EQ(num(byClient, 0, "InAmount"), 3);
    EXPECT_EQ(num(byClient, 0, "OutAmount"), 8);
    EXPECT_EQ(num(byClient, 0, "EndAmount"), 5);

    // By date: one row per stored date value, labelled with it as text.
    add({rk, "*001", day(2024, 1, 5), "A1", 1, 1, "001", "S1"});
    add({rk, "*001", day(2024, 1, 5), "A2", 1, 1, "001", "S9"}); // S9: no such supplier
    add({rk, "*001", QDateTime(QDate(2024, 1, 5), QTime(10, 30)), "A2", 1, 1, "002", "S1"});
    // Grouping 0 is by date. The two midnight lines fall in one group with In 2, and the 10:30
    // line in a second group.
    const StockReportResult byDate = run("receipt-summary", january(0));
    ASSERT_EQ(byDate.rows.size(), 2);
    EXPECT_EQ(byDate.value(0, QStringLiteral("X1")).toString(), QStringLiteral("2024-01-05"));
    EXPECT_EQ(num(byDate, 0, "InAmount"), 2);
    EXPECT_EQ(byDate.value(1, QStringLiteral("X1")).toString(), QStringLiteral("2024-01-05 10:30:00"));
    // Grouping 1 is by supplier. The S9 line has no Client row, so its row shows an empty label
    // with In 1.
    const StockReportResult bySupplier = run("receipt-summary", january(1));
    ASSERT_EQ(bySupplier.rows.size(), 2);
    EXPECT_EQ(bySupplier.value(1, QStringLiteral("X1")).toString(), QString()); // a key without a name
    EXPECT_EQ(num(bySupplier, 1, "InAmount"), 1);

    // A transfer summary filtered by a warehouse counts transfers out of it and into it.
    const QString tp = QStringLiteral("WltpList");
    add({tp, "", day(2024, 1, 4), "A1", 4, 8, "001", "002"});
    add({tp, "", day(2024, 1, 4), "A1", 6, 12, "002", "003"});
    add({tp, "", day(2024, 1, 4), "A1", 100, 1, "001", "003"});
    // The warehouse 002 filter keeps the line from 001 to 002 (4 for 8) and the line from 002 to
    // 003 (6 for 12), but not the one from 001 to 003. The ends add to 4 + 6 = 10, both lines
    // price at 2, and In is blank.
    const StockReportResult transfers =
        run("transfer-summary", january(1, {{QStringLiteral("warehouse"), QStringLiteral("002")}}));
    ASSERT_EQ(transfers.rows.size(), 2);
    EXPECT_EQ(num(transfers, 0, "EndAmount") + num(transfers, 1, "EndAmount"), 10);
    EXPECT_EQ(num(transfers, 0, "EndUnitPrice"), 2);
    EXPECT_TRUE(BlankReportValue(transfers.value(0, QStringLiteral("InAmount"))));

    // The kind filter leaves the other kind out.
    const QString zz = QStringLiteral("ZzcxList");
    add({zz, "*008", day(2024, 1, 8), "A1", 1, 10, "001", ""});
    add({zz, "*007", day(2024, 1, 8), "A2", 2, 10, "001", ""});
    add({zz, "*010", day(2024, 1, 8), "A1", 4, 8, "001", ""});
    // The kind filter keeps the *008 and *007 lines and drops *010. Row 0 is In 1 at 10. Row 1 is
    // Out 2 for 10, which prices at 5. A detail row leaves End blank.
    const StockReportResult assembly =
        run("assembly-detail", january(0, {{QStringLiteral("kind"), QStringLiteral("组装单")}}));
    ASSERT_EQ(assembly.rows.size(), 2);
    EXPECT_EQ(num(assembly, 0, "InAmount"), 1);
    EXPECT_EQ(num(assembly, 0, "InUnitPrice"), 10);
    EXPECT_TRUE(BlankReportValue(assembly.value(0, QStringLiteral("OutAmount"))));
    EXPECT_EQ(num(assembly, 1, "OutUnitPrice"), 5);
    EXPECT_TRUE(BlankReportValue(assembly.value(0, QStringLiteral("EndAmount"))));
}

// Random documents of every family; every report, every grouping, random filters and periods give
// the rows of the row-by-row reference.
TEST_P(MovementReportTest, SameAsReferenceOnRandomDocuments) {
    // A fixed seed makes the documents and queries the same on every run, so a failing comparison
    // can be replayed.
    QRandomGenerator random(20240115);
    const auto pick = [&random](const QStringList &from) {
        return from.at(int(random.bounded(int(from.size()))));
    };
    const QStringList warehouses{"001", "002", "003", "004"}; // 004 has no name
    // X9 has no Stuff row. The supplier pool also holds a client code and an empty partner, and
    // the client pool holds a supplier code.
    const QStringList items{"A1", "A2", "A3", "A4", "A5", "A6", "X9"};
    const QStringList suppliers{"S1", "S2", "C1", ""}, clients{"C1", "C2", "S1"};
    const QStringList employees{"E1", "E2", "E3"}, creators{"admin", "李", ""};
    const QStringList units{"个", "箱", ""}, specs{"S", "M", "L"};
    const struct {
        const char *table;
        QStringList codes;
    } families[] = {{"WlrkList", {"*001", "*002"}},
                    {"WlckList", {"*003", "*004"}},
                    {"WltpList", {""}},
                    {"ZzcxList", {"*007", "*008", "*009", "*010"}}};
    // i % 4 cycles through the families, so each gets 60 of the 240 lines.
    for (int i = 0; i < 240; ++i) {
        const auto &family = families[i % 4];
        DocumentLine l;
        l.table = QLatin1String(family.table);
        l.code = pick(family.codes);
        // Dates spread over 70 days from the start of the year. About one line in six gets a
        // quarter-past time instead of midnight.
        l.date = QDateTime(QDate(2024, 1, 1).addDays(random.bounded(70)),
                           random.bounded(6) ? QTime(0, 0) : QTime(int(random.bounded(24)), 15));
        l.stuff = pick(items);
        // About one amount and one money in twelve are null. Amounts run from -3 to 19 and money
        // in steps of 0.25 below 100, so the reports see negatives, zeros and nulls.
        l.amount = random.bounded(12) ? QVariant(double(random.bounded(-3, 20))) : QVariant();
        l.money = random.bounded(12) ? QVariant(random.bounded(400) * 0.25) : QVariant();
        l.warehouse = pick(warehouses);
        // A transfer line uses a warehouse code as its partner, as the transfer lines in
        // GroupingsKeysAndFilters do.
        l.partner = l.table == QLatin1String("WltpList")   ? pick(warehouses)
                    : l.table == QLatin1String("WlckList") ? pick(clients)
                                                           : pick(suppliers);
        l.jbr = pick(employees);
        // About one line in eight is cancelled.
        l.cancel = random.bounded(8) == 0;
        l.creator = pick(creators);
        l.unit = pick(units);
        l.specs = pick(specs);
        add(l);
    }
    for (int round = 0; round < 6; ++round) {
        const QDate start = QDate(2024, 1, 1).addDays(random.bounded(40));
        // Round 0 runs from a random start to the end of the year. Later rounds use periods of up
        // to 44 days.
        const QDate end = round == 0 ? QDate(2024, 12, 31) : start.addDays(random.bounded(45));
        for (const MovementReport &report : MovementReports()) {
            MovementQuery q{start, end, {}, 0};
            // In later rounds each filter is set with chance 2/3. Its value comes from the
            // filter's fixed list if it has one, otherwise from a pool chosen by its key, and the
            // pools include codes that match no row.
            for (const MovementFilter &f : report.filters) {
                if (round == 0 || random.bounded(3) != 0) // the first round: whole range, no filter
                    continue;
                QString value;
                if (!f.fixed.isEmpty())
                    value = pick(f.fixed);
                else if (f.key.contains(QLatin1String("warehouse")))
                    value = pick(warehouses);
                else if (f.key == QLatin1String("supplier") || f.key == QLatin1String("client"))
                    value = pick(suppliers + clients);
                else if (f.key == QLatin1String("handler"))
                    value = pick(employees);
                else if (f.key == QLatin1String("category"))
                    value = pick({QStringLiteral("01"), QStringLiteral("02")});
                else
                    value = pick(items);
                q.filters.insert(f.key, value);
            }
            // An ungrouped report runs once, with grouping 0.
            const int groupings = report.grouped ? int(report.groupings.size()) : 1;
            for (q.grouping = 0; q.grouping < groupings; ++q.grouping) {
                // run takes a C string, so the report name goes through Latin-1.
                const StockReportResult program = run(report.name.toLatin1().constData(), q);
                const StockReportResult expected = reference::Movement(db(), report, q);
                if (report.grouped) {
                    EXPECT_TRUE(SameReportRows(byGroupKey(program), byGroupKey(expected)))
                        << report.name.toStdString() << " grouping " << q.grouping << " round " << round;
                } else {
                    EXPECT_TRUE(SameReportRows(program, expected))
                        << report.name.toStdString() << " round " << round;
                }
                // With no filter and a wide period, round 0 also guards against program and
                // reference agreeing on an empty result.
                if (round == 0) {
                    EXPECT_FALSE(program.rows.isEmpty()) << report.name.toStdString();
                }
            }
        }
    }
}

// This suite lists its back ends directly, with backendName labelling each instantiation.
INSTANTIATE_TEST_SUITE_P(Backends, MovementReportTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

} // namespace
