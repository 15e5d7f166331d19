#include "untDocStock.h"

#include "untDb.h"
#include "untNumbers.h"
#include "untQuery.h"

#include <algorithm>
#include <map>
#include <vector>

void AddStockDemand(QVector<StockDemand> &demands, const QString &stuffId, const QString &name,
                    double quantity) {
    for (StockDemand &demand : demands) {
        if (demand.stuffId == stuffId) {
            demand.quantity += quantity;
            return;
        }
    }
    demands.push_back({stuffId, name, quantity});
}

namespace {

// A lock key of the item that is the same in every process (FNV-1a of its code).
qint32 itemLockKey(const QString &stuffId) {
    quint32 hash = 2166136261u;
    for (const char c : stuffId.toLower().toUtf8()) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return qint32(hash);
}

// The first key of the two-key advisory locks of items ("WITM").
constexpr qint32 kItemLockSpace = 0x5749544d;

} // namespace

void LockItemsForPosting(Database &db, const QStringList &stuffIds) {
    if (db.kind() != Dialect::Kind::Postgres) {
        db.exec(QStringLiteral("update WlKcl set [Amount] = [Amount] where 1 = 0"));
        return;
    }
    std::vector<qint32> keys;
    for (const QString &stuffId : stuffIds)
        keys.push_back(itemLockKey(stuffId));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.empty())
        return;
    // One round trip: the keys are numbers made here, so they are written into the statement; the
    // ordered subquery hands them to the lock function in ascending order.
    QStringList rows;
    for (const qint32 key : keys)
        rows << QStringLiteral("(%1)").arg(key);
    db.exec(
        QStringLiteral("select count(pg_advisory_xact_lock(%1, k)) from (select k from (values %2) as v(k) "
                       "order by k) as ordered")
            .arg(kItemLockSpace)
            .arg(rows.join(QLatin1Char(','))));
}

QString LockStockAndFindShortages(Database &db, const QString &warehouseId,
                                  const QVector<StockDemand> &demands, int quantityDecimals) {
    const bool postgres = db.kind() == Dialect::Kind::Postgres;
    if (!postgres) // a write statement takes the database's write lock at once
        db.exec(QStringLiteral("update WlKcl set [Amount] = [Amount] where 1 = 0"));
    // One statement locks every balance row concerned, in one order for every save (the
    // database's order of the item codes), so that two saves never wait for each other crosswise.
    QStringList items, folded;
    for (const StockDemand &demand : demands) {
        if (!folded.contains(demand.stuffId.toLower())) {
            folded << demand.stuffId.toLower();
            items << demand.stuffId;
        }
    }
    std::map<QString, double> balances; // by item code without regard to case, as the keys compare
    if (!items.isEmpty()) {
        const SqlFragment read =
            SqlFragment{
                QStringLiteral("select StuffID, [Amount] from WlKcl where WarehouseID = ? and StuffID in "),
                {warehouseId}} +
            InListFragment(items) + QStringLiteral(" order by StuffID") +
            (postgres ? QStringLiteral(" for update") : QString());
        QSqlQuery q = db.exec(read.sql, read.values);
        while (q.next())
            balances[q.value(0).toString().toLower()] += q.value(1).toDouble();
    }

    QString shortages;
    for (const StockDemand &demand : demands) {
        const double balance = roundHalfAway(balances[demand.stuffId.toLower()], quantityDecimals);
        if (roundHalfAway(demand.quantity, quantityDecimals) > balance)
            shortages += QLatin1Char('\n') + demand.name + QStringLiteral(" 剩余库存:") +
                         formatRounded(balance, quantityDecimals);
    }
    return shortages;
}
