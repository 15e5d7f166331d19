// Stock reports on a large warehouse: 20,000 items in 200 categories, 10 warehouses, opening stock
// for half of the (warehouse, item) pairs, ledger rows spread over two years, generated straight
// into the tables. Prints the time of the in-out-balance detail and summary (a month in the middle,
// the last month, the whole range), the stock on hand (all, one category) and the shortage list,
// and on the 1,000,000-row set the row-by-row reference with a check that the numbers agree.
//
//   bench_stock_reports [ROWS...]   ledger sizes; default 1000000 on both back-ends and 10000000
//                                   on SQLite (WARV_BENCH_QUICK=1 leaves the 10,000,000 out)

#include "BenchSupport.h"
#include "StockReference.h"
#include "untPeriodBalances.h"
#include "untStockReports.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr int kItems = 20000;
constexpr int kWarehouses = 10;
constexpr int kTopCategories = 20;
constexpr int kSubCategories = 9; // 20 + 20 * 9 = 200 categories
const QDate kFirstDay(2023, 1, 1);
constexpr int kDays = 730;

qint64 timed(const std::function<void()> &work) {
    QElapsedTimer t;
    t.start();
    work();
    return t.elapsed();
}

// Processor time this process spent on the work, in ms. The machines the benchmark runs on are
// often shared: the wall-clock time then mostly measures the other processes, this does not. On
// SQLite it covers the database work too; on PostgreSQL only the client's share.
qint64 cpuTimed(const std::function<void()> &work, qint64 *wallMs) {
    const std::clock_t start = std::clock();
    *wallMs = timed(work);
    return static_cast<qint64>((std::clock() - start) * 1000.0 / CLOCKS_PER_SEC);
}

// Category of an item: one of the 180 sub-categories.
QString categoryOf(int item) {
    const int sub = item % (kTopCategories * kSubCategories);
    return QStringLiteral("%1%2")
        .arg(sub / kSubCategories + 1, 2, 10, QLatin1Char('0'))
        .arg(sub % kSubCategories + 1);
}

void generateMasterData(Database &db) {
    Transaction tx(db);
    QSqlQuery ck = db.prepare(QStringLiteral("insert into Ck (ID, Name) values (?, ?)"));
    for (int w = 1; w <= kWarehouses; ++w)
        db.run(ck, {QStringLiteral("%1").arg(w, 3, 10, QLatin1Char('0')), QStringLiteral("%1号仓库").arg(w)});
    QSqlQuery tree = db.prepare(
        QStringLiteral("insert into CodeTree ([Code], ID, Name, Parent) values ('Wllb', ?, ?, ?)"));
    for (int t = 1; t <= kTopCategories; ++t) {
        const QString top = QStringLiteral("%1").arg(t, 2, 10, QLatin1Char('0'));
        db.run(tree, {top, QStringLiteral("类别") + top, QStringLiteral("--")});
        for (int s = 1; s <= kSubCategories; ++s)
            db.run(tree, {top + QString::number(s), QStringLiteral("子类") + top + QString::number(s), top});
    }
    QSqlQuery stuff =
        db.prepare(QStringLiteral("insert into Stuff (ID, Name, Unit, Specs, LbID, Cksj, Kczx, Kcxx) "
                                  "values (?, ?, '个', ?, ?, ?, ?, ?)"));
    for (int i = 0; i < kItems; ++i)
        db.run(stuff, {QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("物品%1").arg(i),
                       QStringLiteral("规格%1").arg(i % 17), categoryOf(i), 1.25 + i % 40,
                       i % 3 == 0 ? QVariant(500.0) : QVariant(), i % 4 == 0 ? QVariant(20.0) : QVariant()});
    tx.commit();
}

