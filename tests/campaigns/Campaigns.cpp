/*
 * Runs two stress campaigns against separate worker processes and reports what the database looks
 * like afterwards. The crash campaign seeds a fresh database and closes it. It then repeatedly
 * starts a worker, waits for its "ready" line, lets it run a random time, kills it, and checks the
 * database through a new connection. The concurrency campaign starts several stock-safe workers on
 * one PostgreSQL database and drains their output while they run. It then parses their
 * tab-separated result lines into counters and errors, and queries for negative balances,
 * duplicate numbers and integrity differences.
 */
#include "Campaigns.h"

#include "RandomDocuments.h"
#include "untDb.h"
#include "untIntegrity.h"

#include <QElapsedTimer>
#include <QProcess>

#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// Both campaigns pass the back-end and location so each worker opens the same database itself. The
// seed is offset per worker, so crash round 3 with seed 100 runs with 103.
QStringList workerArguments(const TestDatabase &db, quint32 seed) {
    return {QStringLiteral("--backend"),
            db.backend() == Backend::Postgres ? QStringLiteral("postgres") : QStringLiteral("sqlite"),
            QStringLiteral("--location"),
            db.location(),
            QStringLiteral("--seed"),
            QString::number(seed)};
}

// Starts a worker and waits until it says it is ready; false when it never does.
bool startWorker(QProcess &process, const QString &worker, const QStringList &arguments) {
    // Only stderr is forwarded, so stdout stays free for the worker's line protocol: "ready"
    // first, then result lines.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(worker, arguments);
    if (!process.waitForStarted(30000))
        return false;
    // Waits up to 30 s for the process to start and then up to 60 s for each chunk of output. The
    // first whole line, trimmed, must be exactly "ready"; any other first line counts as a failed
    // start.
    while (!process.canReadLine())
        if (!process.waitForReadyRead(60000))
            return false;
    return process.readLine().trimmed() == "ready";
}

// What a fresh connection finds in the database: nothing when it is sound.
QStringList checkDatabase(const TestDatabase &test, int round) {
    QStringList found;
    try {
        // The connection name carries the round number, so each check opens under its own name.
        std::unique_ptr<Database> db =
            Database::open(test.settings(), QStringLiteral("campaign-check-%1").arg(round));
        // integrity_check applies only to SQLite; any verdict other than "ok" is reported with its
        // text.
        if (db->kind() == Dialect::Kind::Sqlite) {
            const QString verdict = db->scalar(QStringLiteral("PRAGMA integrity_check")).toString();
            if (verdict != QStringLiteral("ok"))
                found << QStringLiteral("integrity_check: ") + verdict;
        }
        const IntegrityReport report = CheckIntegrity(*db);
        if (!report.ok)
            found << QStringLiteral("check failed: ") + report.error;
        // Differences are appended whether or not the report is ok.
        found << report.differences;
        db->close();
    } catch (const std::exception &e) {
        // An open failure, or any exception from the checks, becomes a single finding for this
        // round instead of ending the campaign.
        found << QStringLiteral("cannot open: ") + QString::fromUtf8(e.what());
    }
    return found;
}

// Counts rows in the same four header tables the document kinds write to.
int storedDocuments(Database &db) {
    int n = 0;
    for (const char *table : {"WlrkMaster", "WlckMaster", "WltpMaster", "ZzcxMaster"})
        n += db.scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt();
    return n;
}

} // namespace

CrashCampaignResult RunCrashCampaign(const QString &worker, Backend backend, int kills, quint32 seed,
                                     const std::function<void(const QString &)> &progress) {
    CrashCampaignResult result;
    TestDatabase test(backend);
    SeedRandomMasterData(test.db(), 3, 8);
    // The campaign's own connection is released, so only the worker holds the database when it is
    // killed; reopen at the end gives it back for the count.
    test.close();
    // This generator decides only the sleep times; the workers draw from their own seeds.
    std::mt19937 random(seed);
    for (int round = 1; round <= kills; ++round) {
        QProcess process;
        if (!startWorker(process, worker, workerArguments(test, seed + quint32(round)))) {
            result.differences << QStringLiteral("kill %1: the worker did not start: %2")
                                      .arg(round)
                                      .arg(QString::fromUtf8(process.readAll()));
            process.kill();
            process.waitForFinished();
            // After a failed start the loop stops, so result.kills ends up below `kills`.
            break;
        }
        // The sleep runs from 0 to 1500 ms after "ready", so kills land at varying points of the
        // worker's saves.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1500)(random)));
        // Discards whatever the worker printed since it was ready; nothing in its output is
        // checked in this campaign.
        process.readAllStandardOutput();
        process.kill(); // SIGKILL
        // Waits up to 30 s for the process to end before the database is opened for the check.
        process.waitForFinished(30000);
        ++result.kills;
        for (const QString &difference : checkDatabase(test, round))
            result.differences << QStringLiteral("kill %1: ").arg(round) + difference;
        // Reports every fiftieth round and the last; with 120 kills that means rounds 50, 100 and
        // 120.
        if (progress && (round % 50 == 0 || round == kills))
            progress(QStringLiteral("%1 kills, %2 differences").arg(round).arg(result.differences.size()));
    }
    test.reopen();
    result.documents = storedDocuments(test.db());
    return result;
}

