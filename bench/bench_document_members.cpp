// The opening stock dialog and the saves of a transfer and an assembly on a large database:
// 20 warehouses x 20,000 items in use, a stock balance for every pair and a stock ledger of
// 1,000,000 rows. Prints the time to prepare and show the opening stock rows, the time to save
// after changing 1,000 of them, and the save time of a 50-line transfer and of a 50 + 50-line
// assembly, each with wall clock and processor time (the opening stock: median of 3). On SQLite
// and, when scripts/bench.sh started a cluster, on PostgreSQL.
// WARV_BENCH_QUICK=1 runs a small version (4 warehouses x 2,000 items, 50,000 ledger rows).
#include "BenchSupport.h"
#include "untDocEdit.h"
#include "untKccsh.h"
#include "untRecords.h"
#include "untZzcxList.h"
#include "unttpList.h"

#include <QApplication>
#include <QSqlQuery>

#include <cstdio>

namespace {

struct Size {
    int warehouses;
    int items;
    int ledgerRows;
};

QString itemId(int i) {
    return QStringLiteral("I%1").arg(i, 6, 10, QLatin1Char('0'));
}

// Warehouses, categories and items by multi-row inserts; the balance of every pair and the ledger
// by set-based statements over them (a day's worth of ledger rows per pair, as many days as needed).
void generate(Database &db, const Size &size) {
    Transaction t(db);
    for (int w = 0; w < size.warehouses; ++w)
        db.exec(
            QStringLiteral("insert into Ck (ID, [Name]) values (?, ?)"),
            {QStringLiteral("%1").arg(w + 1, 3, 10, QLatin1Char('0')), QStringLiteral("仓库%1").arg(w + 1)});
    for (int c = 0; c < 20; ++c)
        db.exec(
            QStringLiteral("insert into CodeTree (Code, ID, [Name], Parent) values ('Wllb', ?, ?, '--')"),
            {QStringLiteral("%1").arg(c + 1, 2, 10, QLatin1Char('0')), QStringLiteral("类别%1").arg(c + 1)});
    for (int first = 0; first < size.items; first += 50) {
        QStringList rows;
        QVariantList values;
        for (int i = first; i < std::min(size.items, first + 50); ++i) {
            rows << QStringLiteral("(?, ?, ?, ?, ?, ?, ?, 0)");
            values << itemId(i) << QStringLiteral("物品%1").arg(i) << QStringLiteral("个")
                   << QStringLiteral("M%1").arg(i % 40)
                   << QStringLiteral("%1").arg(i % 20 + 1, 2, 10, QLatin1Char('0')) << 1.0 + i % 100
                   << 2.0 + i % 100;
        }
        db.exec(
            QStringLiteral("insert into Stuff (ID, [Name], Unit, Specs, LbID, Ckjj, Cksj, [Stop]) values ") +
                rows.join(QStringLiteral(", ")),
            values);
    }
    db.exec(
        QStringLiteral("insert into WlKcl (WarehouseID, StuffID, StuffName, Unit, Specs, LbID, UnitPrice, "
                       "[Amount], [Money]) select c.ID, s.ID, s.[Name], s.Unit, s.Specs, s.LbID, 0, 1000, "
                       "1000 from Ck c cross join Stuff s"));
    const int pairs = size.warehouses * size.items;
    for (int day = 0, left = size.ledgerRows; left > 0; ++day, left -= pairs) {
        const int items = std::min(size.items, (left + size.warehouses - 1) / size.warehouses);
        db.exec(
            QStringLiteral("insert into WlAnalyzer (WarehouseID, [Code], [Date], StuffID, [Amount], [Money], "
                           "LbID) select c.ID, '*001', ?, s.ID, 10, 10, s.LbID from Ck c cross join "
                           "Stuff s where s.ID < ?"),
            {QDateTime(QDate(2023, 1, 1).addDays(day), QTime(0, 0)), itemId(items)});
    }
    t.commit();
}

// The opening stock dialog: its statement on its own (rows stepped through, nothing kept), then
// the dialog prepared and painted (statement, rows cached, grid), then a save of 1,000 changes.
void openingStock(Database &db) {
    const int runs = 3;
    TfrmKccsh *dialog = nullptr;
    const Timing show = medianOpenTiming(runs, dialog, [] {
        auto *window = new TfrmKccsh;
        window->resize(1100, 700);
        window->show();
        return window;
    });
    TDataSet *rows = dialog->AQryMaster;
    const QString sql = rows->sql();
    const Timing statement = medianTiming(runs, [&] {
        QSqlQuery q = db.exec(sql);
        while (q.next()) {
        }
    });
    printTiming("opening stock: statement alone", statement);
    printTiming("opening stock: prepare and show", show, QStringLiteral(" %1 rows").arg(rows->rowCount()));
    const int step = std::max(1, rows->rowCount() / 1000);
    int changed = 0;
    for (int row = 0; row < rows->rowCount() && changed < 1000; row += step, ++changed) {
        rows->setRecNo(row);
        rows->edit();
        rows->setValue(QStringLiteral("Amount"), 5 + row % 7);
        rows->post();
    }
    bool saved = false;
    const Timing save = timeOnce([&] { saved = dialog->Save(); });
    printTiming(qPrintable(QStringLiteral("opening stock: save %1 changed rows").arg(changed)), save,
                saved ? QString() : QStringLiteral(" (FAILED)"));
    delete dialog;
}

void typeLines(TDataSet *lines, int first, int count) {
    for (int i = first; i < first + count; ++i) {
        lines->append();
        lines->setValue(QStringLiteral("StuffID"), itemId(i));
        lines->setValue(QStringLiteral("Amount"), 1 + i % 5);
    }
}

void documents(const Size &size) {
    auto *transfers = new TfrmTpList;
    transfers->showScreen();
    TfrmDocEdit *tp = transfers->OpenEditor(TfrmEditorBase::omNew);
    tp->edtWarehouse->chooseKey(QStringLiteral("001"));
    tp->edtInWarehouse->chooseKey(QStringLiteral("002"));
    tp->AQryList->cancel(); // the empty line the window starts with
    typeLines(tp->AQryList, size.items / 3, 50);
    bool saved = false;
    const Timing transfer = timeOnce([&] { saved = tp->SaveDocument(); });
    printTiming("save a 50-line transfer", transfer, saved ? QString() : QStringLiteral(" (FAILED)"));
    delete transfers;

    auto *assemblies = new TfrmZzcxList;
    assemblies->showScreen();
    TfrmDocEdit *zz = assemblies->AppendDocument(false);
    zz->edtWarehouse->chooseKey(QStringLiteral("001"));
    zz->AQryList->cancel();
    zz->AQryRight->cancel();
    typeLines(zz->AQryList, size.items / 2, 50);
    typeLines(zz->AQryRight, size.items / 2 + 50, 50);
    const Timing assembly = timeOnce([&] { saved = zz->SaveDocument(); });
    printTiming("save a 50 + 50-line assembly", assembly, saved ? QString() : QStringLiteral(" (FAILED)"));
    delete assemblies;
}

void run(BenchDatabase::Backend backend, const Size &size) {
    BenchDatabase bench(backend);
    Database::setShared(&bench.db());
    std::printf("== %s, %d warehouses x %d items, %d ledger rows\n", bench.name(), size.warehouses,
                size.items, size.ledgerRows);
    printTiming("generate", timeOnce([&] { generate(bench.db(), size); }));
    openingStock(bench.db());
    documents(size);
    Database::setShared(nullptr);
}

} // namespace

int main(int argc, char **argv) {
    ScreenBenchApplication app(argc, argv);
    const Size size = quickBench() ? Size{4, 2000, 50000} : Size{20, 20000, 1000000};
    run(BenchDatabase::Backend::Sqlite, size);
    if (BenchDatabase::postgresAvailable())
        run(BenchDatabase::Backend::Postgres, size);
    else
        std::printf("== PostgreSQL: no cluster (run scripts/bench.sh)\n");
    std::printf("Aim: the opening stock rows prepared and shown in under 2 s on SQLite.\n");
    return 0;
}
