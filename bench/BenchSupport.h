#pragma once

#include "untDb.h"
#include "untGDI.h"

#include <QApplication>
#include <QDate>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// Fresh databases for the benchmarks: an SQLite file in a temporary directory, or a database on
// the PostgreSQL cluster that scripts/bench.sh starts (WARV_TEST_PG_* variables).
class BenchDatabase {
public:
    enum class Backend { Sqlite, Postgres };

    static bool postgresAvailable();

    explicit BenchDatabase(Backend backend);
    ~BenchDatabase();

    Database &db() { return *m_db; }
    // Where the database is, for tools that open their own connections.
    ConnectionSpec settings() const;
    // Closes the connection and opens it again (a restore replaces the database in between).
    void close() { m_db.reset(); }
    void reopen();
    const char *name() const { return m_backend == Backend::Sqlite ? "SQLite" : "PostgreSQL"; }

private:
    Backend m_backend;
    QTemporaryDir m_dir;
    QString m_pgName;
    std::unique_ptr<Database> m_db;
};

// Resident memory of this process in KiB (from /proc/self/status).
long residentKiB();

// Wall-clock and processor time of a piece of work, in milliseconds. On a shared machine the wall
// clock mostly measures the other processes; the processor time of this process does not (on
// SQLite it includes the database's work, on PostgreSQL only the client's share).
struct Timing {
    double wallMs = 0;
    double cpuMs = 0;
};

class Stopwatch {
public:
    Stopwatch() { restart(); }
    void restart();
    Timing elapsed() const;

private:
    qint64 m_wallNs = 0;
    qint64 m_cpuNs = 0;
};

// Runs `work` once and returns its times.
Timing timeOnce(const std::function<void()> &work);
// Runs `work` `runs` times and returns the median wall and the median processor time; `before`
// runs untimed before each run (to put things back).
Timing medianTiming(int runs, const std::function<void()> &work, const std::function<void()> &before = {});
// Opening a window `runs` times: `open()` creates and shows it, then it is painted; the one of the
// run before is deleted first. The last one stays open in `window`.
template <typename Window, typename Open> Timing medianOpenTiming(int runs, Window *&window, Open open) {
    return medianTiming(
        runs,
        [&] {
            window = open();
            window->grab();
        },
        [&] {
            delete window;
            window = nullptr;
        });
}
// "  <label>  <wall> ms  (cpu <cpu> ms)<note>", the label padded to `width`.
void printTiming(const char *label, const Timing &t, const QString &note = {}, int width = 34);
// WARV_BENCH_QUICK=1: fewer repetitions and smaller sets.
bool quickBench();

// WARV_BENCH_ROWS when it holds a positive number, else `fallback`.
int benchRows(int fallback);

// The application of a benchmark that opens screens: painted off screen unless a platform is set,
// with the operator "基准" writing the documents.
class ScreenBenchApplication {
public:
    ScreenBenchApplication(int &argc, char **argv);

private:
    struct OffscreenFirst {
        OffscreenFirst();
    } m_offscreen; // before the application reads the platform
    QApplication m_app;
};

// A large stock database generated straight into the tables: 20,000 items "S00000".."S19999" in
// 200 categories, 10 warehouses "001".."010", opening stock for half of the (warehouse, item)
// pairs, ledger rows spread over 2023 and 2024, and the balances they add up to.
namespace largestock {
constexpr int kItems = 20000;
constexpr int kWarehouses = 10;
constexpr int kTopCategories = 20;
constexpr int kSubCategories = 9; // 20 + 20 * 9 = 200 categories
const QDate kFirstDay(2023, 1, 1);
constexpr int kDays = 730;

// Warehouses, categories and items.
void generateMasterData(Database &db);
// Opening stock, about `ledgerRows` ledger rows (duplicate keys are dropped) and the balances.
void generateStock(Database &db, qint64 ledgerRows);
} // namespace largestock
