/*
 * Keeps WlQmye, monthly closing balances per warehouse, stuff and LbID key, in step with the
 * WlAnalyzer ledger and the WlKcCsh opening stock. closeThrough appends whole months after the
 * last closed one. Each month is built from the previous closing (or the opening stock for the
 * first) plus that month's signed ledger rows. Postings and opening-stock changes that land in
 * closed months correct the stored rows in place instead of reclosing. Writers first take the
 * dialect's transaction lock on kLockKey: shared for corrections, exclusive for closing and reset.
 */
#include "untPeriodBalances.h"

#include "untDb.h"
#include "untPosting.h"
#include "untStockReports.h"

int MonthNumber(const QDate &date) {
    // Counts months continuously, so December of a year is exactly one less than January of the
    // next and month ranges can be walked with +1.
    return date.year() * 12 + date.month() - 1;
}

QDate MonthStart(int monthNumber) {
    // The inverse of MonthNumber: the first day of that month.
    return QDate(monthNumber / 12, monthNumber % 12 + 1, 1);
}

namespace {

// A typed null, so union branches that carry no value still give the column a number type.
const char *const kNull = "cast(null as double precision)";

// ", InAmount, ..." and ", null, ...": the movement columns, written empty where nothing moved
// (number columns default to 0).
QString movementNames() {
    // Starts with a comma so it can follow the fixed column list directly.
    return QStringLiteral(", ") + PeriodBalances::movementColumns().join(QStringLiteral(", "));
}
QString movementNulls() {
    return QStringLiteral(", null").repeated(PeriodBalances::movementColumns().size());
}

// The key gets a row (with nothing in it yet) for every month of the range that it lacks: those
// months lie before its first ledger row and it has no opening stock, so their closing was zero.
QString fillKeyMonthsSql() {
    // The recursive CTE yields every month number from the first parameter to the second. "where 1
    // = 1" is required because SQLite cannot parse an INSERT ... SELECT followed by ON CONFLICT
    // without a WHERE clause. ON CONFLICT DO NOTHING leaves months the key already has untouched.
    // Parameters: first month, last month, warehouse, stuff, LbID.
    return QStringLiteral(
               "with recursive m(k) as (select cast(? as integer) union all select k + 1 from m where k < ?) "
               "insert into WlQmye (WarehouseID, StuffID, LbID, MonthNo, [Amount], [Money], BeginAmount, "
               "BeginMoney, Opening, OpenAmount, OpenMoney%1) "
               "select ?, ?, ?, k, 0, 0, 0, 0, 0, null, null%2 from m where 1 = 1 "
               "on conflict (WarehouseID, StuffID, LbID, MonthNo) do nothing")
        .arg(movementNames(), movementNulls());
}

// Takes the stored opening stock of the pair out of every closed month.
const char *const kDropOpening =
    "update WlQmye set [Amount] = [Amount] - coalesce(OpenAmount, 0), "
    "[Money] = [Money] - coalesce(OpenMoney, 0), BeginAmount = BeginAmount - coalesce(OpenAmount, 0), "
    "BeginMoney = BeginMoney - coalesce(OpenMoney, 0), OpenAmount = null, OpenMoney = null, Opening = 0 "
    "where WarehouseID = ? and StuffID = ? and Opening = 1";

// Puts the current opening stock of a key into every closed month.
const char *const kAddOpening =
    "update WlQmye set [Amount] = [Amount] + coalesce(cast(? as double precision), 0), "
    "[Money] = [Money] + coalesce(cast(? as double precision), 0), "
    "BeginAmount = BeginAmount + coalesce(cast(? as double precision), 0), "
    "BeginMoney = BeginMoney + coalesce(cast(? as double precision), 0), "
    "OpenAmount = cast(? as double precision), OpenMoney = cast(? as double precision), Opening = 1 "
    "where WarehouseID = ? and StuffID = ? and LbID = ?";

// A null LbID is grouped as '', the same key value the closing rows use.
const char *const kPairOpening = "select coalesce(LbID, ''), sum([Amount]), sum([Money]) from WlKcCsh "
                                 "where WarehouseID = ? and StuffID = ? group by coalesce(LbID, '')";

void takeLock(Database &db, bool exclusive) {
    const QString sql = db.dialect().transactionLockSql(PeriodBalances::kLockKey, exclusive);
    // An empty statement means the dialect has no such lock, and nothing is run.
    if (!sql.isEmpty())
        db.exec(sql);
}

QDateTime monthStartTime(int monthNumber) {
    return QDateTime(MonthStart(monthNumber), QTime(0, 0));
}

int monthOrNone(const QVariant &v) {
    // -1 stands for "no closed month", the value min() and max() give on an empty WlQmye.
    return v.isNull() ? -1 : v.toInt();
}

// The correction of a key's closings for one posting: the closing of its month and of every later
// month, the opening of every later month, the first date, and the month's movement columns of
// the direction and of the code.
QString correctionSql(const QString &code, bool increase) {
    // The closing changes in the posting month and every later month. The opening (Begin*) changes
    // only in later months, because the posting lies inside its own month. FirstDate keeps the
    // earlier of the stored date and the posting date; a null FirstDate fails the comparison and
    // takes the posting date.
    QString sql = QStringLiteral(
        "update WlQmye set [Amount] = [Amount] + cast(? as double precision), "
        "[Money] = [Money] + cast(? as double precision), "
        "BeginAmount = BeginAmount + case when MonthNo > ? then cast(? as double precision) else 0 end, "
        "BeginMoney = BeginMoney + case when MonthNo > ? then cast(? as double precision) else 0 end, "
        "FirstDate = case when FirstDate <= ? then FirstDate else ? end");
    QStringList columns{increase ? QStringLiteral("InAmount") : QStringLiteral("OutAmount"),
                        increase ? QStringLiteral("InMoney") : QStringLiteral("OutMoney")};
    // Codes listed in DetailMovementCodes also update their own amount and money columns, only in
    // the posting month.
    if (DetailMovementCodes().contains(code))
        columns << PeriodBalances::codeColumn(code, false) << PeriodBalances::codeColumn(code, true);
    for (int i = 0; i < columns.size(); ++i)
        sql += QStringLiteral(", %1 = case when MonthNo = ? then coalesce(%1, 0) + cast(? as double "
                              "precision) else %1 end")
                   .arg(columns.at(i));
    // MonthNo >= ? restricts the update to the posting month and later.
    return sql + QStringLiteral(" where WarehouseID = ? and StuffID = ? and LbID = ? and MonthNo >= ?");
}

// A month's closings: the closings of the month before (carried: the closing becomes the opening),
// for the first closed month the opening stock instead, and the signed ledger rows of the month.
QString closeMonthSql() {
    // Three branches are summed per key. The first is the previous month's row, whose closing
    // becomes this month's opening and whose movements start empty. The second is the opening
    // stock, only when the flag is 1. The third is the month's ledger rows, signed by ChangeType
    // for the balances and unsigned in the movement columns.
    QStringList carried, opening, ledger, sums;
    for (const QString &column : PeriodBalances::movementColumns()) {
        carried << QStringLiteral("%1 as %2").arg(QLatin1String(kNull), column);
        opening << QLatin1String(kNull);
        sums << QStringLiteral("sum(%1)").arg(column);
    }
    // The In columns take rows of the increase type and the Out columns all others, in the same
    // order as movementColumns().
    ledger << QStringLiteral("case when c.ChangeType = ? then a.[Amount] end")
           << QStringLiteral("case when c.ChangeType = ? then a.[Money] end")
           << QStringLiteral("case when c.ChangeType <> ? then a.[Amount] end")
           << QStringLiteral("case when c.ChangeType <> ? then a.[Money] end");
    // Codes are written into the SQL text, amount columns of all codes first and then money
    // columns, matching movementColumns().
    for (const char *what : {"Amount", "Money"})
        for (const QString &code : DetailMovementCodes())
            ledger
                << QStringLiteral("case when a.[Code] = '%1' then a.[%2] end").arg(code, QLatin1String(what));
    const QString movement = PeriodBalances::movementColumns().join(QStringLiteral(", "));
    return QStringLiteral(
               "insert into WlQmye (WarehouseID, StuffID, LbID, MonthNo, [Amount], [Money], BeginAmount, "
               "BeginMoney, OpenAmount, OpenMoney, Opening, FirstDate, %1) "
               "select WarehouseID, StuffID, LbID, cast(? as integer), sum(CA), sum(CM), sum(BA), sum(BM), "
               "sum(OA), sum(OM), max(O), min(F), %2 from ("
               " select WarehouseID, StuffID, LbID, [Amount] as CA, [Money] as CM, [Amount] as BA, "
               " [Money] as BM, OpenAmount as OA, OpenMoney as OM, Opening as O, FirstDate as F, %3 "
               " from WlQmye where MonthNo = ? "
               " union all "
               " select WarehouseID, StuffID, coalesce(LbID, ''), coalesce([Amount], 0), coalesce([Money], "
               "0), "
               " coalesce([Amount], 0), coalesce([Money], 0), [Amount], [Money], 1, null, %4 "
               " from WlKcCsh where cast(? as integer) = 1 "
               " union all "
               " select a.WarehouseID, a.StuffID, a.LbID, "
               " case when c.ChangeType = ? then a.[Amount] else -a.[Amount] end, "
               " case when c.ChangeType = ? then a.[Money] else -a.[Money] end, 0, 0, null, null, 0, "
               "a.[Date], %5 "
               " from WlAnalyzer a join ChangeCode c on c.ChangeCode = a.[Code] and c.ID = 'WL' "
               " where a.[Date] >= ? and a.[Date] < ?"
               ") s group by WarehouseID, StuffID, LbID")
        .arg(movement, sums.join(QStringLiteral(", ")), carried.join(QStringLiteral(", ")),
             opening.join(QStringLiteral(", ")), ledger.join(QStringLiteral(", ")));
}

} // namespace

