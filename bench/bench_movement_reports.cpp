// Movement reports on a large warehouse: 20,000 items, 10 warehouses, 2,000 partners, 50 handlers,
// document lines of every family spread over two years, written straight into the line tables.
// Prints the time of each detail and of each grouping of each summary for one month and for the
// whole range, and the row-by-row reference on the month with a check that the rows agree (money
// values are multiples of 0.25, so every order of addition gives the same sums).
//
//   bench_movement_reports [LINES]   default 1000000, on SQLite and (when a cluster is given) PostgreSQL

#include "BenchSupport.h"
#include "MovementReference.h"
#include "untMovementReports.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// With kDays = 730 from 2023-01-01, the random dates run from offset 0 to offset 729, that is up
// to 2024-12-30.
constexpr int kItems = 20000;
constexpr int kWarehouses = 10;
constexpr int kPartners = 2000;
constexpr int kHandlers = 50;
const QDate kFirstDay(2023, 1, 1);
constexpr int kDays = 730;

// Returns the time the work took, in milliseconds.
qint64 timed(const std::function<void()> &work) {
    QElapsedTimer t;
    t.start();
    work();
    return t.elapsed();
}

// Wraps any index onto warehouses 001 to 010, so w = 12 gives "003". Callers can therefore pass w
// + k without a range check.
QString warehouse(int w) {
    return QStringLiteral("%1").arg(w % kWarehouses + 1, 3, 10, QLatin1Char('0'));
}

