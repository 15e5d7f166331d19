#pragma once

#include "untStockReports.h"

#include <QMap>
#include <QString>
#include <QStringList>

// The command line of the reports:
//   warv [--home DIR] report NAME [--from DATE] [--to DATE] [--warehouse ID] [--category ID]
//        [--find TEXT] [--format csv|json|pdf] [--out FILE]
// NAME is stock, shortage, balance-detail or balance-summary, or one of the movement reports
// (receipt-, issue-, transfer-, assembly- -detail or -summary) with their own filter options
// (--supplier, --client, --item, --handler, --kind, --out-warehouse, --in-warehouse ...) and, for a
// summary, --group (date, supplier, warehouse, item, unit, specs, handler, creator ...). It prints the rows
// and columns the report's screen shows: csv as the grid displays them, json with unrounded numbers and null
// for empty values, pdf through the report's template. Any bad name, date or option, or a missing database,
// gives a message on standard error and a non-zero exit status, and nothing is written.

// True when the arguments ask for the report command (the first argument that is not --home and
// its value is "report").
bool IsReportCommand(int argc, char **argv);
// Runs it (creates its own application object); returns the exit status.
int RunReportCommand(int argc, char **argv);

// What the arguments after "report" ask for.
struct ReportCommand {
    QString name;
    QDate from, to;
    QString warehouseId, categoryId, find;
    bool findGiven = false;
    QMap<QString, QString> filters; // movement reports: filter key -> ID (or kind text)
    QString group;                  // movement summaries: the grouping key
    QString format = QStringLiteral("csv");
    QString out;
};

// Parses the arguments that follow "report"; false with the reason in *error.
bool ParseReportCommand(const QStringList &args, const QDate &today, ReportCommand *command, QString *error);

// The report's rows as the command prints them (csv or json text).
QByteArray FormatReportCsv(const StockReportResult &result);
QByteArray FormatReportJson(const StockReportResult &result);
