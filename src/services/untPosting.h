#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

#include "untPeriodBalances.h"

class Database;

// One stock movement as the posting routine takes it (values as decimal text).
struct StockMovement {
    QString warehouseId;
    QString code;
    QString stuffId;
    QString amountText;
    QString moneyText;
    QDateTime date;
};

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

    // Records the movements as if each were posted in turn, with a few set-based statements per
    // table instead of several per movement (a document's lines). Balance rows are written in one
    // fixed order (warehouse, item), so that two postings never wait for each other crosswise.
    // Every value is checked before anything is written.
    void post(const QVector<StockMovement> &movements);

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
    struct Signed; // a movement with its parsed, signed values
    void writeBalances(const QVector<Signed> &rows);
    void writeLedgers(const QVector<Signed> &rows);
    void recordClosings(const QVector<Signed> &rows);
    // The category the ledger row of the movement's key carries.
    QString ledgerCategory(const StockMovement &m);

    Database &m_db;
    PeriodBalances m_periods;
    QHash<QString, Direction> m_directions; // ChangeCode is fixed reference data
};

// The text every increasing movement code carries in ChangeCode.ChangeType.
inline const char *kChangeTypeIncrease = "库存增加";
