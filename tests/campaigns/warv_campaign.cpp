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

#include <ctime>
#include <iostream>
#include <random>

namespace {

// Adds the whole seconds to the nanoseconds scaled by 1e9 to give one double; for example, 2 s and
// 500000000 ns give 2.5.
double processorSeconds() {
    // the campaign's own processor time and that of its finished workers
    timespec self{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &self);
    return double(self.tv_sec) + double(self.tv_nsec) / 1e9;
}

} // namespace

// Parses the options, fixes one seed for the run and runs the named campaign, then prints wall and
// processor time. Exit code 2 means an unknown or missing campaign name, 1 means a difference or a
// client error, and 0 means everything was sound.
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
    // The seed option has no default, so isSet can tell a given seed from an absent one.
    const QCommandLineOption seedOption(QStringLiteral("seed"), QString(), QStringLiteral("n"));
    parser.addOptions({backend, kills, clients, seconds, seedOption});
    parser.addPositionalArgument(QStringLiteral("campaign"), QStringLiteral("crash or concurrency"));
    parser.process(app);
    // Without --seed, a random_device value is used; it is printed in the header so the run can be
    // repeated with --seed. A value that is not a number gives toUInt 0.
    const quint32 seed =
        parser.isSet(seedOption) ? parser.value(seedOption).toUInt() : std::random_device{}();
    // value(0) is an empty string when no positional argument was given, which falls through to
    // the usage branch.
    const QString campaign = parser.positionalArguments().value(0);
    QElapsedTimer wall;
    wall.start();
    bool sound = true;
    if (campaign == QStringLiteral("crash")) {
        // Any value other than "postgres", including a misspelling, selects SQLite, while the
        // header still prints the text exactly as given.
        const Backend kind =
            parser.value(backend) == QStringLiteral("postgres") ? Backend::Postgres : Backend::Sqlite;
        std::cout << "crash campaign, " << parser.value(backend).toStdString() << ", seed " << seed
                  << std::endl;
        const CrashCampaignResult r = RunCrashCampaign(
            QStringLiteral(WARV_DOC_WORKER), kind, parser.value(kills).toInt(), seed,
            [](const QString &line) { std::cout << "  " << line.toStdString() << std::endl; });
        std::cout << "kills " << r.kills << ", documents stored " << r.documents << ", differences "
                  << r.differences.size() << std::endl;
        // At most the first 50 differences are listed; the count printed above is the full size.
        for (const QString &d : r.differences.mid(0, 50))
            std::cout << "  " << d.toStdString() << std::endl;
        sound = r.differences.isEmpty();
    } else if (campaign == QStringLiteral("concurrency")) {
        // The backend option is not consulted here, so the concurrency runs are labelled
        // PostgreSQL whatever --backend says.
        std::cout << "concurrency campaign, PostgreSQL, " << parser.value(seconds).toStdString()
                  << " s per run, seed " << seed << std::endl;
        // Runs once per comma-separated entry, each with the same seed; an entry that is not a
        // number gives toInt 0 clients.
        for (const QString &n : parser.value(clients).split(QLatin1Char(','))) {
            const ConcurrencyCampaignResult r = RunConcurrencyCampaign(
                QStringLiteral(WARV_DOC_WORKER), n.toInt(), parser.value(seconds).toInt(), seed);
            std::cout << r.clients << " clients: " << r.saves << " saves (" << r.savesPerSecond()
                      << " saves/s), " << r.deletes << " deletes, " << r.shortages << " stock refusals, "
                      << r.changedMeanwhile << " refused as changed meanwhile, " << r.errors.size()
                      << " errors, " << r.differences.size() << " differences" << std::endl;
            // Errors come first, then differences, capped together at 30 lines per client count.
            for (const QString &e : (r.errors + r.differences).mid(0, 30))
                std::cout << "  " << e.toStdString() << std::endl;
            // Accumulated with &&, so one failing run makes the exit status 1 even when the later
            // runs are clean.
            sound = sound && r.errors.isEmpty() && r.differences.isEmpty();
        }
    } else {
        std::cerr << "usage: warv_campaign crash|concurrency [options]" << std::endl;
        return 2;
    }
    // elapsed() is in milliseconds, so 12345 prints as 12.345 s.
    std::cout << "wall " << wall.elapsed() / 1000.0 << " s, cpu (campaign process) " << processorSeconds()
              << " s" << std::endl;
    return sound ? 0 : 1;
}
