#include "untDocStock.h"

#include "untDb.h"
#include "untNumbers.h"

#include <algorithm>
#include <map>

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

QString LockStockAndFindShortages(Database &db, const QString &warehouseId,
                                  const QVector<StockDemand> &demands, int quantityDecimals) {
    const bool postgres = db.kind() == Dialect::Kind::Postgres;
    if (!postgres) // a write statement takes the database's write lock at once
        db.exec(QStringLiteral("update WlKcl set [Amount] = [Amount] where 1 = 0"));
    // One order for every save, so that two saves never wait for each other crosswise.
    QStringList ordered;
    for (const StockDemand &demand : demands)
        ordered << demand.stuffId;
    std::sort(ordered.begin(), ordered.end());
    ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
    const QString read = QStringLiteral("select [Amount] from WlKcl where WarehouseID = ? and StuffID = ?") +
                         (postgres ? QStringLiteral(" for update") : QString());
    std::map<QString, double> balances;
    for (const QString &stuffId : ordered)
        balances[stuffId] = db.scalar(read, {warehouseId, stuffId}).toDouble();

    QString shortages;
    for (const StockDemand &demand : demands) {
        const double balance = roundHalfAway(balances[demand.stuffId], quantityDecimals);
        if (roundHalfAway(demand.quantity, quantityDecimals) > balance)
            shortages += QLatin1Char('\n') + demand.name + QStringLiteral(" 剩余库存:") +
                         formatRounded(balance, quantityDecimals);
    }
    return shortages;
}
