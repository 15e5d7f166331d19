#pragma once

#include "untMovementReports.h"

class Database;

// The movement reports computed row by row, the way the report screens were first written: the
// grouped statement per (movement code, key), each row located among the rows built so far by its
// key and added to its side, or appended with its look-ups; then the net result of every row. Only
// for comparing with the program's statement (tests and benchmarks). Detail rows come in the
// statement's order (item; out-warehouse, in-warehouse, item); summary rows in the order the
// back-end hands the groups back, so compare summaries by GroupKey.
namespace reference {

StockReportResult Movement(Database &db, const MovementReport &report, const MovementQuery &query);

} // namespace reference
