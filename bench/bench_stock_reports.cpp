// Stock reports on a large warehouse: 20,000 items in 200 categories, 10 warehouses, opening stock
// for half of the (warehouse, item) pairs, ledger rows spread over two years, generated straight
// into the tables. Prints the time of the in-out-balance detail and summary (a month in the middle,
// the last month, the 1st to 20th of a month, a quarter, the two years in whole months, the range
// of the ledger's days), the stock on hand (all, one category) and the shortage list, and on the
// 1,000,000-row set the row-by-row reference with a check that the numbers agree (on larger sets
// only beside the detail of the month in the middle).
//
//   bench_stock_reports [ROWS...]   ledger sizes; default 1000000 on both back-ends and 10000000
//                                   on SQLite (WARV_BENCH_QUICK=1 leaves the 10,000,000 out)
//
//   WARV_BENCH_COPY_TO=FILE             keeps a copy of the generated SQLite set (closed months
//                                       included) in FILE
//   WARV_BENCH_OPEN=FILE [ROWS]         runs the reports on such a copy instead of generating one;
//                                       the reference runs beside every report when ROWS (the
//                                       ledger size it was made with) is at most 1,000,000
//   WARV_BENCH_BACKEND=sqlite|postgres  runs the given sizes on that back-end only
//   WARV_BENCH_MONTH_RUNS=closings|ledger
//                                       where runs of whole months take their figures from (by
//                                       default the one with fewer rows)
//   WARV_BENCH_ONLY=TEXT                runs only the reports whose name contains TEXT

#include "BenchSupport.h"
#include "ReportRows.h"
#include "StockReference.h"
#include "untPeriodBalances.h"
#include "untStockReports.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using namespace largestock;

struct Line {
    const char *what;
    std::function<StockReportResult()> program;
    std::function<StockReportResult()> reference;
    bool referenceOnLargeSets = false; // also beside the program above 1,000,000 rows
};

void runReports(Database &db, bool withReference);

void runBackend(BenchDatabase::Backend backend, qint64 ledgerRows, bool withReference) {
    BenchDatabase bench(backend);
    Database &db = bench.db();
    std::printf("== %s, %lld ledger rows requested\n", bench.name(), static_cast<long long>(ledgerRows));
    std::fflush(stdout);
    const double genMs = timeOnce([&] {
                             generateMasterData(db);
                             generateStock(db, ledgerRows);
                         }).wallMs;
    std::printf("  generated: %lld ledger rows, %lld opening rows, %lld balances in %.1f s\n",
                db.scalar(QStringLiteral("select count(*) from WlAnalyzer")).toLongLong(),
                db.scalar(QStringLiteral("select count(*) from WlKcCsh")).toLongLong(),
                db.scalar(QStringLiteral("select count(*) from WlKcl")).toLongLong(), genMs / 1000.0);
    PeriodBalances balances(db);
    const bool sqlite = backend == BenchDatabase::Backend::Sqlite;
    if (sqlite)
        db.exec(QStringLiteral("PRAGMA cache_size = -1048576"));
    const double closeMs = timeOnce([&] { balances.closeThrough(MonthNumber(QDate(2024, 12, 1))); }).wallMs;
    db.exec(QStringLiteral("ANALYZE WlQmye"));
    if (sqlite)
        db.exec(QStringLiteral("PRAGMA cache_size = -65536")); // the program's own
    if (sqlite && !qEnvironmentVariableIsEmpty("WARV_BENCH_COPY_TO"))
        db.exec(QStringLiteral("VACUUM INTO ?"), {qEnvironmentVariable("WARV_BENCH_COPY_TO")});
    std::printf("  closing the 24 months from the ledger (once): %.1f s, %lld closing rows\n",
                closeMs / 1000.0, db.scalar(QStringLiteral("select count(*) from WlQmye")).toLongLong());
    runReports(db, withReference);
}

// The reports on a set kept by WARV_BENCH_COPY_TO.
void runOnCopy(const QString &file, qint64 ledgerRows) {
    if (!QFile::exists(file)) {
        std::fprintf(stderr, "no such file: %s\n", qPrintable(file));
        std::exit(1);
    }
    auto db = Database::open(BuildConnectionStringOfAccess(file), QStringLiteral("bench-copy"));
    std::printf("== SQLite, copy %s: %lld ledger rows\n", qPrintable(file),
                db->scalar(QStringLiteral("select count(*) from WlAnalyzer")).toLongLong());
    runReports(*db, ledgerRows <= 1000000);
}