PeriodBalances::PeriodBalances(Database &db) : m_db(db) {}

QString PeriodBalances::codeColumn(const QString &code, bool money) {
    // Drops the code's first character: a code like "K05" gives "Amount05" and "Money05".
    return (money ? QStringLiteral("Money") : QStringLiteral("Amount")) + code.mid(1);
}

const QStringList &PeriodBalances::movementColumns() {
    // Built once. The order is the four In/Out columns, then the amount column of each detail
    // code, then the money columns, and closeMonthSql relies on it.
    static const QStringList columns = [] {
        QStringList c{QStringLiteral("InAmount"), QStringLiteral("InMoney"), QStringLiteral("OutAmount"),
                      QStringLiteral("OutMoney")};
        for (const bool money : {false, true})
            for (const QString &code : DetailMovementCodes())
                c << codeColumn(code, money);
        return c;
    }();
    return columns;
}

int PeriodBalances::firstClosedMonth() const {
    return monthOrNone(m_db.scalar(QStringLiteral("select min(MonthNo) from WlQmye")));
}

int PeriodBalances::lastClosedMonth() const {
    return monthOrNone(m_db.scalar(QStringLiteral("select max(MonthNo) from WlQmye")));
}

void PeriodBalances::recordPosting(const QString &warehouseId, const QString &stuffId,
                                   const QString &categoryId, const QString &code, bool increase,
                                   const QDateTime &date, double amount, double money) {
    const int last = beginPostings();
    // The same month bound from beginPostings is passed on, so a batch can take the lock once and
    // call correctClosings per row.
    correctClosings(warehouseId, stuffId, categoryId, code, increase, date, amount, money, last);
}

