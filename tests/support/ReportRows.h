#pragma once

#include "untStockReports.h"

#include <QString>
#include <QVariant>

// An empty report value: no value at all, or a null one.
bool BlankReportValue(const QVariant &v);

// The first difference between a report's rows and the rows expected, as one line; empty when
// both hold the same rows: as many, and in every field the same value or both empty. Texts compare
// as text, dates as date-times, every other kind as a number, exactly.
QString FirstReportDifference(const StockReportResult &program, const StockReportResult &expected);
