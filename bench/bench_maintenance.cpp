// Database maintenance on a large database: 1,000,000 ledger rows and 200,000 receipt lines (with
// 20,000 receipts). Backup into an archive, restore from it, and import into the other back-end,
// each timed on SQLite and PostgreSQL, with the progress callbacks counted. Then the integrity
// check and the rebuild on each back-end: the generated ledger is not what the receipts imply (and
// there is no balance), so the first check lists about 1,200,000 differences; the rebuild replaces
// balance and ledger by the receipts' postings, and a second check finds none. Wall-clock and
// processor time of this process (on PostgreSQL the server's share is not in it).
#include "BenchSupport.h"
#include "untBackup.h"
#include "untDBMaintenance.h"
#include "untIntegrity.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The constants tie the tables together: 200,000 lines at 10 a receipt give exactly kDocuments
// receipts, and 1,000,000 ledger rows cycle over 20,000 items and 5 warehouses, 20,000 rows a day
// for 50 days.
constexpr int kLedgerRows = 1000000;
constexpr int kLines = 200000;
constexpr int kDocuments = 20000;

// Rows made on the server side: keys unique by (item, day), dates spread over a few years.
void fill(Database &db) {
    // The three inserts are committed together at the end of the function, so the data appears in
    // one step.
    Transaction tx(db);
    // SQLite builds the numbers 0 to N with a recursive common table expression, and the other
    // back-end uses generate_series; the two branches produce the same values. The bound is
    // inclusive, so passing kLedgerRows - 1 yields 1,000,000 rows.
    if (db.kind() == Dialect::Kind::Sqlite) {
        const QString series =
            QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < %1) ");
        // Worked example for i = 25,000: warehouse '001' (25000 % 5 = 0), day 1 (2020-01-02) and
        // item '0105000'. Amount is 25000 % 97 + 0.5 = 71.5 and money is 71 * 3.25 = 230.75.
        // Within a day the 20,000 consecutive i give 20,000 distinct items, which keeps (item,
        // day) unique.
        db.exec(series.arg(kLedgerRows - 1) +
                QStringLiteral(
                    "insert into WlAnalyzer (WarehouseID, Code, [Date], StuffID, Amount, [Money], LbID) "
                    "select printf('%03d', i % 5 + 1), '*001', strftime('%Y-%m-%dT00:00:00.000', "
                    "'2020-01-01', '+' || (i / 20000) || ' days'), printf('01%05d', i % 20000), "
                    "i % 97 + 0.5, (i % 97) * 3.25, '01' from n"));
        // Receipts are numbered 0 to 19,999, and i / 20 puts 20 receipts on each day.
        db.exec(series.arg(kDocuments - 1) +
                QStringLiteral(
                    "insert into WlrkMaster (ID, Code, [Date], WarehouseID, SupplierID, Amount, [Money]) "
                    "select printf('RK%011d', i), '*001', strftime('%Y-%m-%dT00:00:00.000', '2020-01-01', "
                    "'+' || (i / 20) || ' days'), '001', '000001', 10, 100 from n"));
        // Line i belongs to receipt i / 10, and its date i / 200 equals that receipt's day (i / 10
        // / 20), so every line falls on the same date as its receipt.
        db.exec(series.arg(kLines - 1) +
                QStringLiteral(
                    "insert into WlrkList (ID, StuffID, StuffName, Unit, Amount, UnitPrice, [Money], [Date], "
                    "Code, WarehouseID) select printf('RK%011d', i / 10), printf('01%05d', i % 20000), "
                    "'物品' || (i % 20000), '个', 1, 10, 10, strftime('%Y-%m-%dT00:00:00.000', '2020-01-01', "
                    "'+' || (i / 200) || ' days'), '*001', '001' from n"));
    } else {
        // Here lpad does the zero padding that printf does in the SQLite branch, so the keys match
        // text for text.
        db.exec(QStringLiteral(
                    "insert into WlAnalyzer (WarehouseID, Code, Date, StuffID, Amount, Money, LbID) "
                    "select lpad((i % 5 + 1)::text, 3, '0'), '*001', timestamp '2020-01-01' + (i / 20000) * "
                    "interval '1 day', '01' || lpad((i % 20000)::text, 5, '0'), i % 97 + 0.5, (i % 97) * "
                    "3.25, '01' from generate_series(0, %1) as i")
                    .arg(kLedgerRows - 1));
        db.exec(QStringLiteral(
                    "insert into WlrkMaster (ID, Code, Date, WarehouseID, SupplierID, Amount, Money) "
                    "select 'RK' || lpad(i::text, 11, '0'), '*001', timestamp '2020-01-01' + (i / 20) * "
                    "interval '1 day', '001', '000001', 10, 100 from generate_series(0, %1) as i")
                    .arg(kDocuments - 1));
        db.exec(QStringLiteral(
                    "insert into WlrkList (ID, StuffID, StuffName, Unit, Amount, UnitPrice, Money, Date, "
                    "Code, WarehouseID) select 'RK' || lpad((i / 10)::text, 11, '0'), '01' || lpad((i % "
                    "20000)::text, 5, '0'), '物品' || (i % 20000), '个', 1, 10, 10, timestamp '2020-01-01' + "
                    "(i / 200) * interval '1 day', '*001', '001' from generate_series(0, %1) as i")
                    .arg(kLines - 1));
    }
    tx.commit();
}

