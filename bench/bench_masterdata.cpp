// The item and partner screens over generated master data: 100,000 items in 500 categories, 20,000
// partners and a stock balance for one warehouse. Prints the time to open the item list, the time
// of each kind of quick search (code, name, pinyin initials, Wubi code) with the grid repainted,
// the time to open the item picker with its stock column, and the partner list and picker. On
// SQLite and, when scripts/bench.sh started a cluster, on PostgreSQL. Each figure is the median of
// 7 runs (3 with WARV_BENCH_QUICK=1), wall clock and processor time. WARV_BENCH_ROWS changes the
// number of items (partners are a fifth of it).
#include "BenchSupport.h"
#include "untClientList.h"
#include "untGDI.h"
#include "untPickClient.h"
#include "untRecords.h"
#include "untWlList.h"
#include "untWlPick.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <cstdio>
#include <functional>

namespace {

const char kItemWords[] = "螺丝钉母垫圈扳手钳子锤刀锯电线灯泡开关插座管阀门胶带纸箱油漆刷轴承齿轮皮带链条弹簧"
                          "铜铁铝钢板角架柜门窗锁把手滑轮绳索网布";
const char kPartnerWords[] = "华兴盛达联创恒通信利源丰泰安福康和顺鑫隆宏远昌明新光大同方正";

QString pick(const QString &pool, QRandomGenerator &rng, int count) {
    QString out;
    for (int i = 0; i < count; ++i)
        out += pool.at(rng.bounded(int(pool.size())));
    return out;
}

// Runs multi-row inserts of `columns` values a row, 25 rows a statement.
void insertRows(Database &db, const QString &head, int columns, int count,
                const std::function<void(int, QVariantList &)> &row) {
    const QString marks =
        QStringLiteral("(") + QStringLiteral("?, ").repeated(columns - 1) + QStringLiteral("?)");
    for (int first = 0; first < count; first += 25) {
        const int n = std::min(25, count - first);
        QStringList rows;
        QVariantList values;
        for (int i = first; i < first + n; ++i) {
            row(i, values);
            rows << marks;
        }
        db.exec(head + rows.join(QStringLiteral(", ")), values);
    }
}

// 50 top-level categories with 9 sub-categories each (500), items spread over the sub-categories
// and numbered within each, a stock balance of every second item in warehouse 001, and partners.
QStringList generate(Database &db, int items, int partners) {
    QRandomGenerator rng(11);
    const QString words = QString::fromUtf8(kItemWords);
    QStringList leaves;
    Transaction t(db);
    insertRows(db, QStringLiteral("insert into CodeTree (Code, ID, Name, Parent, PYJM, WBJM) values "), 6,
               500, [&](int i, QVariantList &v) {
                   const int top = i / 10;
                   const bool isTop = i % 10 == 0;
                   const QString id =
                       isTop ? QStringLiteral("%1").arg(top + 1, 2, 10, QLatin1Char('0'))
                             : QStringLiteral("%1%2").arg(top + 1, 2, 10, QLatin1Char('0')).arg(i % 10);
                   const QString name = pick(words, rng, 2) + QStringLiteral("类");
                   if (!isTop)
                       leaves << id;
                   v << QStringLiteral("Wllb") << id << name << (isTop ? QStringLiteral("--") : id.left(2))
                     << GetHZPY(name) << GetWBBM(name);
               });
    QStringList ids;
    insertRows(
        db,
        QStringLiteral("insert into Stuff (ID, Name, Specs, Unit, LbID, Ckjj, Sgjj, Cksj, Sdsj, Kczx, Kcxx, "
                       "PYJM, WBJM, [Stop]) values "),
        14, items, [&](int i, QVariantList &v) {
            const QString category = leaves.at(i % leaves.size());
            const QString id =
                category + QStringLiteral("%1").arg(i / leaves.size() + 1, 3, 10, QLatin1Char('0'));
            const QString name = pick(words, rng, 2 + rng.bounded(3));
            const double price = rng.bounded(10000) / 100.0;
            ids << id;
            v << id << name << QStringLiteral("M%1").arg(rng.bounded(1, 40)) << QStringLiteral("个")
              << category << price << price * 1.2 << price * 1.5 << price * 1.3 << 1000.0 << 10.0
              << GetHZPY(name) << GetWBBM(name) << (rng.bounded(50) == 0);
        });
    insertRows(db, QStringLiteral("insert into WlKcl (WarehouseID, StuffID, Amount, Money) values "), 4,
               items / 2, [&](int i, QVariantList &v) {
                   v << QStringLiteral("001") << ids.at(i * 2) << double(rng.bounded(500)) << 10.0;
               });
    const QString partnerWords = QString::fromUtf8(kPartnerWords);
    insertRows(db,
               QStringLiteral("insert into Client (ID, [Type], Name, FullName, PYJM, WBJM, [Stop]) values "),
               7, partners, [&](int i, QVariantList &v) {
                   const QString name = pick(partnerWords, rng, 4);
                   v << QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'))
                     << (i % 2 ? QStringLiteral("客户") : QStringLiteral("供应商")) << name
                     << name + QStringLiteral("有限公司") << GetHZPY(name) << GetWBBM(name) << false;
               });
    t.commit();
    return ids;
}

// A quick search as the user runs it: type, let the delayed search run, repaint. The statement the
// list ran is then run on its own (rows stepped through, nothing kept) for the database's share.
void search(Database &db, TfrmWlList *list, const QString &text, const char *label, int runs) {
    const Timing total = medianTiming(runs, [&] {
        list->edtFilter->setText(text);
        list->filterDelay->runNow();
        list->grab();
    });
    const QString sql = list->AQryMaster->sql();
    const QVariantList values = list->AQryMaster->sqlValues();
    const Timing statement = medianTiming(runs, [&] {
        QSqlQuery q = db.exec(sql, values);
        while (q.next()) {
        }
    });
    printTiming(qPrintable(QStringLiteral("search %1").arg(QLatin1String(label))), total,
                QStringLiteral(" %1 rows; statement alone %2 ms (cpu %3 ms)")
                    .arg(list->AQryMaster->recordCount())
                    .arg(statement.wallMs, 0, 'f', 1)
                    .arg(statement.cpuMs, 0, 'f', 1));
}

void run(BenchDatabase::Backend backend, int items) {
    BenchDatabase bench(backend);
    Database::setShared(&bench.db());
    const int partners = items / 5;
    const int runs = quickBench() ? 3 : 7;
    std::printf("== %s, %d items in 500 categories, %d partners (median of %d runs)\n", bench.name(), items,
                partners, runs);
    QStringList ids;
    printTiming("generate", timeOnce([&] { ids = generate(bench.db(), items, partners); }));

    TfrmWlList *list = nullptr;
    const Timing open = medianOpenTiming(runs, list, [] {
        auto *screen = new TfrmWlList;
        screen->resize(1200, 700);
        screen->showScreen();
        return screen;
    });
    printTiming("open the item list (painted)", open,
                QStringLiteral(" %1 rows").arg(list->AQryMaster->recordCount()));

    // Every search is "contains" over code, name, pinyin initials and Wubi code ('%text%'): no index
    // can serve it, so each one reads every row of Stuff. What that scan costs on its own:
    std::printf("  (no index serves a search: each one scans all %d rows of Stuff)\n", items);
    const QString sample = ids.at(ids.size() / 3);
    search(bench.db(), list, sample.left(4), "code prefix", runs);
    search(bench.db(), list, sample, "whole code", runs);
    search(bench.db(), list, QString::fromUtf8("钉母"), "name substring", runs);
    search(bench.db(), list, GetHZPY(QString::fromUtf8("扳手")).toLower(), "pinyin initials", runs);
    search(bench.db(), list, GetWBBM(QString::fromUtf8("扳手")).left(4).toLower(), "Wubi code", runs);
    search(bench.db(), list, QStringLiteral("zzzz"), "no match", runs);
    const Timing back = medianTiming(runs, [&] {
        list->edtFilter->clear();
        list->filterDelay->runNow();
        list->grab();
    });
    printTiming("search box cleared (all rows)", back,
                QStringLiteral(" %1 rows").arg(list->AQryMaster->recordCount()));

    TfrmWlPick *picker = nullptr;
    const Timing pickerOpen = medianOpenTiming(runs, picker, [&] {
        auto *window = TfrmWlPick::Open(list, QString::fromUtf8("选择物品-入库单"), QStringLiteral("001"),
                                        QStringLiteral("RK"));
        window->resize(1000, 600);
        return window;
    });
    printTiming("open the item picker (stock column)", pickerOpen,
                QStringLiteral(" %1 rows").arg(picker->AQryMaster->recordCount()));
    printTiming("mark every item in the picker", timeOnce([&] { picker->SetMarks(TfrmWlPick::Marks::All); }));
    delete picker;
    delete list;

    TfrmClientList *partnersList = nullptr;
    const Timing partnersOpen = medianOpenTiming(runs, partnersList, [] {
        auto *screen = new TfrmClientList;
        screen->resize(1200, 700);
        screen->showScreen();
        return screen;
    });
    printTiming("open the partner list", partnersOpen,
                QStringLiteral(" %1 rows").arg(partnersList->AQryMaster->recordCount()));
    TfrmPickClient *partnerPicker = nullptr;
    const Timing partnerPickerOpen = medianOpenTiming(runs, partnerPicker, [&] {
        return TfrmPickClient::Open(partnersList, QString::fromUtf8("选择供应商-入库单"),
                                    QStringLiteral("RKDGYS"), QString::fromUtf8("供应商"));
    });
    printTiming("open the partner picker", partnerPickerOpen,
                QStringLiteral(" %1 rows").arg(partnerPicker->AQryMaster->recordCount()));
    const Timing partnerSearch = medianTiming(runs, [&] {
        partnerPicker->edtValue->setText(QStringLiteral("hx"));
        partnerPicker->valueDelay->runNow();
        partnerPicker->grab();
    });
    printTiming("partner search by initials", partnerSearch,
                QStringLiteral(" %1 rows").arg(partnerPicker->AQryMaster->recordCount()));
    delete partnerPicker;
    delete partnersList;
    Database::setShared(nullptr);
}

} // namespace

int main(int argc, char **argv) {
    ScreenBenchApplication app(argc, argv);
    CorpInfo().CorpName = QStringLiteral("基准公司");
    const int items = benchRows(100000);
    run(BenchDatabase::Backend::Sqlite, items);
    if (BenchDatabase::postgresAvailable())
        run(BenchDatabase::Backend::Postgres, items);
    else
        std::printf("== PostgreSQL: no cluster (run scripts/bench.sh)\n");
    std::printf("Aim: the item list opens in under 1 s and each search answers in under 50 ms on SQLite.\n");
    return 0;
}
