// The crash and concurrency campaigns at full size (scripts/bench.sh campaigns runs them):
//
//   warv_campaign crash --backend sqlite|postgres [--kills N] [--seed S]
//   warv_campaign concurrency [--clients 1,2,4,8] [--seconds S] [--seed S]
//
// Prints the figures; exits 1 when a campaign found a difference or a client saw an error.

#include "Campaigns.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <iostream>
#include <random>
#include <utility>

namespace {

double seconds(const timeval &t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Processor time of the campaign itself and of its finished workers.
std::pair<double, double> processorSeconds() {
    rusage self{}, workers{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &workers);
    return {seconds(self.ru_utime) + seconds(self.ru_stime),
            seconds(workers.ru_utime) + seconds(workers.ru_stime)};
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption backend(QStringLiteral("backend"), QString(), QStringLiteral("kind"),
                                     QStringLiteral("sqlite"));
    const QCommandLineOption kills(QStringLiteral("kills"), QString(), QStringLiteral("n"),
                                   QStringLiteral("1000"));
    const QCommandLineOption clients(QStringLiteral("clients"), QString(), QStringLiteral("list"),
                                     QStringLiteral("1,2,4,8"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QString(), QStringLiteral("s"),
                                     QStringLiteral("30"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QString(), QStringLiteral("n"));
    parser.addOptions({backend, kills, clients, seconds, seedOption});
    parser.addPositionalArgument(QStringLiteral("campaign"), QStringLiteral("crash or concurrency"));
    parser.process(app);
    const quint32 seed =
        parser.isSet(seedOption) ? parser.value(seedOption).toUInt() : std::random_device{}();
    const QString campaign = parser.positionalArguments().value(0);
    QElapsedTimer wall;
    wall.start();
    bool sound = true;
    if (campaign == QStringLiteral("crash")) {
        const Backend kind =
            parser.value(backend) == QStringLiteral("postgres") ? Backend::Postgres : Backend::Sqlite;
        std::cout << "crash campaign, " << parser.value(backend).toStdString() << ", seed " << seed
                  << std::endl;
        const CrashCampaignResult r = RunCrashCampaign(
            QStringLiteral(WARV_DOC_WORKER), kind, parser.value(kills).toInt(), seed,
            [](const QString &line) { std::cout << "  " << line.toStdString() << std::endl; });
        std::cout << "kills " << r.kills << ", documents stored " << r.documents << ", differences "
                  << r.differences.size() << std::endl;
        for (const QString &d : r.differences.mid(0, 50))
            std::cout << "  " << d.toStdString() << std::endl;
        sound = r.differences.isEmpty();
    } else if (campaign == QStringLiteral("concurrency")) {
        std::cout << "concurrency campaign, PostgreSQL, " << parser.value(seconds).toStdString()
                  << " s per run, seed " << seed << std::endl;
        for (const QString &n : parser.value(clients).split(QLatin1Char(','))) {
            const ConcurrencyCampaignResult r = RunConcurrencyCampaign(
                QStringLiteral(WARV_DOC_WORKER), n.toInt(), parser.value(seconds).toInt(), seed);
            std::cout << r.clients << " clients: " << r.saves << " saves (" << r.savesPerSecond()
                      << " saves/s), " << r.deletes << " deletes, " << r.shortages << " stock refusals, "
                      << r.changedMeanwhile << " refused as changed meanwhile, " << r.errors.size()
                      << " errors, " << r.differences.size() << " differences" << std::endl;
            for (const QString &e : (r.errors + r.differences).mid(0, 30))
                std::cout << "  " << e.toStdString() << std::endl;
            sound = sound && r.errors.isEmpty() && r.differences.isEmpty();
        }
    } else {
        std::cerr << "usage: warv_campaign crash|concurrency [options]" << std::endl;
        return 2;
    }
    const auto [own, workers] = processorSeconds();
    std::cout << "wall " << wall.elapsed() / 1000.0 << " s, cpu " << own << " s (campaign) + " << workers
              << " s (workers; the server's share is not in it)" << std::endl;
    return sound ? 0 : 1;
}
