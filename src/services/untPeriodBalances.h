#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class Database;

// Month numbers: year * 12 + month - 1, so that consecutive months differ by one.
int MonthNumber(const QDate &date);
QDate MonthStart(int monthNumber);

// The monthly closings of the stock ledger (table WlQmye), so that a report of whole months reads
// one row per (warehouse, item) and month instead of grouping ledger rows, and the opening balance
// of any other period costs the items plus the ledger rows since the start of its month.
//
// A row (warehouse, item, category, month) holds, for that key (the category is the one the ledger
// rows carry, so a report filtered by category still reads whole rows):
//  - OpenAmount/OpenMoney: its opening stock (WlKcCsh), empty when it has none, Opening = 1 when it
//    has an opening stock row;
//  - BeginAmount/BeginMoney: the opening stock plus the signed ledger rows before the month;
//    [Amount]/[Money]: the same up to the end of the month (the closing);
//  - InAmount.. OutMoney and Amount001.. Money010: the month's ledger rows summed by direction and
//    by each of the ten detail codes, empty where the month has no row of it;
//  - FirstDate: the date of the key's first ledger row up to the end of the month.
// Signed means as the in-out-balance reports count: increase codes added, decrease codes
// subtracted, codes without a ChangeCode row left out.
//
// Closings exist for every month from the first closed month up to the last closed month: for a
// key with opening stock in every one of them, for any other key from its first ledger month on.
// They are kept exact in the transaction of whatever changes their sources:
//  - a posting dated in or before a closed month corrects that month and every later closed month
//    (StockPosting calls recordPosting); postings dated after the last closed month touch nothing;
//  - a change of a pair's opening stock corrects every closed month of the pair (the opening stock
//    screen calls recordOpeningStock);
//  - closeThrough() computes the months a report needs that are not closed yet, from the ledger.
// On the shared back-end these take a transaction lock (shared for corrections, exclusive for
// closing), so a month is never closed from a ledger that misses a concurrent posting.
class PeriodBalances {
public:
    explicit PeriodBalances(Database &db);

    // Called in the posting's transaction after `amount` and `money` (as posted, unsigned) were
    // added to the ledger row of the key under `code`.
    void recordPosting(const QString &warehouseId, const QString &stuffId, const QString &categoryId,
                       const QString &code, bool increase, const QDateTime &date, double amount,
                       double money);

    // The same in two steps, for many postings of one transaction: beginPostings() takes the lock
    // and returns the last closed month (-1: none); a posting dated in a month up to it then needs
    // correctClosings() with that month.
    int beginPostings();
    void correctClosings(const QString &warehouseId, const QString &stuffId, const QString &categoryId,
                         const QString &code, bool increase, const QDateTime &date, double amount,
                         double money, int lastClosed);

    // Called in the transaction that changed the opening stock rows of the pair, after the change.
    void recordOpeningStock(const QString &warehouseId, const QString &stuffId);

    // Closes every month up to `monthNumber` that the ledger reaches and is not closed yet. Runs in
    // the caller's transaction or in one of its own.
    void closeThrough(int monthNumber);

    // The first and the last closed month, or -1 when none is closed.
    int firstClosedMonth() const;
    int lastClosedMonth() const;

    // Drops every closing; they are computed again from the ledger when a report needs them. For
    // whoever writes the ledger other than through StockPosting (rebuilds, imports, generators).
    void reset();

    // The month's movement column of a detail code ("*001" -> "Amount001"/"Money001").
    static QString codeColumn(const QString &code, bool money);
    // The month's movement columns: InAmount, InMoney, OutAmount, OutMoney, then every code column.
    static const QStringList &movementColumns();

    // The lock key of the closings on the shared back-end.
    static constexpr int kLockKey = 0x57514d59;

private:
    void closeMonth(int monthNumber, bool first);
    void openMonthsBefore(int monthNumber, int firstClosed);

    Database &m_db;
};
