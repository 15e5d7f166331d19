/*
 * Sets up throwaway benchmark databases and measures work done against them. BenchDatabase opens
 * either an SQLite file in its own temporary directory or a uniquely named PostgreSQL database
 * created through an admin connection, then builds the schema; its destructor closes the
 * connection and, for PostgreSQL, drops that database. Stopwatch samples monotonic wall time and
 * process CPU time together; timeOnce and medianTiming build on it, the latter repeating work with
 * an untimed reset before each run. Environment variables pick quick mode and row counts, and the
 * largestock functions must run master data first, because the stock statements read Ck, Stuff and
 * CodeTree-derived category IDs.
 */
#include "BenchSupport.h"

#include "untGDI.h"
#include "untRecords.h"
#include "untSchema.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

ConnectionSpec pgSpec(const QString &database) {
    return BuildConnectionStringOfMSSQL(
        qEnvironmentVariable("WARV_TEST_PG_HOST", QStringLiteral("127.0.0.1")) + QLatin1Char(',') +
            qEnvironmentVariable("WARV_TEST_PG_PORT"),
        database, qEnvironmentVariable("WARV_TEST_PG_USER"), qEnvironmentVariable("WARV_TEST_PG_PASSWORD"));
}

} // namespace

bool BenchDatabase::postgresAvailable() {
    // Only the port decides: a host set without a port still reports no cluster.
    return !qEnvironmentVariableIsEmpty("WARV_TEST_PG_PORT");
}

BenchDatabase::BenchDatabase(Backend backend) : m_backend(backend) {
    // A fresh UUID per instance keeps connection names distinct when several benchmark databases
    // are open in one process.
    const QString connection = QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::Id128);
    if (backend == Backend::Sqlite) {
        const QString file = m_dir.filePath(QStringLiteral("WARV.DB3"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.close();
        m_db = Database::open(BuildConnectionStringOfAccess(file), connection);
    } else {
        // Id128 gives 32 hex digits without braces or dashes, so the first 12 make a plain
        // unquoted identifier after the prefix.
        m_pgName = QStringLiteral("warv_bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        // CREATE DATABASE runs on the postgres maintenance database; template0 lets the UTF8
        // encoding differ from template1, and the admin connection ends with this block.
        auto admin =
            Database::open(pgSpec(QStringLiteral("postgres")), connection + QStringLiteral("-admin"));
        admin->exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(m_pgName));
        m_db = Database::open(pgSpec(m_pgName), connection);
    }
    schema::createSchema(*m_db, QStringLiteral("bench"));
}

// Rebuilds the same path or database name the constructor used, so outside tools reach the same
// data.
ConnectionSpec BenchDatabase::settings() const {
    return m_backend == Backend::Sqlite
               ? BuildConnectionStringOfAccess(m_dir.filePath(QStringLiteral("WARV.DB3")))
               : pgSpec(m_pgName);
}

void BenchDatabase::reopen() {
    // The new connection is opened before the old one is released by the assignment, so call
    // close() first when the database is being replaced.
    m_db = Database::open(settings(), QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::Id128));
}

BenchDatabase::~BenchDatabase() {
    // The connection goes first; WITH (FORCE) ends any sessions still attached. m_pgName is empty
    // for SQLite, whose file goes away with the temporary directory.
    m_db.reset();
    if (!m_pgName.isEmpty()) {
        auto admin = Database::open(pgSpec(QStringLiteral("postgres")), QStringLiteral("bench-cleanup"));
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgName));
    }
}

// E.g. "VmRSS:\t  123456 kB": mid(6) and trimmed give "123456 kB", the first space-separated token
// gives 123456. Returns 0 when the file cannot be read or has no such line.
long residentKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

namespace {

qint64 processCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // The cast to qint64 comes before the multiply so seconds times 1e9 cannot overflow a 32-bit
    // time_t.
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 wallNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Takes a copy so sorting leaves the caller's order alone; {5,1,3} gives 3, {4,1,3,2} gives
// (2+3)/2 = 2.5, empty gives 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

} // namespace

void Stopwatch::restart() {
    m_wallNs = wallNs();
    m_cpuNs = processCpuNs();
}

Timing Stopwatch::elapsed() const {
    // Nothing is reset here, so repeated calls give the time since the last restart, converted
    // from ns to ms.
    return {double(wallNs() - m_wallNs) / 1e6, double(processCpuNs() - m_cpuNs) / 1e6};
}

Timing timeOnce(const std::function<void()> &work) {
    // The constructor starts the watch, so only work is measured.
    Stopwatch watch;
    work();
    return watch.elapsed();
}

Timing medianTiming(int runs, const std::function<void()> &work, const std::function<void()> &before) {
    std::vector<double> wall, cpu;
    // runs of 0 or less still run once; before is called outside timeOnce and so never counted.
    for (int i = 0; i < std::max(1, runs); ++i) {
        if (before)
            before();
        const Timing t = timeOnce(work);
        wall.push_back(t.wallMs);
        cpu.push_back(t.cpuMs);
    }
    // Wall and CPU medians are taken separately and can come from different runs.
    return {median(wall), median(cpu)};
}

void printTiming(const char *label, const Timing &t, const QString &note, int width) {
    // The label is left-aligned in width columns; the note is appended without a separator, so
    // callers start it with a space. The flush keeps output timely when piped.
    std::printf("  %-*s %9.1f ms  (cpu %9.1f ms)%s\n", width, label, t.wallMs, t.cpuMs,
                note.toUtf8().constData());
    std::fflush(stdout);
}