ConcurrencyCampaignResult RunConcurrencyCampaign(const QString &worker, int clients, int seconds,
                                                 quint32 seed) {
    ConcurrencyCampaignResult result;
    result.clients = clients;
    // Always PostgreSQL, and the connection stays open because the checks below use it after the
    // clients end.
    TestDatabase test(Backend::Postgres);
    // Two warehouses and four items, matching the --warehouses and --items arguments every client
    // gets.
    SeedRandomMasterData(test.db(), 2, 4);
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int c = 0; c < clients; ++c) {
        processes.push_back(std::make_unique<QProcess>());
        QStringList arguments = workerArguments(test, seed + quint32(c));
        arguments << QStringLiteral("--seconds") << QString::number(seconds) << QStringLiteral("--stock-safe")
                  << QStringLiteral("--warehouses") << QStringLiteral("2") << QStringLiteral("--items")
                  << QStringLiteral("4");
        // A client that failed to start stays in the list. It is reported here and again below,
        // because it never prints a "done" line.
        if (!startWorker(*processes.back(), worker, arguments))
            result.errors << QStringLiteral("client %1 did not start").arg(c + 1);
    }
    // Every client's output is read while they run, so that none waits on a full pipe.
    std::vector<QByteArray> output(processes.size());
    QElapsedTimer clock;
    clock.start();
    // The deadline is the run time plus 600 s of grace, e.g. 605000 ms for 5 seconds. Each pass
    // waits at most 20 ms per running client and then drains that client's output.
    for (bool running = true; running && clock.elapsed() < seconds * 1000 + 600000;) {
        running = false;
        for (size_t c = 0; c < processes.size(); ++c) {
            QProcess &process = *processes[c];
            if (process.state() != QProcess::NotRunning) {
                process.waitForFinished(20);
                running = true;
            }
            output[c] += process.readAllStandardOutput();
        }
    }
    for (size_t c = 0; c < processes.size(); ++c) {
        QProcess &process = *processes[c];
        // A client still running at the deadline is killed before its output is parsed.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        bool done = false;
        // A "done" line with exactly five fields adds field 1 to saves and field 2 to deletes, so
        // "done\t12\t3\t…" adds 12 and 3. A "refused" line goes to shortages when field 2 holds
        // the shortage text, and to changedMeanwhile otherwise.
        for (const QByteArray &raw : output[c].split('\n')) {
            const QStringList fields = QString::fromUtf8(raw).split(QLatin1Char('\t'));
            if (fields.first() == QStringLiteral("done") && fields.size() == 5) {
                done = true;
                result.saves += fields[1].toInt();
                result.deletes += fields[2].toInt();
            } else if (fields.first() == QStringLiteral("refused")) {
                // a stock shortage, or the document was deleted before it could be opened
                ++(fields.value(2).contains(QStringLiteral("库存不足")) ? result.shortages
                                                                        : result.changedMeanwhile);
            } else if (fields.first() == QStringLiteral("failed")) {
                // A failure whose message is the "changed or deleted by another user" text counts
                // as changedMeanwhile. Any other failure is an error, with its fields joined by ":
                // ".
                if (fields.value(2).contains(QStringLiteral("已被其他用户修改或删除")))
                    ++result.changedMeanwhile;
                else
                    result.errors << QStringLiteral("client %1: ").arg(c + 1) +
                                         fields.mid(1).join(QStringLiteral(": "));
            }
        }
        // A client is in error without a "done" line, after a crash, or with a nonzero exit code.
        if (!done || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            result.errors
                << QStringLiteral("client %1 ended with code %2").arg(c + 1).arg(process.exitCode());
    }
    result.seconds = seconds;
    Database &db = test.db();
    const int negative =
        db.scalar(QStringLiteral("select count(*) from WlKcl where [Amount] < -0.0000001")).toInt();
    if (negative > 0)
        result.differences << QStringLiteral("%1 negative balances").arg(negative);
    for (const char *table : {"WlrkMaster", "WlckMaster", "WltpMaster", "ZzcxMaster"}) {
        // Counts IDs that occur more than once in each header table; each such ID is one number
        // stored twice.
        const int twice = db.scalar(QStringLiteral("select count(*) from (select ID from %1 group by ID "
                                                   "having count(*) > 1) t")
                                        .arg(QLatin1String(table)))
                              .toInt();
        if (twice > 0)
            result.differences
                << QStringLiteral("%1 numbers stored twice in %2").arg(twice).arg(QLatin1String(table));
    }
    // The integrity check runs on the same connection after all clients have ended.
    const IntegrityReport report = CheckIntegrity(db);
    if (!report.ok)
        result.differences << report.error;
    result.differences << report.differences;
    return result;
}
