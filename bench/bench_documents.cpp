// Saving stock documents on a large database: 1,000,000 ledger rows (20,000 items, 10 warehouses,
// two years) generated straight into the tables. Every document goes through the editors as a
// user's would (lines typed by item code, header filled), and only the editor's save is timed:
// p50 and p95 of saving a new 50-line receipt and a new 50-line issue (200 each), of re-saving a
// stored 50-line document with changed quantities and prices, and the time to save and to reopen a
// 1,000-line document. Negative stock is forbidden, so the issue's stock test runs in every save.
//
//   bench_documents [ROWS [SAVES]]   ledger rows requested and documents of each kind
//                                    (default 1000000 and 200)
//   WARV_BENCH_QUICK=1               100,000 ledger rows and 20 documents of each kind
#include "BenchSupport.h"
#include "untCkList.h"
#include "untDocEdit.h"
#include "untGDI.h"
#include "untRkList.h"
#include "untSettings.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using namespace largestock;

const QString kWarehouse = QStringLiteral("001");

double ms(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QString itemCode(int item) {
    return QStringLiteral("S%1").arg(item % kItems, 5, 10, QLatin1Char('0'));
}

void addPartners(Database &db) {
    db.exec(QStringLiteral("insert into [Client] (ID, [Type], [Name], Linkman, Mp, [Add]) values "
                           "('G001', '供应商', '基准供应商', '王', '1', '甲'), "
                           "('K001', '客户', '基准客户', '李', '2', '乙')"));
}

// The line typed into the grid as the user does: the item code (looked up on the change), then
// quantity and price.
void typeLine(TfrmDocEdit *doc, const QString &item, double amount, double price) {
    TDataSet *lines = doc->AQryList;
    if (lines->isEmpty() || !lines->editing() || !lines->value(QStringLiteral("StuffID")).isNull())
        lines->append();
    lines->setValue(QStringLiteral("StuffID"), item);
    lines->setValue(QStringLiteral("Amount"), amount);
    lines->setValue(QStringLiteral("UnitPrice"), price);
}

// A new document with `count` lines from item `first` on, filled in its own editor window.
TfrmDocEdit *newDocument(TfrmDocList *list, const QString &partner, int first, int count, double amount) {
    TfrmDocEdit *doc = list->OpenEditor(TfrmEditorBase::omNew);
    doc->AQryMaster->setValue(QStringLiteral("WarehouseID"), kWarehouse);
    doc->AQryMaster->setValue(doc->Kind.partnerField, partner);
    for (int i = 0; i < count; ++i)
        typeLine(doc, itemCode(first + i), amount, 2.5 + i % 7);
    return doc;
}

// The stored document opened for modification, as the list's 修改 does.
TfrmDocEdit *storedDocument(TfrmDocList *list, const QString &number) {
    if (!list->AQryMaster->locate(QStringLiteral("ID"), number))
        return nullptr;
    return list->OpenEditor(TfrmEditorBase::omEdit);
}

QString closeDocument(TfrmDocEdit *doc) {
    const QString number = doc->AQryMaster->value(QStringLiteral("ID")).toString();
    doc->closeScreen();
    settle();
    return number;
}

// Processor time of this process in ms: on a shared machine the wall clock mostly measures the
// other processes; on PostgreSQL this is the client's share only.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Timing {
    double wall = 0, cpu = 0;
};

Timing timedSave(TfrmDocEdit *doc) {
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuMs();
    const bool saved = doc->SaveDocument();
    const Timing elapsed{ms(timer), cpuMs() - cpu};
    if (!saved) {
        std::printf("  save refused: %s\n", qPrintable(doc->caption()));
        std::exit(1);
    }
    return elapsed;
}

struct Percentiles {
    double p50 = 0, p95 = 0;
};

Percentiles percentiles(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto at = [&v](double q) {
        return v.at(std::min(v.size() - 1, size_t(q * double(v.size()))));
    };
    return {at(0.50), at(0.95)};
}

