#pragma once

#include "untStockReports.h"

class Database;

// The stock reports computed row by row, the way the report screens were first written: open the
// inputs, locate each (warehouse, item) among the rows built so far, add or append, then complete
// every row with its look-ups. Only for comparing with the program's statements (tests and
// benchmarks); the rows come back in the program's order (warehouse, item).
namespace reference {

StockReportResult StockOnHand(Database &db, const QString &warehouseId, const QStringList &categoryIds);
StockReportResult Shortage(Database &db, const QString &warehouseId);
StockReportResult InOutDetail(Database &db, const InOutPeriod &period);
StockReportResult InOutSummary(Database &db, const InOutPeriod &period);

} // namespace reference
