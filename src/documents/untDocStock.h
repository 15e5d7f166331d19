#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class Database;

// What a save takes from one warehouse for one item, beyond what its stored document took.
struct StockDemand {
    QString stuffId;
    QString name; // shown in the shortage message
    double quantity = 0;
};

// Adds a quantity to the item's demand, keeping the items in the order they were first met.
void AddStockDemand(QVector<StockDemand> &demands, const QString &stuffId, const QString &name,
                    double quantity);

// Takes the locks a save or delete needs before it reads or writes any stock of the items: on
// PostgreSQL one transaction lock per item, taken in one fixed order by every writer of stock, so
// that two saves touching the same items wait for each other instead of deadlocking on the
// balance, ledger, closing and item rows they update in their own orders; on SQLite the database's
// write lock, so that nothing another process commits meanwhile invalidates what the save reads.
void LockItemsForPosting(Database &db, const QStringList &stuffIds);

// The stock test of a save, run inside the caller's transaction: locks the balance rows of the
// items (PostgreSQL: SELECT ... FOR UPDATE in one fixed order; SQLite: the database's write lock)
// and compares each demand with the balance as it now stands, both rounded to `quantityDecimals`.
// Returns the shortage lines ("\n" + name + " 剩余库存:" + balance per item short of stock), empty
// when the stock suffices. Until the caller's transaction ends no other save can change these
// balances, so two saves can never both take the last units.
QString LockStockAndFindShortages(Database &db, const QString &warehouseId,
                                  const QVector<StockDemand> &demands, int quantityDecimals);
