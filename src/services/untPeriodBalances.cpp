#include "untPeriodBalances.h"

#include "untDb.h"
#include "untPosting.h"

int MonthNumber(const QDate &date) {
    return date.year() * 12 + date.month() - 1;
}

QDate MonthStart(int monthNumber) {
    return QDate(monthNumber / 12, monthNumber % 12 + 1, 1);
}

namespace {

const char *const kLastClosed = "select max(MonthNo) from WlQmye";

// The key gets a row (with nothing in it yet) for every closed month from the posting's month on
// that it lacks: those months lie before its first ledger row, so their closing was zero.
const char *const kFillKeyMonths =
    "with recursive m(k) as (select cast(? as integer) union all select k + 1 from m where k < ?) "
    "insert into WlQmye (WarehouseID, StuffID, LbID, MonthNo, [Amount], [Money], FirstDate) "
    "select ?, ?, ?, k, 0, 0, null from m where 1 = 1 "
    "on conflict (WarehouseID, StuffID, LbID, MonthNo) do nothing";

const char *const kCorrectKeyMonths = "update WlQmye set [Amount] = [Amount] + ?, [Money] = [Money] + ?, "
                                      "FirstDate = case when FirstDate <= ? then FirstDate else ? end "
                                      "where WarehouseID = ? and StuffID = ? and LbID = ? and MonthNo >= ?";

// A month's closing: the closing of the month before plus the signed ledger rows of the month.
const char *const kCloseMonth =
    "insert into WlQmye (WarehouseID, StuffID, LbID, MonthNo, [Amount], [Money], FirstDate) "
    "select WarehouseID, StuffID, LbID, cast(? as integer), sum(A), sum(M), min(F) from ("
    " select WarehouseID, StuffID, LbID, [Amount] as A, [Money] as M, FirstDate as F from WlQmye "
    " where MonthNo = ? "
    " union all "
    " select a.WarehouseID, a.StuffID, a.LbID, "
    " case when c.ChangeType = ? then a.[Amount] else -a.[Amount] end, "
    " case when c.ChangeType = ? then a.[Money] else -a.[Money] end, a.[Date] "
    " from WlAnalyzer a join ChangeCode c on c.ChangeCode = a.[Code] and c.ID = 'WL' "
    " where a.[Date] >= ? and a.[Date] < ?"
    ") s group by WarehouseID, StuffID, LbID";

void takeLock(Database &db, bool exclusive) {
    const QString sql = db.dialect().transactionLockSql(PeriodBalances::kLockKey, exclusive);
    if (!sql.isEmpty())
        db.exec(sql);
}

QDateTime monthStartTime(int monthNumber) {
    return QDateTime(MonthStart(monthNumber), QTime(0, 0));
}

} // namespace

PeriodBalances::PeriodBalances(Database &db) : m_db(db) {}

int PeriodBalances::lastClosedMonth() const {
    const QVariant v = m_db.scalar(QString::fromLatin1(kLastClosed));
    return v.isNull() ? -1 : v.toInt();
}

void PeriodBalances::recordPosting(const QString &warehouseId, const QString &stuffId,
                                   const QString &categoryId, const QDateTime &date, double signedAmount,
                                   double signedMoney) {
    const int last = beginPostings();
    if (last >= 0 && MonthNumber(date.date()) <= last)
        correctClosings(warehouseId, stuffId, categoryId, date, signedAmount, signedMoney, last);
}

int PeriodBalances::beginPostings() {
    takeLock(m_db, false);
    return lastClosedMonth();
}

void PeriodBalances::correctClosings(const QString &warehouseId, const QString &stuffId,
                                     const QString &categoryId, const QDateTime &date, double signedAmount,
                                     double signedMoney, int lastClosed) {
    const int month = MonthNumber(date.date());
    if (lastClosed < 0 || month > lastClosed)
        return; // closing that month later reads the ledger row
    QSqlQuery &fill = m_db.cachedQuery(QString::fromLatin1(kFillKeyMonths));
    m_db.run(fill, {month, lastClosed, warehouseId, stuffId, categoryId});
    QSqlQuery &correct = m_db.cachedQuery(QString::fromLatin1(kCorrectKeyMonths));
    m_db.run(correct, {signedAmount, signedMoney, date, date, warehouseId, stuffId, categoryId, month});
}

void PeriodBalances::closeThrough(int monthNumber) {
    const bool own = m_db.transactionDepth() == 0;
    std::unique_ptr<Transaction> tx = own ? std::make_unique<Transaction>(m_db) : nullptr;
    takeLock(m_db, true);
    int next = lastClosedMonth() + 1;
    if (next == 0) {
        const QVariant first = m_db.scalar(QStringLiteral("select min([Date]) from WlAnalyzer"));
        if (first.isNull())
            return;
        next = MonthNumber(m_db.dialect().fromDb(first, true).toDateTime().date());
    }
    for (int month = next; month <= monthNumber; ++month)
        closeMonth(month);
    if (tx)
        tx->commit();
}

void PeriodBalances::closeMonth(int monthNumber) {
    const QString increase = QString::fromUtf8(kChangeTypeIncrease);
    m_db.exec(QString::fromLatin1(kCloseMonth),
              {monthNumber, monthNumber - 1, increase, increase, monthStartTime(monthNumber),
               monthStartTime(monthNumber + 1)});
}

void PeriodBalances::reset() {
    const bool own = m_db.transactionDepth() == 0;
    std::unique_ptr<Transaction> tx = own ? std::make_unique<Transaction>(m_db) : nullptr;
    takeLock(m_db, true);
    m_db.exec(QStringLiteral("delete from WlQmye"));
    if (tx)
        tx->commit();
}