int PeriodBalances::beginPostings() {
    takeLock(m_db, false);
    // Callers posting several rows call this once and pass the result to correctClosings for each
    // row.
    return lastClosedMonth();
}

void PeriodBalances::correctClosings(const QString &warehouseId, const QString &stuffId,
                                     const QString &categoryId, const QString &code, bool increase,
                                     const QDateTime &date, double amount, double money, int lastClosed) {
    const int month = MonthNumber(date.date());
    // Nothing is closed yet, or the month is not closed: the stored closings are not affected.
    if (lastClosed < 0 || month > lastClosed)
        return; // closing that month later reads the ledger row
    const int first = firstClosedMonth();
    // A posting before the first closed month first creates those earlier months from the opening
    // stock, so the correction has rows to change.
    if (month < first)
        openMonthsBefore(month, first);
    // The key may have no rows in these months yet, for example a new stuff. Empty rows are added
    // from the posting month through lastClosed.
    m_db.run(m_db.cachedQuery(fillKeyMonthsSql()), {month, lastClosed, warehouseId, stuffId, categoryId});
    const double signedAmount = increase ? amount : -amount;
    const double signedMoney = increase ? money : -money;
    // Same order as correctionSql: the signed closing deltas, then month and amount for
    // BeginAmount, month and money for BeginMoney, then the date twice for FirstDate.
    QVariantList values{signedAmount, signedMoney, month, signedAmount, month, signedMoney, date, date};
    const QString sql = correctionSql(code, increase);
    for (int i = 0, n = sql.count(QStringLiteral("coalesce(")); i < n; ++i)
        values << month << (i % 2 == 0 ? amount : money);
    values << warehouseId << stuffId << categoryId << month;
    m_db.run(m_db.cachedQuery(sql), values);
}