void report(const char *what, const std::vector<Timing> &times, double aim) {
    std::vector<double> wall, cpu;
    for (const Timing &t : times) {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    const Percentiles p = percentiles(wall);
    const Percentiles c = percentiles(cpu);
    std::printf("  %-36s p50 %7.1f ms   p95 %7.1f ms   (cpu %5.1f / %5.1f ms; %zu saves, aim p95 < %.0f ms: "
                "%s)\n",
                what, p.p50, p.p95, c.p50, c.p95, times.size(), aim, p.p95 < aim ? "met" : "MISSED");
    std::fflush(stdout);
}

void run(BenchDatabase::Backend backend, qint64 ledgerRows, int saves) {
    BenchDatabase bench(backend);
    Database &db = bench.db();
    Database::setShared(&db);
    const double aim = backend == BenchDatabase::Backend::Sqlite ? 30 : 80;
    std::printf("== %s\n", bench.name());
    QElapsedTimer timer;
    timer.start();
    generateMasterData(db);
    generateStock(db, ledgerRows);
    addPartners(db);
    std::printf("  generated %lld ledger rows, %lld balances in %.1f s\n",
                db.scalar(QStringLiteral("select count(*) from WlAnalyzer")).toLongLong(),
                db.scalar(QStringLiteral("select count(*) from WlKcl")).toLongLong(), ms(timer) / 1000);
    std::fflush(stdout);
    ReloadSettings();
    GSSSInfo().HKCCK = false; // negative stock forbidden: the issue's stock test runs

    auto *receipts = new TfrmRkList;
    receipts->showScreen();
    auto *issues = new TfrmCkList;
    issues->showScreen();

    // New receipts of items 0.., 1000 units each; the issues then take 1 unit of the same items.
    std::vector<Timing> receiptTimes, issueTimes, resaveTimes;
    QString storedReceipt;
    for (int n = 0; n < saves; ++n) {
        TfrmDocEdit *doc = newDocument(receipts, QStringLiteral("G001"), n * 50, 50, 1000);
        receiptTimes.push_back(timedSave(doc));
        storedReceipt = closeDocument(doc);
    }
    report("new 50-line receipt", receiptTimes, aim);
    for (int n = 0; n < saves; ++n) {
        TfrmDocEdit *doc = newDocument(issues, QStringLiteral("K001"), n * 50, 50, 1);
        issueTimes.push_back(timedSave(doc));
        closeDocument(doc);
    }
    report("new 50-line issue", issueTimes, aim);

    // The last receipt, modified again and again: every quantity and a fifth of the prices change.
    for (int n = 0; n < saves; ++n) {
        TfrmDocEdit *doc = storedDocument(receipts, storedReceipt);
        if (!doc) {
            std::printf("  stored receipt %s not in the list\n", qPrintable(storedReceipt));
            std::exit(1);
        }
        TDataSet *lines = doc->AQryList;
        int row = 0;
        for (lines->first(); !lines->eof(); lines->next(), ++row) {
            lines->edit();
            lines->setValue(QStringLiteral("Amount"), 1000 + (n + row) % 5);
            if (row % 5 == n % 5)
                lines->setValue(QStringLiteral("UnitPrice"), 3.0 + n % 3);
            lines->post();
        }
        resaveTimes.push_back(timedSave(doc));
        closeDocument(doc);
    }
    report("re-save of a stored 50-line receipt", resaveTimes, aim);

    TfrmDocEdit *large = newDocument(receipts, QStringLiteral("G001"), 10000, 1000, 5);
    const Timing saveLarge = timedSave(large);
    const QString largeNumber = closeDocument(large);
    timer.restart();
    TfrmDocEdit *reopened = storedDocument(receipts, largeNumber);
    const double reopen = ms(timer);
    std::printf("  1,000-line receipt: save %.1f ms (cpu %.1f ms), reopen %.1f ms (%d lines)\n",
                saveLarge.wall, saveLarge.cpu, reopen, reopened ? reopened->AQryList->recordCount() : 0);
    // Linear cost: the 1,000-line save costs about 20 times the 50-line one.
    const double perLine50 = percentiles([&] {
                                 std::vector<double> wall;
                                 for (const Timing &t : receiptTimes)
                                     wall.push_back(t.wall);
                                 return wall;
                             }())
                                 .p50 /
                             50;
    std::printf("  per line: 50-line receipt %.2f ms, 1,000-line receipt %.2f ms\n", perLine50,
                saveLarge.wall / 1000);
    std::fflush(stdout);
    if (reopened) {
        reopened->AQryMaster->cancel(); // opened for modification, left unchanged
        closeDocument(reopened);
    }

    delete receipts;
    delete issues;
    settle();
    Database::setShared(nullptr);
}

} // namespace

int main(int argc, char **argv) {
    ScreenBenchApplication app(argc, argv);
    const bool quick = quickBench();
    const qint64 ledgerRows = argc > 1 ? QByteArray(argv[1]).toLongLong() : quick ? 100000 : 1000000;
    const int saves = argc > 2 ? QByteArray(argv[2]).toInt() : quick ? 20 : 200;
    std::printf("Document saves: %lld ledger rows requested, %d documents of each kind\n",
                static_cast<long long>(ledgerRows), saves);
    run(BenchDatabase::Backend::Sqlite, ledgerRows, saves);
    if (BenchDatabase::postgresAvailable())
        run(BenchDatabase::Backend::Postgres, ledgerRows, saves);
    else
        std::printf("== PostgreSQL: no cluster (run scripts/bench.sh)\n");
    return 0;
}
