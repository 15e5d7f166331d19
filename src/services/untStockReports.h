#pragma once

#include "untQuery.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <stdexcept>

class Database;

// The stock reports computed in the database: stock on hand, the shortage list and the
// in-out-balance detail and summary. Each report is one statement (built here, values bound) whose
// rows are exactly the rows the report screens show; the screens open it in their data sets, the
// command line and the tests run it through RunStockReport().

// How a report field is shown.
enum class ReportValueKind { Text, Quantity, Price, Money, Date };

struct ReportField {
    QString name;    // field name in the result
    QString caption; // column title; empty for a field the screen does not show
    QString group;   // upper title of a two-level column
    ReportValueKind kind = ReportValueKind::Text;
    QString column;    // the statement's column when it differs from `name` (date-times keep their
                       // table column name, so every back-end hands them back as date-times)
    QString sortField; // a title click sorts by this field (the key of a looked-up name)
    bool titleButton = true;

    bool shown() const { return !caption.isEmpty(); }
    const QString &sourceColumn() const { return column.isEmpty() ? name : column; }
};

// A report that cannot be computed (a ledger row with a movement code the report has no column for).
class StockReportError : public std::runtime_error {
public:
    explicit StockReportError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// ---- Stock on hand (WlKcl) ------------------------------------------------------------------------

const QVector<ReportField> &StockOnHandFields();
// The balances of a warehouse (empty: all) and of the given categories (empty: all), ordered by
// warehouse and item.
SqlFragment StockOnHandSql(const QString &warehouseId, const QStringList &categoryIds);
// The balances whose item code or item name contains `text` (any characters, matched without
// regard to case), in all warehouses, ordered by item; every balance when it is empty.
SqlFragment StockFindSql(const QString &text);
// The category and every category below it in the category tree, the category first.
QStringList CategoryWithDescendants(Database &db, const QString &categoryId);

// ---- Shortage list ----------------------------------------------------------------------------------

const QVector<ReportField> &ShortageFields();
// The balances outside their item's stock limits, with the reason in Note, ordered by warehouse
// and balance row.
SqlFragment ShortageSql(const QString &warehouseId);
inline const char *kAboveUpperLimit = "超出库存上限";
inline const char *kBelowLowerLimit = "低于库存下限";

// ---- In-out-balance ----------------------------------------------------------------------------------

struct InOutPeriod {
    QDate start;
    QDate end;
    QString warehouseId; // empty: all warehouses
    QString categoryId;  // empty: all categories; otherwise rows whose own category is this one
};

// The ten movement codes in the order of the detail's columns: increases, then decreases.
const QStringList &DetailMovementCodes();

const QVector<ReportField> &InOutDetailFields();
const QVector<ReportField> &InOutSummaryFields();

// The statements of the detail and the summary. They read the monthly closings, so the months
// before the period's month are closed first (a write, in a transaction of its own unless the
// caller runs one). The detail throws StockReportError when a ledger row of the period has a code
// outside the ten. Database errors throw DbError.
SqlFragment PrepareInOutDetail(Database &db, const InOutPeriod &period);
SqlFragment PrepareInOutSummary(Database &db, const InOutPeriod &period);

// Where a run of several whole closed months takes its figures from: the closings of its months or
// the ledger rows of its days, whichever holds fewer rows (Cheaper, the program's way). Ledger also
// makes part of one closed month group all its rows with the month's closings, instead of joining
// its grouped ledger rows to them. Every way gives the same rows; the tests choose each in turn.
enum class MonthRunSource { Cheaper, Closings, Ledger };
void SetMonthRunSource(MonthRunSource source);

// ---- Results ------------------------------------------------------------------------------------------

struct StockReportResult {
    QVector<ReportField> fields;
    QVector<QVector<QVariant>> rows; // values in field order; null where a value is empty

    int fieldIndex(const QString &name) const; // without regard to case; -1 when none
    QVariant value(int row, const QString &field) const;
};

// Runs a report statement and hands its rows back in the fields' order, date-times as QDateTime and
// numbers as double on every back-end. Throws DbError.
StockReportResult RunStockReport(Database &db, const SqlFragment &statement,
                                 const QVector<ReportField> &fields);