void PeriodBalances::recordOpeningStock(const QString &warehouseId, const QString &stuffId) {
    takeLock(m_db, false);
    const int last = lastClosedMonth();
    if (last < 0)
        return; // closing the first month reads the opening stock
    const int first = firstClosedMonth();
    // The previously added opening of every LbID of the pair is taken out first, so a changed or
    // removed opening stock is not counted twice.
    m_db.exec(QString::fromLatin1(kDropOpening), {warehouseId, stuffId});
    QList<QVariantList> keys;
    QSqlQuery rows = m_db.exec(QString::fromLatin1(kPairOpening), {warehouseId, stuffId});
    while (rows.next())
        keys << QVariantList{rows.value(0), rows.value(1), rows.value(2)};
    // Ends the result set before the loop runs more statements on the same connection.
    rows.finish();
    for (const QVariantList &key : keys) {
        const QString category = key.at(0).toString();
        const QVariant amount = key.at(1), money = key.at(2);
        // Every LbID with opening stock gets rows for all closed months, so the update below
        // reaches each of them.
        m_db.run(m_db.cachedQuery(fillKeyMonthsSql()), {first, last, warehouseId, stuffId, category});
        // kAddOpening has no month filter, so every stored month of the key gets the current
        // opening and Opening = 1.
        m_db.exec(QString::fromLatin1(kAddOpening),
                  {amount, money, amount, money, amount, money, warehouseId, stuffId, category});
    }
}

// A posting dated before the first closed month: the months from its month on get the closings of
// the keys with opening stock, which are all there is before the first closed month.
void PeriodBalances::openMonthsBefore(int monthNumber, int firstClosed) {
    // Fills the months from monthNumber up to the month before firstClosed, one row per key of
    // WlKcCsh. No key has rows there yet, so no conflict clause is needed.
    m_db.exec(
        QStringLiteral(
            "with recursive m(k) as (select cast(? as integer) union all select k + 1 from m where k < ?) "
            "insert into WlQmye (WarehouseID, StuffID, LbID, MonthNo, [Amount], [Money], BeginAmount, "
            "BeginMoney, OpenAmount, OpenMoney, Opening%1) "
            "select o.WarehouseID, o.StuffID, o.LbID, m.k, coalesce(o.A, 0), coalesce(o.M, 0), "
            "coalesce(o.A, 0), coalesce(o.M, 0), o.A, o.M, 1%2 from m cross join ("
            " select WarehouseID, StuffID, coalesce(LbID, '') as LbID, sum([Amount]) as A, "
            " sum([Money]) as M from WlKcCsh group by WarehouseID, StuffID, coalesce(LbID, '')) o")
            .arg(movementNames(), movementNulls()),
        {monthNumber, firstClosed - 1});
}

void PeriodBalances::closeThrough(int monthNumber) {
    const bool own = m_db.transactionDepth() == 0;
    // A transaction is opened only when none is active, so a caller's transaction is joined and
    // committed by the caller.
    std::unique_ptr<Transaction> tx = own ? std::make_unique<Transaction>(m_db) : nullptr;
    takeLock(m_db, true);
    const QVariant lastLedger = m_db.scalar(QStringLiteral("select max([Date]) from WlAnalyzer"));
    // An empty ledger leaves nothing to close.
    if (lastLedger.isNull())
        return;
    // Months after the last ledger row are not closed. A request far in the future stops at that
    // row's month.
    monthNumber =
        std::min(monthNumber, MonthNumber(m_db.dialect().fromDb(lastLedger, true).toDateTime().date()));
    int next = lastClosedMonth() + 1;
    // An empty WlQmye has lastClosedMonth -1, so `next` is 0. Closing then starts at the month of
    // the first ledger row.
    const bool none = next == 0;
    if (none) {
        const QVariant first = m_db.scalar(QStringLiteral("select min([Date]) from WlAnalyzer"));
        next = MonthNumber(m_db.dialect().fromDb(first, true).toDateTime().date());
    }
    for (int month = next; month <= monthNumber; ++month)
        closeMonth(month, none && month == next);
    if (tx)
        tx->commit();
}

void PeriodBalances::closeMonth(int monthNumber, bool first) {
    // Built once, since the columns and detail codes are fixed for the process.
    static const QString sql = closeMonthSql();
    const QString increase = QString::fromUtf8(kChangeTypeIncrease);
    // Order of the placeholders: month, previous month, first flag, the six increase codes of the
    // ledger branch, then the start of this month and of the next as the half-open date range.
    m_db.exec(sql, {monthNumber, monthNumber - 1, first ? 1 : 0, increase, increase, increase, increase,
                    increase, increase, monthStartTime(monthNumber), monthStartTime(monthNumber + 1)});
}

void PeriodBalances::reset() {
    const bool own = m_db.transactionDepth() == 0;
    std::unique_ptr<Transaction> tx = own ? std::make_unique<Transaction>(m_db) : nullptr;
    takeLock(m_db, true);
    // Deletes every closing under the exclusive lock. The next closeThrough then starts again from
    // the first ledger month with the opening stock.
    m_db.exec(QStringLiteral("delete from WlQmye"));
    if (tx)
        tx->commit();
}
