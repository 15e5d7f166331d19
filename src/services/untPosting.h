#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include "untPeriodBalances.h"

class Database;

// The only writer of the stock ledger (WlAnalyzer) and the stock balance (WlKcl).
//
// Quantities and amounts travel as decimal text; a text that is not a number throws
// ConversionError before anything is written. Database errors throw DbError. Inside a caller's
// transaction the routines write into it (a failure leaves the rollback to the caller's guard);
// called outside one, each call is its own transaction, so the balance and the ledger never
// disagree.
class StockPosting {
public:
    explicit StockPosting(Database &db);

    // Records one movement: the balance row of (warehouse, item) changes by the values (negated for
    // a decrease), then the ledger row of (warehouse, code, date, item) accumulates them unsigned,
    // and the monthly closings from the movement's month on follow (PeriodBalances).
    // A code is an increase exactly when its ChangeCode row says "库存增加".
    void post(const QString &warehouseId, const QString &code, const QString &stuffId,
              const QString &amountText, const QString &moneyText, const QDateTime &date);

    // Adds the values to the balance row of (warehouse, item), refreshing its item name, unit and
    // specs; UnitPrice becomes 0; a new row takes the item's current category.
    void balance(const QString &warehouseId, const QString &stuffId, const QString &amountText,
                 const QString &moneyText);

    // True when the movement code increases the stock.
    bool isIncrease(const QString &code);

    enum class Direction { Increase, Decrease, Unlisted };
    // The direction of the code; Unlisted (a decrease for the balance) when ChangeCode lacks it.
    Direction direction(const QString &code);

private:
    void writeBalance(const QString &warehouseId, const QString &stuffId, double amount, double money);
    // Returns the category the ledger row carries.
    QString writeLedger(const QString &warehouseId, const QString &code, const QString &stuffId,
                        double amount, double money, const QDateTime &date);

    Database &m_db;
    PeriodBalances m_periods;
    QHash<QString, Direction> m_directions; // ChangeCode is fixed reference data
};

// The text every increasing movement code carries in ChangeCode.ChangeType.
inline const char *kChangeTypeIncrease = "库存增加";
