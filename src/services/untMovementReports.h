#pragma once

#include "untStockReports.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

class Dialect;

// The movement reports: per document family (receipts, issues, transfers, assembly and
// disassembly) a per-item detail and a summary grouped by a column the user chooses, totalled from
// the family's line table over a date range, cancelled documents left out. Every report is a
// description (MovementReport); one statement built from it computes the rows the screen shows.

// How the net result of a row comes about.
enum class MovementNet {
    InMinusOut, // End = In - Out (receipts)
    OutMinusIn, // End = Out - In (issues)
    EndOnly,    // every line adds to End (transfers)
    SidesOnly   // no End; In and Out unit prices (assembly and disassembly)
};

// Where a grouped row's display name comes from.
enum class NameLookup { None, Supplier, Client, Warehouse, Item, Employee };

// A filter box of the screen and the condition it adds when a value is chosen.
struct MovementFilter {
    QString key;      // command-line option ("warehouse") and the filter's name
    QString label;    // "仓库"; also its heading in the printout's filter line
    QString namesBox; // object names of the visible box and its hidden ID partner
    QString idsBox;
    QString listSql;   // " select ID, Name from ..." filling the boxes; empty for fixed items
    QString allText;   // item 0, "all"
    QStringList fixed; // fixed items after item 0 (their text is the value)
    QString condition; // " and WarehouseID = ?": every ? is bound to the chosen value
};

struct MovementGrouping {
    QString key;     // command-line value of --group ("supplier")
    QString caption; // menu item "按供应商汇总"
    QString column;  // line column grouped on
    NameLookup lookup = NameLookup::None;
    bool isDate = false;

    // The menu caption without its leading "按" and trailing "汇总" ("供应商").
    QString noun() const;
};

struct MovementReport {
    QString name;        // command-line name ("receipt-detail")
    QString caption;     // screen caption
    QString objectName;  // screen object name
    QString linesTable;  // the line table read
    QString dateLabel;   // label before the first date box
    QStringList inCodes; // movement codes that count as incoming; the others outgoing
    MovementNet net = MovementNet::InMinusOut;
    bool grouped = false;
    bool transferRoutes = false;         // detail keyed on (out-warehouse, in-warehouse, item)
    QVector<MovementFilter> filters;     // in the order of their conditions
    QVector<MovementGrouping> groupings; // grouped reports: the menu, in order
    int defaultGrouping = 0;
    QStringList shownColumns; // the grid's columns, in order, as (field, caption) pairs below
    QStringList shownCaptions;
    QString templateName; // printout template
    QString printCaption; // preview caption
    QString infoLead;     // a filter whose text heads the printout's filter line ("单据:")
    QStringList infoKeys; // filters whose texts follow the dates in the filter line

    const MovementFilter *filter(const QString &key) const;
    int groupingIndex(const QString &key) const; // -1 when none
};

// The eight reports, in the order of the main window's menus.
const QVector<MovementReport> &MovementReports();
const MovementReport *FindMovementReport(const QString &name);

// What one run asks for: the period (both days included), the chosen filter values by key (an
// empty or missing value applies no filter) and, for a grouped report, the grouping.
struct MovementQuery {
    QDate start;
    QDate end;
    QMap<QString, QString> filters;
    int grouping = 0;
};

// The result fields of a report: the grid's columns first (a grouped report's X1 captioned with its
// grouping noun), then the other columns of the result set and the row keys, not shown.
QVector<ReportField> MovementReportFields(const MovementReport &report, int grouping);

// The statement giving the rows: a detail ordered by its key (item; out-warehouse, in-warehouse and
// item), a summary by the grouping value (the date itself when grouped by date).
SqlFragment MovementReportSql(const MovementReport &report, const MovementQuery &query,
                              const Dialect &dialect);

// The text a stored date-time is labelled with when grouped by date: "yyyy-MM-dd", with
// " HH:mm:ss" after it when the time is not midnight; empty for no date.
QString MovementDateLabel(const QDateTime &value);

// The printout's filter line: the lead filter ("单据:" + text), "日期:" start "/" end, then " label:"
// + text for each filter of infoKeys; `texts` are the boxes' texts by filter key.
QString MovementInfoText(const MovementReport &report, const QDate &start, const QDate &end,
                         const QMap<QString, QString> &texts);