// Opening stock for every other pair, the ledger rows, and the balances they add up to.
void generateStock(Database &db, qint64 ledgerRows) {
    const bool pg = db.kind() == Dialect::Kind::Postgres;
    Transaction tx(db);
    db.exec(QStringLiteral(
        "insert into WlKcCsh (ID, WarehouseID, StuffID, StuffName, LbID, UnitPrice, [Amount], "
        "[Money]) select row_number() over (order by c.ID, s.ID), c.ID, s.ID, s.Name, s.LbID, 2, "
        "10, 20 from Ck c cross join Stuff s where (cast(cast(c.ID as text) as integer) + "
        "cast(substr(cast(s.ID as text), 2) as integer)) % 2 = 0"));
    // r drives every random choice; money is a multiple of 0.25, so every sum is exact.
    const QString ledger =
        pg ? QStringLiteral(
                 "insert into WlAnalyzer (WarehouseID, [Code], [Date], StuffID, [Amount], [Money], LbID) "
                 "select lpad((1 + r % 10)::text, 3, '0'), '*' || lpad((1 + (r / 10) % 10)::text, 3, '0'), "
                 "timestamp '2023-01-01' + ((r / 100) % 730) * interval '1 day', 'S' || lpad(i::text, 5, "
                 "'0'), "
                 "1 + (r / 7) % 50, (1 + (r / 7) % 50) * (1 + (r / 11) % 40) / 4.0, "
                 "lpad(((i % 180) / 9 + 1)::text, 2, '0') || ((i % 180) % 9 + 1)::text "
                 "from (select r, (r / 73000) % 20000 as i from (select (random() * 1459999999)::bigint as r "
                 "from generate_series(1, ?)) g) h on conflict do nothing")
           : QStringLiteral(
                 "with recursive g(n) as (select 1 union all select n + 1 from g where n < ?), "
                 "rr as materialized (select abs(random()) % 1460000000 as r from g) "
                 "insert into WlAnalyzer (WarehouseID, [Code], [Date], StuffID, [Amount], [Money], LbID) "
                 "select printf('%03d', 1 + r % 10), printf('*%03d', 1 + (r / 10) % 10), "
                 "strftime('%Y-%m-%dT00:00:00.000', '2023-01-01', '+' || ((r / 100) % 730) || ' days'), "
                 "printf('S%05d', i), 1 + (r / 7) % 50, (1 + (r / 7) % 50) * (1 + (r / 11) % 40) / 4.0, "
                 "printf('%02d%d', (i % 180) / 9 + 1, (i % 180) % 9 + 1) "
                 "from (select r, (r / 73000) % 20000 as i from rr) where true on conflict do nothing");
    db.exec(ledger, {ledgerRows});
    db.exec(QStringLiteral(
        "insert into WlKcl (WarehouseID, StuffID, StuffName, Unit, Specs, UnitPrice, [Amount], [Money], "
        "LbID) "
        "select x.WarehouseID, x.StuffID, s.Name, s.Unit, s.Specs, 0, sum(x.A), sum(x.M), s.LbID from ("
        " select WarehouseID, StuffID, [Amount] as A, [Money] as M from WlKcCsh "
        " union all select a.WarehouseID, a.StuffID, case when c.ChangeType = '库存增加' then a.[Amount] "
        "else "
        " -a.[Amount] end, case when c.ChangeType = '库存增加' then a.[Money] else -a.[Money] end "
        " from WlAnalyzer a join ChangeCode c on c.ChangeCode = a.[Code] and c.ID = 'WL'"
        ") x join Stuff s on s.ID = x.StuffID group by x.WarehouseID, x.StuffID, s.Name, s.Unit, s.Specs, "
        "s.LbID"));
    tx.commit();
    for (const char *table : {"Stuff", "WlKcCsh", "WlAnalyzer", "WlKcl"})
        db.exec(QStringLiteral("ANALYZE %1").arg(QLatin1String(table)));
}

bool sameNumbers(const StockReportResult &a, const StockReportResult &b) {
    if (a.rows.size() != b.rows.size())
        return false;
    for (int r = 0; r < a.rows.size(); ++r)
        for (int c = 0; c < a.fields.size(); ++c) {
            const QVariant &x = a.rows[r][c];
            const QVariant &y = b.rows[r][c];
            const bool xb = !x.isValid() || x.isNull(), yb = !y.isValid() || y.isNull();
            if (xb || yb) {
                if (xb != yb)
                    return false;
            } else if (x.typeId() == QMetaType::Double ? x.toDouble() != y.toDouble() : x != y) {
                return false;
            }
        }
    return true;
}

struct Line {
    const char *what;
    std::function<StockReportResult()> program;
    std::function<StockReportResult()> reference;
};