// Writes the master rows and then the lines, all in one transaction committed at the end.
void generate(Database &db, int lines) {
    Transaction tx(db);
    QSqlQuery ck = db.prepare(QStringLiteral("insert into Ck (ID, Name) values (?, ?)"));
    for (int w = 0; w < kWarehouses; ++w)
        db.run(ck, {warehouse(w), QStringLiteral("%1号仓库").arg(w + 1)});
    QSqlQuery stuff = db.prepare(
        QStringLiteral("insert into Stuff (ID, Name, Unit, Specs, LbID) values (?, ?, '个', ?, ?)"));
    for (int i = 0; i < kItems; ++i)
        db.run(stuff, {QStringLiteral("W%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("物品%1").arg(i),
                       QStringLiteral("规格%1").arg(i % 40), QStringLiteral("%1").arg(i % 200)});
    QSqlQuery client = db.prepare(QStringLiteral("insert into Client (ID, [Type], Name) values (?, ?, ?)"));
    for (int p = 0; p < kPartners; ++p)
        db.run(client,
               {QStringLiteral("P%1").arg(p, 4, 10, QLatin1Char('0')),
                p % 2 ? QStringLiteral("客户") : QStringLiteral("供应商"), QStringLiteral("单位%1").arg(p)});
    QSqlQuery employee = db.prepare(QStringLiteral("insert into Employee (ID, Name) values (?, ?)"));
    for (int e = 0; e < kHandlers; ++e)
        db.run(employee, {QStringLiteral("E%1").arg(e), QStringLiteral("员工%1").arg(e)});

    // The fixed seed makes every run, and each back-end, receive the same lines.
    QRandomGenerator random(42);
    // These ten columns are shared by all four line tables; each insert appends its own family
    // columns. That gives 13 placeholders, or 12 for transfers.
    const QString columns =
        QStringLiteral("ID, StuffID, Unit, Specs, [Amount], [Money], [Date], JbrID, [Cancel], Creator");
    QSqlQuery rk = db.prepare(QStringLiteral("insert into WlrkList (%1, [Code], WarehouseID, SupplierID) "
                                             "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                  .arg(columns));
    QSqlQuery ckl = db.prepare(QStringLiteral("insert into WlckList (%1, [Code], WarehouseID, ClientID) "
                                              "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                   .arg(columns));
    QSqlQuery tp = db.prepare(QStringLiteral("insert into WltpList (%1, OutWarehouseID, InWarehouseID) "
                                             "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                  .arg(columns));
    QSqlQuery zz = db.prepare(QStringLiteral("insert into ZzcxList (%1, [Code], WarehouseID, [Kind]) values "
                                             "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                  .arg(columns));
    // i % 4 sends a quarter of the lines to each family. The ID "D" + i / 5 puts five consecutive
    // lines under one document ID, even when they belong to different families.
    for (int i = 0; i < lines; ++i) {
        const int item = int(random.bounded(kItems));
        // Money is a multiple of 0.25 from 0 to 999.75, exact in binary, so sums do not depend on
        // the order of addition. Amount is 1 to 49, and the cancel flag is set with odds of 1 in
        // 50. A braced list evaluates its elements left to right, which keeps the random sequence
        // fixed.
        const QVariantList common{QStringLiteral("D%1").arg(i / 5),
                                  QStringLiteral("W%1").arg(item, 5, 10, QLatin1Char('0')),
                                  QStringLiteral("个"),
                                  QStringLiteral("规格%1").arg(item % 40),
                                  double(random.bounded(1, 50)),
                                  random.bounded(4000) * 0.25,
                                  QDateTime(kFirstDay.addDays(random.bounded(kDays)), QTime(0, 0)),
                                  QStringLiteral("E%1").arg(random.bounded(kHandlers)),
                                  random.bounded(50) == 0 ? 1 : 0,
                                  QStringLiteral("admin")};
        const int w = int(random.bounded(kWarehouses));
        const QString partner = QStringLiteral("P%1").arg(random.bounded(kPartners), 4, 10, QLatin1Char('0'));
        switch (i % 4) {
        case 0:
            // A nonzero bounded(5), four times in five, selects "*001"; otherwise "*002".
            db.run(rk, common + QVariantList{random.bounded(5) ? "*001" : "*002", warehouse(w), partner});
            break;
        case 1:
            db.run(ckl, common + QVariantList{random.bounded(5) ? "*003" : "*004", warehouse(w), partner});
            break;
        case 2:
            // The offset 1 to 9 modulo 10 never lands back on w, so the source and target
            // warehouses always differ. For w = 9, values 10 to 18 map to 001 to 009.
            db.run(tp, common + QVariantList{warehouse(w),
                                             warehouse(w + 1 + int(random.bounded(kWarehouses - 1)))});
            break;
        default: {
            // Codes 7 to 10 are formatted as "*007" to "*010". Codes 7 and 8 get one kind and
            // codes 9 and 10 get the other.
            const int code = 7 + int(random.bounded(4));
            db.run(zz, common + QVariantList{QStringLiteral("*%1").arg(code, 3, 10, QLatin1Char('0')),
                                             warehouse(w),
                                             code < 9 ? QStringLiteral("组装单") : QStringLiteral("拆卸单")});
        }
        }
    }
    tx.commit();
}

// The same rows with the same values (summaries compared in the order of their group keys).
bool sameRows(StockReportResult a, StockReportResult b) {
    if (a.rows.size() != b.rows.size())
        return false;
    const int key = a.fieldIndex(QStringLiteral("GroupKey"));
    const auto order = [key](const QVector<QVariant> &x, const QVector<QVariant> &y) {
        return x[key].toString() < y[key].toString();
    };
    std::stable_sort(a.rows.begin(), a.rows.end(), order);
    std::stable_sort(b.rows.begin(), b.rows.end(), order);
    for (int r = 0; r < a.rows.size(); ++r)
        for (int c = 0; c < a.fields.size(); ++c) {
            const QVariant &x = a.rows[r][c], &y = b.rows[r][c];
            if (x.isNull() != y.isNull() ||
                (!x.isNull() && (a.fields[c].kind == ReportValueKind::Text ? x.toString() != y.toString()
                                                                           : x.toDouble() != y.toDouble())))
                return false;
        }
    return true;
}

void runAll(BenchDatabase &bench, int lines) {
    Database &db = bench.db();
    std::printf("\n%s, %d document lines: generated in %lld ms\n", bench.name(), lines,
                timed([&] { generate(db, lines); }));
    // The whole range ends at kFirstDay + 730 = 2024-12-31, one day after the last generated date.
    const MovementQuery month{QDate(2024, 6, 1), QDate(2024, 6, 30), {}, 0};
    const MovementQuery all{kFirstDay, kFirstDay.addDays(kDays), {}, 0};
    std::printf("%-18s %-14s %8s %10s %8s %10s %12s\n", "report", "grouping", "month ms", "rows", "all ms",
                "rows", "reference ms");
    for (const MovementReport &r : MovementReports()) {
        // A report without groupings runs once, with grouping 0.
        const int groupings = r.grouped ? int(r.groupings.size()) : 1;
        for (int g = 0; g < groupings; ++g) {
            MovementQuery m = month, a = all;
            m.grouping = a.grouping = g;
            StockReportResult monthRows, allRows, reference;
            const qint64 tm = timed([&] {
                monthRows =
                    RunStockReport(db, MovementReportSql(r, m, db.dialect()), MovementReportFields(r, g));
            });
            const qint64 ta = timed([&] {
                allRows =
                    RunStockReport(db, MovementReportSql(r, a, db.dialect()), MovementReportFields(r, g));
            });
            // The row-by-row reference runs only on the month, and only the month rows are
            // compared with it.
            const qint64 tr = timed([&] { reference = reference::Movement(db, r, m); });
            const bool same = sameRows(monthRows, reference);
            std::printf("%-18s %-14s %8lld %10d %8lld %10d %12lld%s\n", r.name.toUtf8().constData(),
                        r.grouped ? r.groupings.at(g).key.toUtf8().constData() : "-", tm,
                        int(monthRows.rows.size()), ta, int(allRows.rows.size()), tr,
                        same ? "" : "  ROWS DIFFER");
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // QByteArray::toInt returns 0 for text that is not a number, which would generate no lines.
    const int lines = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    {
        // The inner scope releases the SQLite database before the PostgreSQL run starts.
        BenchDatabase sqlite(BenchDatabase::Backend::Sqlite);
        runAll(sqlite, lines);
    }
    if (BenchDatabase::postgresAvailable()) {
        BenchDatabase pg(BenchDatabase::Backend::Postgres);
        runAll(pg, lines);
    }
    return 0;
}