bool quickBench() {
    // Unset or non-numeric values read as 0, which means full mode.
    return qEnvironmentVariableIntValue("WARV_BENCH_QUICK") != 0;
}

int benchRows(int fallback) {
    bool ok = false;
    const int rows = qEnvironmentVariableIntValue("WARV_BENCH_ROWS", &ok);
    // E.g. "abc", "0" or "-5" all give fallback.
    return ok && rows > 0 ? rows : fallback;
}

ScreenBenchApplication::OffscreenFirst::OffscreenFirst() {
    // A platform the user already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

ScreenBenchApplication::ScreenBenchApplication(int &argc, char **argv) : m_app(argc, argv) {
    OperatorInfo().OperatorName = QStringLiteral("基准");
}

namespace largestock {

namespace {

// Category of an item: one of the 180 sub-categories.
QString categoryOf(int item) {
    // 20 x 9 = 180 sub-categories: item 200 gives sub 20, top 20/9+1 = "03", sub 20%9+1 = 3, so
    // "033", matching the CodeTree ID top + number; top categories themselves are never assigned.
    const int sub = item % (kTopCategories * kSubCategories);
    return QStringLiteral("%1%2")
        .arg(sub / kSubCategories + 1, 2, 10, QLatin1Char('0'))
        .arg(sub % kSubCategories + 1);
}

} // namespace

void generateMasterData(Database &db) {
    Transaction tx(db);
    QSqlQuery ck = db.prepare(QStringLiteral("insert into Ck (ID, Name) values (?, ?)"));
    for (int w = 1; w <= kWarehouses; ++w)
        db.run(ck, {QStringLiteral("%1").arg(w, 3, 10, QLatin1Char('0')), QStringLiteral("%1号仓库").arg(w)});
    QSqlQuery tree = db.prepare(
        QStringLiteral("insert into CodeTree ([Code], ID, Name, Parent) values ('Wllb', ?, ?, ?)"));
    for (int t = 1; t <= kTopCategories; ++t) {
        const QString top = QStringLiteral("%1").arg(t, 2, 10, QLatin1Char('0'));
        // Top categories hang under "--"; their children get IDs such as "011".."209".
        db.run(tree, {top, QStringLiteral("类别") + top, QStringLiteral("--")});
        for (int s = 1; s <= kSubCategories; ++s)
            db.run(tree, {top + QString::number(s), QStringLiteral("子类") + top + QString::number(s), top});
    }
    QSqlQuery stuff =
        db.prepare(QStringLiteral("insert into Stuff (ID, Name, Unit, Specs, LbID, Cksj, Kczx, Kcxx) "
                                  "values (?, ?, '个', ?, ?, ?, ?, ?)"));
    // Every third item gets Kczx 500 and every fourth Kcxx 20; the rest leave them NULL.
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
    // Pairs qualify when warehouse number plus item number is even, e.g. "003" with "S00005": 3+5
    // = 8, so half of all pairs.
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
           // rows go in in the order of the unique index; the other indexes are built afterwards
           : QStringLiteral(
                 "with recursive g(n) as (select 1 union all select n + 1 from g where n < ?), "
                 "rr as materialized (select abs(random()) % 1460000000 as r from g) "
                 "insert or ignore into WlAnalyzer (WarehouseID, [Code], [Date], StuffID, [Amount], [Money], "
                 "LbID) "
                 "select printf('%03d', 1 + r % 10), printf('*%03d', 1 + (r / 10) % 10), "
                 "strftime('%Y-%m-%dT00:00:00.000', '2023-01-01', '+' || ((r / 100) % 730) || ' days'), "
                 "printf('S%05d', i), 1 + (r / 7) % 50, (1 + (r / 7) % 50) * (1 + (r / 11) % 40) / 4.0, "
                 "printf('%02d%d', (i % 180) / 9 + 1, (i % 180) % 9 + 1) "
                 "from (select r, (r / 73000) % 20000 as i from rr) order by 1, 2, 3, 4");
    const schema::Table *ledgerTable = schema::table(QStringLiteral("WlAnalyzer"));
    // On SQLite the cache is raised to 1 GiB (negative means KiB) and non-unique indexes dropped,
    // so the bulk insert maintains only the unique one that insert or ignore needs.
    if (!pg) {
        db.exec(QStringLiteral("PRAGMA cache_size = -1048576"));
        for (const schema::Index &ix : ledgerTable->indexes)
            if (!ix.unique)
                db.exec(QStringLiteral("drop index %1").arg(ix.name));
    }
    // The row count binds to the generator's ?; rows whose unique key repeats are dropped, so
    // fewer than ledgerRows may arrive.
    db.exec(ledger, {ledgerRows});
    if (!pg)
        for (const schema::Index &ix : ledgerTable->indexes)
            if (!ix.unique)
                db.exec(schema::createIndexStatement(db.dialect(), *ledgerTable, ix));
    // Balances are opening stock plus ledger rows, signed by ChangeType: '库存增加' adds, anything
    // else subtracts; ledger rows without a matching ChangeCode row for 'WL' are left out by the
    // join.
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
    // ANALYZE runs after the commit so planner statistics see the new rows.
    for (const char *table : {"Stuff", "WlKcCsh", "WlAnalyzer", "WlKcl"})
        db.exec(QStringLiteral("ANALYZE %1").arg(QLatin1String(table)));
    // Cache goes back to 64 MiB for the timed work that follows.
    if (!pg)
        db.exec(QStringLiteral("PRAGMA cache_size = -65536"));
}

} // namespace largestock
