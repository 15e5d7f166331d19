#pragma once

#include "TestDatabase.h"

#include <QString>
#include <QStringList>

#include <functional>

// The crash and concurrency campaigns: worker processes (warv_doc_worker) save random documents
// through the editors while the campaign kills them or lets them compete, then checks the
// database. The test runs them small, warv_campaign at full size.

struct CrashCampaignResult {
    int kills = 0;
    int documents = 0;       // documents stored at the end
    QStringList differences; // "kill N: ..." for every check that found something
};

// Starts a worker on a fresh database of the back-end, kills it with SIGKILL after a random time
// (0 to 1.5 s after it is ready), and after each kill opens the database afresh: SQLite's
// integrity_check must say "ok" and CheckIntegrity must find no difference. `progress` gets a line
// now and then.
CrashCampaignResult RunCrashCampaign(const QString &worker, Backend backend, int kills, quint32 seed,
                                     const std::function<void(const QString &)> &progress = {});

struct ConcurrencyCampaignResult {
    int clients = 0;
    double seconds = 0;
    int saves = 0;            // new and changed documents saved
    int deletes = 0;          // documents deleted
    int shortages = 0;        // saves refused by the stock test
    int changedMeanwhile = 0; // refused because another client changed or deleted the document
    QStringList errors;       // anything else a client saw, and every worker that did not end well
    QStringList differences;  // negative balances, numbers twice, integrity differences
    double savesPerSecond() const { return seconds > 0 ? saves / seconds : 0; }
};

// `clients` workers on one fresh PostgreSQL database with two warehouses and four items, negative
// stock forbidden, for `seconds`; then the balances, numbers and integrity are checked.
ConcurrencyCampaignResult RunConcurrencyCampaign(const QString &worker, int clients, int seconds,
                                                 quint32 seed);