// Adapts a BenchDatabase to the SharedConnection interface that the restore expects. A failed
// reopen is reported as false, not thrown as a DbError.
class BenchShared : public SharedConnection {
public:
    explicit BenchShared(BenchDatabase &db) : m_db(db) {}
    ConnectionSpec settings() const override { return m_db.settings(); }
    void close() override { m_db.close(); }
    bool reopen() override {
        try {
            m_db.reopen();
            return true;
        } catch (const DbError &) {
            return false;
        }
    }

private:
    // This is a reference, so a BenchShared must not outlive the BenchDatabase it wraps.
    BenchDatabase &m_db;
};

// Counts progress callbacks. The callback captures this, so the Counter must stay alive while the
// maintenance call runs; each use here keeps it in the same scope.
struct Counter {
    int calls = 0;
    MaintenanceProgress callback() {
        return [this](qint64, qint64) {
            ++calls;
        };
    }
};

// Throughput is rows / seconds, and a zero duration prints 0 instead of dividing by zero. The
// error text is appended only when r reports failure.
void print(const char *what, const char *backend, double seconds, qint64 rows, int calls,
           const MaintenanceResult &r) {
    std::printf("%-28s %-10s %7.2f s  %9.0f rows/s  %5d progress calls%s%s\n", what, backend, seconds,
                seconds > 0 ? rows / seconds : 0.0, calls,
                r ? "" : "  FAILED: ", r ? "" : qPrintable(r.error));
}

// 1,220,000 rows in all. The backup and restore lines use this for their rate, not a count
// returned by the call.
constexpr qint64 kRows = kLedgerRows + kLines + kDocuments;

// Backs up to an archive in dir, then restores that same archive into the same database.
void backupAndRestore(BenchDatabase &bench, const QString &dir) {
    const QString archive = dir + QStringLiteral("/bench") + BackupArchiveExtension(bench.db().kind());
    Counter backupCalls;
    QElapsedTimer t;
    t.start();
    MaintenanceResult r = BackupDatabaseToArchive(bench.db(), archive, backupCalls.callback());
    print("backup", bench.name(), t.elapsed() / 1000.0, kRows, backupCalls.calls, r);
    // Converts bytes to MiB (1048576 = 1024 * 1024).
    std::printf("  archive size %.1f MB\n", QFileInfo(archive).size() / 1048576.0);

    // The restore goes through BenchShared so it can close and reopen the benchmark's own
    // connection.
    BenchShared shared(bench);
    Counter restoreCalls;
    t.restart();
    r = RestoreDatabaseFromArchive(shared, archive, restoreCalls.callback());
    print("restore", bench.name(), t.elapsed() / 1000.0, kRows, restoreCalls.calls, r);
}