void runReports(Database &db, bool withReference) {
    const InOutPeriod middle{QDate(2024, 1, 1), QDate(2024, 1, 31), {}, {}};
    const InOutPeriod last{QDate(2024, 12, 1), QDate(2024, 12, 31), {}, {}};
    const InOutPeriod part{QDate(2024, 1, 1), QDate(2024, 1, 20), {}, {}};
    const InOutPeriod whole{kFirstDay, kFirstDay.addDays(kDays - 1), {}, {}};
    const InOutPeriod quarter{QDate(2024, 4, 1), QDate(2024, 6, 30), {}, {}};
    const InOutPeriod years{QDate(2023, 1, 1), QDate(2024, 12, 31), {}, {}}; // whole months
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
        {"detail, month in the middle", detail(middle), [&] { return reference::InOutDetail(db, middle); },
         true},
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
        {"detail, 1st-20th of a month", detail(part),
         [&] {
             return reference::InOutDetail(db, part);
         }},
        {"summary, 1st-20th of a month", summary(part),
         [&] {
             return reference::InOutSummary(db, part);
         }},
        {"detail, a quarter", detail(quarter),
         [&] {
             return reference::InOutDetail(db, quarter);
         }},
        {"summary, a quarter", summary(quarter),
         [&] {
             return reference::InOutSummary(db, quarter);
         }},
        {"detail, the two years", detail(years),
         [&] {
             return reference::InOutDetail(db, years);
         }},
        {"summary, the two years", summary(years),
         [&] {
             return reference::InOutSummary(db, years);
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

        const Timing sql = timeOnce([&] {
            db.scalar(QStringLiteral("select count(*) from (") + statement.sql + QStringLiteral(") x"),
                      statement.values);
        });
        std::printf("  detail, month in the middle: statement alone %.0f ms (cpu %.0f ms)\n", sql.wallMs,
                    sql.cpuMs);
    }
    std::printf("  %-30s %8s %10s %10s %10s %10s %8s %s\n", "report", "rows", "program", "(cpu)", "reference",
                "(cpu)", "speed-up", "numbers");
    const QString only = qEnvironmentVariable("WARV_BENCH_ONLY");
    for (const Line &line : lines) {
        if (!QString::fromUtf8(line.what).contains(only))
            continue;
        StockReportResult program, expected;
        const Timing run = timeOnce([&] { program = line.program(); });
        if (!withReference && !line.referenceOnLargeSets) {
            std::printf("  %-30s %8d %7.0f ms %7.0f ms\n", line.what, int(program.rows.size()), run.wallMs,
                        run.cpuMs);
            std::fflush(stdout);
            continue;
        }
        const Timing ref = timeOnce([&] { expected = line.reference(); });
        std::printf("  %-30s %8d %7.0f ms %7.0f ms %7.0f ms %7.0f ms %7.1fx %s\n", line.what,
                    int(program.rows.size()), run.wallMs, run.cpuMs, ref.wallMs, ref.cpuMs,
                    run.wallMs > 0 ? ref.wallMs / run.wallMs : 0.0,
                    FirstReportDifference(program, expected).isEmpty() ? "identical" : "DIFFERENT");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString runs = qEnvironmentVariable("WARV_BENCH_MONTH_RUNS");
    if (runs == QLatin1String("closings"))
        SetMonthRunSource(MonthRunSource::Closings);
    else if (runs == QLatin1String("ledger"))
        SetMonthRunSource(MonthRunSource::Ledger);
    QList<qint64> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toLongLong();
    if (!qEnvironmentVariableIsEmpty("WARV_BENCH_OPEN")) {
        runOnCopy(qEnvironmentVariable("WARV_BENCH_OPEN"), sizes.value(0, 10000000));
        return 0;
    }
    const bool defaults = sizes.isEmpty();
    if (defaults)
        sizes << 1000000;
    const QString only = qEnvironmentVariable("WARV_BENCH_BACKEND");
    for (const qint64 rows : sizes) {
        if (only.isEmpty() || only == QLatin1String("sqlite"))
            runBackend(BenchDatabase::Backend::Sqlite, rows, rows <= 1000000);
        if (BenchDatabase::postgresAvailable() && (only.isEmpty() || only == QLatin1String("postgres")))
            runBackend(BenchDatabase::Backend::Postgres, rows, rows <= 1000000);
    }
    if (defaults && qEnvironmentVariableIsEmpty("WARV_BENCH_QUICK"))
        runBackend(BenchDatabase::Backend::Sqlite, 10000000, false);
    return 0;
}
