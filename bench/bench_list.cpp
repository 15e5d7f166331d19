// A list screen over 100,000 generated employees: the time from the query to the first painted
// grid, the time to sort by a column (a Chinese name column and a code column) with the grid
// repainted, and the memory each cached row costs. On SQLite and, when scripts/bench.sh started a
// cluster, on PostgreSQL. Figures are medians of 7 runs (3 with WARV_BENCH_QUICK=1), wall clock and
// processor time. WARV_BENCH_ROWS changes the number of employees.
#include "BenchSupport.h"
#include "untEmployeeList.h"
#include "untGDI.h"
#include "untRecords.h"

#include <QApplication>
#include <QHeaderView>
#include <QRandomGenerator>

#include <cstdio>

namespace {

const char kSurnames[] =
    "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈";
const char kGiven[] = "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英文华建国红梅玉兰志强海燕";
const char *const kJobs[] = {"仓管员", "采购员", "司机", "会计", "经理", "质检员"};

QString pick(const QString &pool, QRandomGenerator &rng, int count) {
    QString out;
    for (int i = 0; i < count; ++i)
        out += pool.at(rng.bounded(int(pool.size())));
    return out;
}

// Inserts the employees in batches of multi-row statements, in one transaction.
void generateEmployees(Database &db, int count) {
    QRandomGenerator rng(7);
    const QString surnames = QString::fromUtf8(kSurnames);
    const QString given = QString::fromUtf8(kGiven);
    const int columns = 16;
    const int batch = 25;
    const QString row =
        QStringLiteral("(") + QStringLiteral("?, ").repeated(columns - 1) + QStringLiteral("?)");
    Transaction t(db);
    for (int first = 0; first < count; first += batch) {
        const int n = std::min(batch, count - first);
        QStringList rows;
        QVariantList values;
        for (int i = first; i < first + n; ++i) {
            const QString name = pick(surnames, rng, 1) + pick(given, rng, 1 + rng.bounded(2));
            const QDateTime changed(QDate(2023, 1, 1).addDays(rng.bounded(700)), QTime(rng.bounded(24), 0));
            values << QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')) << name
                   << (rng.bounded(2) ? QStringLiteral("男") : QStringLiteral("女"))
                   << QString::fromUtf8(kJobs[rng.bounded(6)])
                   << QDateTime(QDate(1960, 1, 1).addDays(rng.bounded(15000)), QTime(0, 0))
                   << QStringLiteral("13%1").arg(rng.bounded(100000000, 999999999)) << QStringLiteral("汉族")
                   << QStringLiteral("1101051980%1").arg(rng.bounded(10000000, 99999999))
                   << QStringLiteral("100%1").arg(rng.bounded(100, 999))
                   << QStringLiteral("北京市海淀区中关村大街%1号").arg(rng.bounded(1, 300)) << GetHZPY(name)
                   << GetWBBM(name) << (rng.bounded(20) == 0) << QStringLiteral("系统管理员") << changed
                   << QStringLiteral("系统管理员");
            rows << row;
        }
        db.exec(
            QStringLiteral("insert into Employee (ID, Name, Sex, JobID, Birthday, Telephone, Nation, IDCard, "
                           "MailCode, Address, PYJM, WBJM, [Stop], Creator, ModifyTime, Mender) values ") +
                rows.join(QStringLiteral(", ")),
            values);
    }
    t.commit();
}

void sortBy(TfrmEmployeeList *list, const char *field, const char *label, int runs) {
    const int column = list->grdList->columnIndex(QString::fromLatin1(field));
    // Every run sorts from the statement's order (a second click on the same title reverses it).
    const Timing t = medianTiming(
        runs,
        [&] {
            emit list->grdList->view()->horizontalHeader()->sectionClicked(column);
            list->grab();
        },
        [&] { list->AQryEmployee->setSort(QString()); });
    printTiming(qPrintable(QStringLiteral("sort by %1 (grid repainted)").arg(QLatin1String(label))), t);
}

void run(BenchDatabase::Backend backend, int rows) {
    BenchDatabase bench(backend);
    Database::setShared(&bench.db());
    const int runs = quickBench() ? 3 : 7;
    std::printf("== %s, %d employees (median of %d runs)\n", bench.name(), rows, runs);
    printTiming("generate", timeOnce([&] { generateEmployees(bench.db(), rows); }));

    const long before = residentKiB();
    TfrmEmployeeList *list = nullptr;
    const Timing queried = medianTiming(
        runs,
        [&] {
            list = new TfrmEmployeeList;
            list->resize(1100, 700);
            list->showScreen(); // runs the list query
        },
        [&] { delete list; });
    const Timing painted = timeOnce([&] { list->grab(); });
    TDataSet *ds = list->AQryEmployee;
    printTiming("query and cache rows", queried, QStringLiteral(" %1 rows").arg(ds->recordCount()));
    printTiming("first paint of the grid", painted);

    sortBy(list, "Name", "name", runs);
    sortBy(list, "ID", "code", runs);
    sortBy(list, "Birthday", "date", runs);

    const Timing all = medianTiming(runs, [&] {
        list->cbStop->click(); // all employees, leavers included, and back
        list->grab();
    });
    printTiming("re-query on the filter box", all, QStringLiteral(" %1 rows").arg(ds->recordCount()));

    const double perRow = double(ds->cacheBytes()) / ds->recordCount();
    const double rssPerRow = double(residentKiB() - before) * 1024.0 / ds->recordCount();
    std::printf("  cache bytes per row:           %8.1f (process growth %.1f bytes per row)\n", perRow,
                rssPerRow);
    std::printf("  1,000,000 rows would cache:    %8.1f MB\n", perRow * 1e6 / (1024.0 * 1024.0));
    delete list;
    Database::setShared(nullptr);
}

} // namespace

int main(int argc, char **argv) {
    ScreenBenchApplication app(argc, argv);
    const int rows = benchRows(100000);
    run(BenchDatabase::Backend::Sqlite, rows);
    if (BenchDatabase::postgresAvailable())
        run(BenchDatabase::Backend::Postgres, rows);
    else
        std::printf("== PostgreSQL: no cluster (run scripts/bench.sh)\n");
    std::printf("Aim: under 1 s to show, well under 1 s to sort, 1,000,000 rows affordable.\n");
    return 0;
}
