#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

class Database;

// Month numbers: year * 12 + month - 1, so that consecutive months differ by one.
int MonthNumber(const QDate &date);
QDate MonthStart(int monthNumber);

// The closing balances of the stock ledger per month (table WlQmye), so that the opening balance of
// a period costs the items plus the ledger rows since the start of its month instead of the whole
// history.
//
// A row (warehouse, item, category, month) holds the signed sums of every ledger row of that key
// dated up to the end of the month (increase codes added, decrease codes subtracted, codes without
// a ChangeCode row left out, as the in-out-balance reports count them) and the date of the key's
// first ledger row. The category is the one the ledger rows carry, so a report filtered by
// category still reads whole rows. The opening stock (WlKcCsh) is not part of it: the reports
// read it directly, so changing it needs nothing here.
//
// Closings exist for every month from the first month of the ledger up to the last closed month;
// for one key, from its first month on. They are kept exact this way:
//  - a posting dated in a closed month corrects that month and every later closed month, in the
//    transaction of the posting (StockPosting calls recordPosting); postings dated after the last
//    closed month touch nothing;
//  - closeThrough() computes the months a report needs that are not closed yet, from the ledger.
// On the shared back-end the two take a transaction lock (shared for postings, exclusive for
// closing), so a month is never closed from a ledger that misses a concurrent posting.
class PeriodBalances {
public:
    explicit PeriodBalances(Database &db);

    // Called in the posting's transaction after a ledger row of the key changed by the signed
    // values (a decrease code passes them negated).
    void recordPosting(const QString &warehouseId, const QString &stuffId, const QString &categoryId,
                       const QDateTime &date, double signedAmount, double signedMoney);

    // The same in two steps, for many postings of one transaction: beginPostings() takes the lock
    // and returns the last closed month (-1: none); a posting dated in a month up to it then needs
    // correctClosings() with that month.
    int beginPostings();
    void correctClosings(const QString &warehouseId, const QString &stuffId, const QString &categoryId,
                         const QDateTime &date, double signedAmount, double signedMoney, int lastClosed);

    // Closes every month up to `monthNumber` that the ledger reaches and is not closed yet. Runs in
    // the caller's transaction or in one of its own.
    void closeThrough(int monthNumber);

    // The last closed month, or -1 when none is closed.
    int lastClosedMonth() const;

    // Drops every closing; they are computed again from the ledger when a report needs them. For
    // whoever writes the ledger other than through StockPosting (rebuilds, imports, generators).
    void reset();

    // The lock key of the closings on the shared back-end.
    static constexpr int kLockKey = 0x57514d59;

private:
    void closeMonth(int monthNumber);

    Database &m_db;
};
