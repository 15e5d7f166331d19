#include "untPosting.h"

#include "untDb.h"
#include "untNumbers.h"

namespace {

// One row per (warehouse, item): the running sums of every signed posting. The item's name, unit
// and specs follow the item data at every posting; the category is the one at creation.
const char *const kBalanceUpsert =
    "insert into WlKcl (WarehouseID, StuffID, StuffName, Unit, Specs, UnitPrice, [Amount], [Money], LbID) "
    "select ?, ?, coalesce(s.Name, ''), coalesce(s.Unit, ''), coalesce(s.Specs, ''), 0, "
    "cast(? as double precision), cast(? as double precision), coalesce(s.LbID, '') "
    "from (select 1 as one) as k left join Stuff s on s.ID = ? where 1 = 1 "
    "on conflict (WarehouseID, StuffID) do update set "
    "[Amount] = coalesce(WlKcl.[Amount], 0) + excluded.[Amount], "
    "[Money] = coalesce(WlKcl.[Money], 0) + excluded.[Money], "
    "StuffName = excluded.StuffName, Unit = excluded.Unit, Specs = excluded.Specs, UnitPrice = 0";

// One row per (warehouse, code, date, item): the unsigned sums of what was posted to that key.
const char *const kLedgerUpsert =
    "insert into WlAnalyzer (WarehouseID, [Code], [Date], StuffID, [Amount], [Money], LbID) "
    "values (?, ?, ?, ?, ?, ?, coalesce((select LbID from Stuff where ID = ?), '')) "
    "on conflict (WarehouseID, [Code], [Date], StuffID) do update set "
    "[Amount] = coalesce(WlAnalyzer.[Amount], 0) + excluded.[Amount], "
    "[Money] = coalesce(WlAnalyzer.[Money], 0) + excluded.[Money] "
    "returning LbID";

const char *const kDirection = "select ChangeType from ChangeCode where ID = 'WL' and ChangeCode = ?";

// Runs the work in the caller's transaction, or in one of its own when there is none.
template <typename Work> void inTransaction(Database &db, Work work) {
    if (db.transactionDepth() > 0) {
        work();
        return;
    }
    Transaction tx(db);
    work();
    tx.commit();
}

} // namespace

StockPosting::StockPosting(Database &db) : m_db(db), m_periods(db) {}

StockPosting::Direction StockPosting::direction(const QString &code) {
    const auto it = m_directions.constFind(code);
    if (it != m_directions.cend())
        return *it;
    const QVariant type = m_db.scalar(QString::fromLatin1(kDirection), {code});
    const Direction d = !type.isValid()                                             ? Direction::Unlisted
                        : type.toString() == QString::fromUtf8(kChangeTypeIncrease) ? Direction::Increase
                                                                                    : Direction::Decrease;
    m_directions.insert(code, d);
    return d;
}

bool StockPosting::isIncrease(const QString &code) {
    return direction(code) == Direction::Increase;
}

void StockPosting::post(const QString &warehouseId, const QString &code, const QString &stuffId,
                        const QString &amountText, const QString &moneyText, const QDateTime &date) {
    const double amount = parseDecimalText(amountText);
    const double money = parseDecimalText(moneyText);
    const Direction d = direction(code);
    const double sign = d == Direction::Increase ? 1.0 : -1.0;
    inTransaction(m_db, [&] {
        writeBalance(warehouseId, stuffId, sign * amount, sign * money);
        const QString category = writeLedger(warehouseId, code, stuffId, amount, money, date);
        // The reports leave codes without a ChangeCode row out of every balance.
        if (d != Direction::Unlisted)
            m_periods.recordPosting(warehouseId, stuffId, category, code, d == Direction::Increase, date,
                                    amount, money);
    });
}

void StockPosting::balance(const QString &warehouseId, const QString &stuffId, const QString &amountText,
                           const QString &moneyText) {
    const double amount = parseDecimalText(amountText);
    const double money = parseDecimalText(moneyText);
    inTransaction(m_db, [&] { writeBalance(warehouseId, stuffId, amount, money); });
}

void StockPosting::writeBalance(const QString &warehouseId, const QString &stuffId, double amount,
                                double money) {
    QSqlQuery &q = m_db.cachedQuery(QString::fromLatin1(kBalanceUpsert));
    m_db.run(q, {warehouseId, stuffId, amount, money, stuffId});
}

QString StockPosting::writeLedger(const QString &warehouseId, const QString &code, const QString &stuffId,
                                  double amount, double money, const QDateTime &date) {
    QSqlQuery &q = m_db.cachedQuery(QString::fromLatin1(kLedgerUpsert));
    m_db.run(q, {warehouseId, code, date, stuffId, amount, money, stuffId});
    const QString category = q.next() ? q.value(0).toString() : QString();
    q.finish();
    return category;
}