void runBackend(BenchDatabase::Backend backend, qint64 ledgerRows, bool withReference) {
    BenchDatabase bench(backend);
    Database &db = bench.db();
    std::printf("== %s, %lld ledger rows requested\n", bench.name(), static_cast<long long>(ledgerRows));
    std::fflush(stdout);
    const qint64 genMs = timed([&] {
        generateMasterData(db);
        generateStock(db, ledgerRows);
    });
    std::printf("  generated: %lld ledger rows, %lld opening rows, %lld balances in %.1f s\n",
                db.scalar(QStringLiteral("select count(*) from WlAnalyzer")).toLongLong(),
                db.scalar(QStringLiteral("select count(*) from WlKcCsh")).toLongLong(),
                db.scalar(QStringLiteral("select count(*) from WlKcl")).toLongLong(), genMs / 1000.0);
    PeriodBalances balances(db);
    const qint64 closeMs = timed([&] { balances.closeThrough(MonthNumber(QDate(2024, 11, 1))); });
    std::printf("  closing 23 months from the ledger (once): %.1f s, %lld closing rows\n", closeMs / 1000.0,
                db.scalar(QStringLiteral("select count(*) from WlQmye")).toLongLong());

    const InOutPeriod middle{QDate(2024, 1, 1), QDate(2024, 1, 31), {}, {}};
    const InOutPeriod last{QDate(2024, 12, 1), QDate(2024, 12, 31), {}, {}};
    const InOutPeriod whole{kFirstDay, kFirstDay.addDays(kDays - 1), {}, {}};
    const QStringList category = CategoryWithDescendants(db, QStringLiteral("07"));
    const auto detail = [&](const InOutPeriod &p) {
        return [&db, p] {
            return RunStockReport(db, PrepareInOutDetail(db, p), InOutDetailFields());
        };
    };
    const auto summary = [&](const InOutPeriod &p) {
        return [&db, p] {
            return RunStockReport(db, PrepareInOutSummary(db, p), InOutSummaryFields());
        };
    };
    const Line lines[] = {
        {"detail, month in the middle", detail(middle),
         [&] {
             return reference::InOutDetail(db, middle);
         }},
        {"summary, month in the middle", summary(middle),
         [&] {
             return reference::InOutSummary(db, middle);
         }},
        {"detail, last month", detail(last),
         [&] {
             return reference::InOutDetail(db, last);
         }},
        {"summary, last month", summary(last),
         [&] {
             return reference::InOutSummary(db, last);
         }},
        {"detail, whole range", detail(whole),
         [&] {
             return reference::InOutDetail(db, whole);
         }},
        {"summary, whole range", summary(whole),
         [&] {
             return reference::InOutSummary(db, whole);
         }},
        {"stock on hand, everything",
         [&] { return RunStockReport(db, StockOnHandSql({}, {}), StockOnHandFields()); },
         [&] {
             return reference::StockOnHand(db, {}, {});
         }},
        {"stock on hand, one category",
         [&] { return RunStockReport(db, StockOnHandSql({}, category), StockOnHandFields()); },
         [&] {
             return reference::StockOnHand(db, {}, category);
         }},
        {"shortage list", [&] { return RunStockReport(db, ShortageSql({}), ShortageFields()); },
         [&] {
             return reference::Shortage(db, {});
         }},
    };
    {
        // Where the time of a month goes: the statement alone, then fetching its rows.
        const SqlFragment statement = PrepareInOutDetail(db, middle);
        qint64 sqlMs = 0;
        const qint64 sqlCpuMs = cpuTimed(
            [&] {
                db.scalar(QStringLiteral("select count(*) from (") + statement.sql + QStringLiteral(") x"),
                          statement.values);
            },
            &sqlMs);
        std::printf("  detail, month in the middle: statement alone %lld ms (cpu %lld ms)\n",
                    static_cast<long long>(sqlMs), static_cast<long long>(sqlCpuMs));
    }
    std::printf("  %-30s %8s %10s %10s %10s %10s %8s %s\n", "report", "rows", "program", "(cpu)", "reference",
                "(cpu)", "speed-up", "numbers");
    for (const Line &line : lines) {
        StockReportResult program, expected;
        qint64 ms = 0, refMs = 0;
        const qint64 cpuMs = cpuTimed([&] { program = line.program(); }, &ms);
        if (!withReference) {
            std::printf("  %-30s %8d %7lld ms %7lld ms\n", line.what, int(program.rows.size()),
                        static_cast<long long>(ms), static_cast<long long>(cpuMs));
            std::fflush(stdout);
            continue;
        }
        const qint64 refCpuMs = cpuTimed([&] { expected = line.reference(); }, &refMs);
        std::printf("  %-30s %8d %7lld ms %7lld ms %7lld ms %7lld ms %7.1fx %s\n", line.what,
                    int(program.rows.size()), static_cast<long long>(ms), static_cast<long long>(cpuMs),
                    static_cast<long long>(refMs), static_cast<long long>(refCpuMs),
                    ms > 0 ? double(refMs) / ms : 0.0,
                    sameNumbers(program, expected) ? "identical" : "DIFFERENT");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QList<qint64> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toLongLong();
    const bool defaults = sizes.isEmpty();
    if (defaults)
        sizes << 1000000;
    for (const qint64 rows : sizes) {
        runBackend(BenchDatabase::Backend::Sqlite, rows, rows <= 1000000);
        if (BenchDatabase::postgresAvailable())
            runBackend(BenchDatabase::Backend::Postgres, rows, rows <= 1000000);
    }
    if (defaults && qEnvironmentVariableIsEmpty("WARV_BENCH_QUICK"))
        runBackend(BenchDatabase::Backend::Sqlite, 10000000, false);
    return 0;
}