void import(BenchDatabase &from, BenchDatabase &to) {
    Counter calls;
    QElapsedTimer t;
    t.start();
    // The rate uses r.rows, the count the import itself reports.
    const MaintenanceResult r = ImportAllTables(from.db(), to.db(), calls.callback());
    const QString label = QStringLiteral("import %1 -> %2")
                              .arg(QString::fromLatin1(from.name()), QString::fromLatin1(to.name()));
    print(qPrintable(label), "", t.elapsed() / 1000.0, r.rows, calls.calls, r);
}

// Runs the work and prints its wall-clock and processor time with a note.
template <class Work> void timed(const char *what, const char *backend, Work work) {
    // The lambda fills note while timeOnce measures it, so the text is ready when the line is
    // printed.
    QString note;
    const Timing t = timeOnce([&] { note = work(); });
    std::printf("%-28s %-10s %7.2f s  (cpu %6.2f s)  %s\n", what, backend, t.wallMs / 1000.0,
                t.cpuMs / 1000.0, qPrintable(note));
}

void checkAndRebuild(BenchDatabase &bench) {
    Database &db = bench.db();
    // The counts are printed first so the difference figures can be read against them.
    const qint64 ledger = db.scalar(QStringLiteral("select count(*) from WlAnalyzer")).toLongLong();
    const qint64 lines = db.scalar(QStringLiteral("select count(*) from WlrkList")).toLongLong();
    std::printf("integrity on %s: %lld ledger rows, %lld document lines\n", bench.name(), ledger, lines);
    // The same lambda serves both checks, before and after the rebuild. A failed check prints its
    // error in place of the counts.
    auto check = [&db] {
        Counter calls;
        const IntegrityReport r = CheckIntegrity(db, calls.callback());
        return r.ok ? QStringLiteral("%1 differences, %2 progress calls")
                          .arg(r.differences.size())
                          .arg(calls.calls)
                    : QStringLiteral("FAILED: ") + r.error;
    };
    timed("integrity check", bench.name(), check);
    timed("rebuild", bench.name(), [&db] {
        Counter calls;
        const MaintenanceResult r = RebuildStockFromDocuments(db, calls.callback());
        return r ? QStringLiteral("%1 progress calls").arg(calls.calls)
                 : QStringLiteral("FAILED: ") + r.error;
    });
    // Run after the rebuild, this check should report no differences.
    timed("integrity check, rebuilt", bench.name(), check);
}

} // namespace

int main() {
    // Holds the archives. QTemporaryDir deletes the directory and its contents when it goes out of
    // scope.
    QTemporaryDir dir;
    BenchDatabase sqlite(BenchDatabase::Backend::Sqlite);
    QElapsedTimer t;
    t.start();
    fill(sqlite.db());
    std::printf("generated %lld rows on SQLite in %.1f s\n", kRows, t.elapsed() / 1000.0);
    backupAndRestore(sqlite, dir.path());
    // Without a server, only the SQLite backup, restore, check and rebuild run.
    if (!BenchDatabase::postgresAvailable()) {
        std::printf("PostgreSQL not available: server figures skipped\n");
        checkAndRebuild(sqlite);
        return 0;
    }
    BenchDatabase server(BenchDatabase::Backend::Postgres);
    import(sqlite, server);
    backupAndRestore(server, dir.path());
    // A fresh SQLite database receives the round trip back from the server.
    BenchDatabase back(BenchDatabase::Backend::Sqlite);
    import(server, back);
    // The check and rebuild come after both imports, so each import copies the generated ledger
    // before it is replaced.
    checkAndRebuild(sqlite);
    checkAndRebuild(server);
    return 0;
}
