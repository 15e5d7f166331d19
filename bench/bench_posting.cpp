// Stock posting throughput: 200,000 movements (2,000 items, 5 warehouses, a year of dates,
// 100 lines per transaction) through the posting routine, next to a baseline in the same run: the
// same writes (one balance and one ledger upsert per movement) as raw prepared statements.
#include "BenchSupport.h"
#include "untNumbers.h"
#include "untPosting.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QVector>

#include <cstdio>

namespace {

// Item codes are "01" followed by five digits, from 0 to 1999; addItems inserts exactly these
// codes, so every generated movement names an item that exists.
constexpr int kItems = 2000;
constexpr int kWarehouses = 5;
constexpr int kLinesPerTransaction = 100;

// One movement, with quantity and money held as decimal text; postAll passes that text to posting
// as it is, and rawUpserts converts it back to double.
struct Movement {
    QString warehouse, code, item, amount, money;
    QDateTime date;
};

QVector<Movement> generate(int count) {
    // A fixed seed gives the same movements on every run.
    QRandomGenerator rng(42);
    QVector<Movement> out;
    out.reserve(count);
    const QDate start(2024, 1, 1);
    for (int i = 0; i < count; ++i) {
        Movement m;
        // Warehouse codes "001" to "005": bounded(5) gives 0 to 4, plus 1, padded to three digits
        // with zeros.
        m.warehouse = QStringLiteral("%1").arg(rng.bounded(kWarehouses) + 1, 3, 10, QLatin1Char('0'));
        m.code = QStringLiteral("*%1").arg(rng.bounded(10) + 1, 3, 10, QLatin1Char('0'));
        m.item = QStringLiteral("01%1").arg(rng.bounded(kItems), 5, 10, QLatin1Char('0'));
        // bounded(1, 1000) gives 1 to 999, so amounts run 0.1 to 99.9; 250 becomes 25.0.
        const double amount = rng.bounded(1, 1000) / 10.0;
        m.amount = decimalText(amount);
        // Money is the amount times a price of 1.00 to 99.99; amount 25.0 with 1234 gives 25.0 ×
        // 12.34 = 308.5.
        m.money = decimalText(amount * rng.bounded(100, 10000) / 100.0);
        // Midnight on one of the days 0 to 364 after 1 January 2024.
        m.date = QDateTime(start.addDays(rng.bounded(365)), QTime(0, 0));
        out.append(m);
    }
    return out;
}

// All 2,000 item rows go in under one transaction, before the timer of either measurement starts.
void addItems(Database &db) {
    Transaction tx(db);
    QSqlQuery q =
        db.prepare(QStringLiteral("insert into Stuff (ID, Name, Unit, Specs, LbID) values (?, ?, ?, ?, ?)"));
    for (int i = 0; i < kItems; ++i)
        db.run(q, {QStringLiteral("01%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("物品%1").arg(i),
                   QStringLiteral("个"), QStringLiteral("规格%1").arg(i % 17), QStringLiteral("01")});
    tx.commit();
}

double postAll(Database &db, const QVector<Movement> &moves) {
    // Built before the timer starts, so its setup is not measured.
    StockPosting posting(db);
    QElapsedTimer t;
    t.start();
    // Batches of 100 movements per transaction; std::min shortens the last one, so 250 movements
    // give 0–99, 100–199 and 200–249.
    for (int i = 0; i < moves.size(); i += kLinesPerTransaction) {
        Transaction tx(db);
        for (int j = i; j < std::min<int>(i + kLinesPerTransaction, moves.size()); ++j) {
            const Movement &m = moves.at(j);
            posting.post(m.warehouse, m.code, m.item, m.amount, m.money, m.date);
        }
        tx.commit();
    }
    // Milliseconds to seconds.
    return t.elapsed() / 1000.0;
}

// The same two writes per movement, with the values already signed and no look-ups.
double rawUpserts(Database &db, const QVector<Movement> &moves) {
    // First insert of a (warehouse, item) pair leaves names blank and price 0; later ones add
    // amount and money into the existing row.
    QSqlQuery balance = db.prepare(QStringLiteral(
        "insert into WlKcl (WarehouseID, StuffID, StuffName, Unit, Specs, UnitPrice, [Amount], [Money], "
        "LbID) "
        "values (?, ?, '', '', '', 0, ?, ?, '') on conflict (WarehouseID, StuffID) do update set "
        "[Amount] = WlKcl.[Amount] + excluded.[Amount], [Money] = WlKcl.[Money] + excluded.[Money]"));
    // Ledger rows are keyed by warehouse, code, date and item, and repeats of that key accumulate.
    QSqlQuery ledger = db.prepare(QStringLiteral(
        "insert into WlAnalyzer (WarehouseID, [Code], [Date], StuffID, [Amount], [Money], LbID) "
        "values (?, ?, ?, ?, ?, ?, '') on conflict (WarehouseID, [Code], [Date], StuffID) do update set "
        "[Amount] = WlAnalyzer.[Amount] + excluded.[Amount], [Money] = WlAnalyzer.[Money] + "
        "excluded.[Money]"));
    // Statements are prepared before the timer, so only execution is measured.
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < moves.size(); i += kLinesPerTransaction) {
        Transaction tx(db);
        for (int j = i; j < std::min<int>(i + kLinesPerTransaction, moves.size()); ++j) {
            const Movement &m = moves.at(j);
            const double amount = m.amount.toDouble(), money = m.money.toDouble();
            db.run(balance, {m.warehouse, m.item, amount, money});
            db.run(ledger, {m.warehouse, m.code, m.date, m.item, amount, money});
        }
        tx.commit();
    }
    return t.elapsed() / 1000.0;
}

// Each measurement gets its own database in its own scope, so the first is gone before the second
// is made and the raw upserts start from items only, not from posted rows.
void runOn(BenchDatabase::Backend backend, const QVector<Movement> &moves) {
    double posted = 0, raw = 0;
    const char *name = "";
    {
        BenchDatabase bench(backend);
        name = bench.name();
        addItems(bench.db());
        posted = postAll(bench.db(), moves);
    }
    {
        BenchDatabase bench(backend);
        addItems(bench.db());
        raw = rawUpserts(bench.db(), moves);
    }
    // 200,000 lines posted in 4 s give 50,000 lines/s; raw in 1 s gives 200,000 lines/s and ratio
    // 1/4 = 0.25.
    const double n = moves.size();
    std::printf("%-10s posting: %8.0f lines/s (%.2f s)   raw upserts: %8.0f lines/s (%.2f s)   ratio %.2f\n",
                name, n / posted, posted, n / raw, raw, raw / posted);
    // Flushed so this result shows before the next back-end's long run begins.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Movement count from the first argument, else 200,000.
    const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
    const QVector<Movement> moves = generate(count);
    std::printf("Stock posting: %d movements, %d items, %d warehouses, 365 days, %d lines per transaction\n",
                count, kItems, kWarehouses, kLinesPerTransaction);
    std::printf("(baseline: the same balance and ledger upserts per movement as raw prepared statements)\n");
    runOn(BenchDatabase::Backend::Sqlite, moves);
    // PostgreSQL runs only when a cluster is reachable; otherwise only a note is printed.
    if (BenchDatabase::postgresAvailable())
        runOn(BenchDatabase::Backend::Postgres, moves);
    else
        std::printf("PostgreSQL: skipped (no cluster; run scripts/bench.sh)\n");
    return 0;
}
