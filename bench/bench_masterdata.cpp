// The item and partner screens over generated master data: 100,000 items in 500 categories, 20,000
// partners and a stock balance for one warehouse. Prints the time to open the item list, the time
// of each kind of quick search (code, name, pinyin initials, Wubi code) with the grid repainted,
// the time to open the item picker with its stock column, and the partner list and picker. On
// SQLite and, when scripts/bench.sh started a cluster, on PostgreSQL. WARV_BENCH_ROWS changes the
// number of items (partners are a fifth of it).
#include "BenchSupport.h"
#include "untClientList.h"
#include "untGDI.h"
#include "untPickClient.h"
#include "untRecords.h"
#include "untWlList.h"
#include "untWlPick.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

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

double ms(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e6;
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

void search(TfrmWlList *list, const QString &text, const char *label) {
    QElapsedTimer timer;
    timer.start();
    list->edtFilter->setText(text);
    list->filterDelay->runNow();
    list->grab();
    std::printf("  search %-22s %8.1f ms (%d rows)\n", label, ms(timer), list->AQryMaster->recordCount());
}

// What the database alone spends on one contains-search of the four columns (no index can serve
// '%text%'; every row of Stuff is read).
void scanCost(Database &db, const QString &text) {
    QElapsedTimer timer;
    timer.start();
    const QString p = QLatin1Char('%') + text + QLatin1Char('%');
    const int n =
        db.scalar(QStringLiteral("select count(*) from Stuff where (ID like ? or Name like ? or PYJM like ? "
                                 "or WBJM like ?) and [Stop] = 0"),
                  {p, p, p, p})
            .toInt();
    std::printf("  full scan of Stuff for one search (database only): %6.1f ms (%d rows match)\n", ms(timer),
                n);
}

void run(BenchDatabase::Backend backend, int items) {
    BenchDatabase bench(backend);
    Database::setShared(&bench.db());
    const int partners = items / 5;
    std::printf("== %s, %d items in 500 categories, %d partners\n", bench.name(), items, partners);
    QElapsedTimer timer;
    timer.start();
    const QStringList ids = generate(bench.db(), items, partners);
    std::printf("  generate:                      %8.1f ms\n", ms(timer));

    timer.restart();
    auto *list = new TfrmWlList;
    list->resize(1200, 700);
    list->showScreen();
    list->grab();
    std::printf("  open the item list (painted):  %8.1f ms (%d rows)\n", ms(timer),
                list->AQryMaster->recordCount());

    const QString sample = ids.at(ids.size() / 3);
    search(list, sample.left(4), "code prefix");
    search(list, sample, "whole code");
    search(list, QString::fromUtf8("钉母"), "name substring");
    search(list, GetHZPY(QString::fromUtf8("扳手")).toLower(), "pinyin initials");
    search(list, GetWBBM(QString::fromUtf8("扳手")).left(4).toLower(), "Wubi code");
    search(list, QStringLiteral("zzzz"), "no match");
    scanCost(bench.db(), QStringLiteral("zzzz"));

    timer.restart();
    auto *picker = TfrmWlPick::Open(list, QString::fromUtf8("选择物品-入库单"), QStringLiteral("001"),
                                    QStringLiteral("RK"));
    picker->resize(1000, 600);
    picker->grab();
    std::printf("  open the item picker (stock of one warehouse): %8.1f ms (%d rows)\n", ms(timer),
                picker->AQryMaster->recordCount());
    timer.restart();
    picker->SetMarks(TfrmWlPick::Marks::All);
    std::printf("  mark every item in the picker: %8.1f ms\n", ms(timer));
    delete picker;
    delete list;

    timer.restart();
    auto *partnersList = new TfrmClientList;
    partnersList->resize(1200, 700);
    partnersList->showScreen();
    partnersList->grab();
    std::printf("  open the partner list:         %8.1f ms (%d rows)\n", ms(timer),
                partnersList->AQryMaster->recordCount());
    timer.restart();
    auto *partnerPicker = TfrmPickClient::Open(partnersList, QString::fromUtf8("选择供应商-入库单"),
                                               QStringLiteral("RKDGYS"), QString::fromUtf8("供应商"));
    partnerPicker->grab();
    std::printf("  open the partner picker:       %8.1f ms (%d rows)\n", ms(timer),
                partnerPicker->AQryMaster->recordCount());
    timer.restart();
    partnerPicker->edtValue->setText(QStringLiteral("hx"));
    partnerPicker->valueDelay->runNow();
    partnerPicker->grab();
    std::printf("  partner search by initials:    %8.1f ms (%d rows)\n", ms(timer),
                partnerPicker->AQryMaster->recordCount());
    delete partnerPicker;
    delete partnersList;
    Database::setShared(nullptr);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    OperatorInfo().OperatorName = QStringLiteral("基准");
    CorpInfo().CorpName = QStringLiteral("基准公司");
    bool ok = false;
    int items = qEnvironmentVariableIntValue("WARV_BENCH_ROWS", &ok);
    if (!ok || items <= 0)
        items = 100000;
    run(BenchDatabase::Backend::Sqlite, items);
    if (BenchDatabase::postgresAvailable())
        run(BenchDatabase::Backend::Postgres, items);
    else
        std::printf("== PostgreSQL: no cluster (run scripts/bench.sh)\n");
    std::printf("Aim: the item list opens in under 1 s and each search answers in under 50 ms on SQLite.\n");
    return 0;
}
