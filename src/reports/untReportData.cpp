/*
 * Builds in-memory report tables from map rows, executed queries, database statements or any other
 * data source, and gives every data source a lookup by field name on top of its lookup by index.
 * Each factory fixes the field list first and then adds rows through appendRow, which pads or cuts
 * each row to that list.
 */
#include "untReportData.h"

#include "untDb.h"
#include "untSchema.h"

#include <QSqlRecord>

// Scans fields() in order, ignoring case, and stops at the first match, so names that differ only
// by case resolve to the earlier column.
int ReportDataSource::fieldIndex(const QString &field) const {
    const QStringList names = fields();
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Resolves the name again on every call. An unknown name gives an invalid QVariant, which is the
// same as a null value.
QVariant ReportDataSource::value(int row, const QString &field) const {
    const int column = fieldIndex(field);
    return column < 0 ? QVariant() : value(row, column);
}

ReportTable::ReportTable(QStringList fields) : m_fields(std::move(fields)) {}

std::shared_ptr<ReportTable> ReportTable::fromMaps(const QList<QVariantMap> &rows) {
    QStringList fields;
    // Keys are compared without regard to case, so "Qty" in one row and "qty" in another share one
    // column, named by whichever key came first.
    for (const QVariantMap &row : rows)
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            if (!fields.contains(it.key(), Qt::CaseInsensitive))
                fields << it.key();
    auto table = std::make_shared<ReportTable>(fields);
    for (const QVariantMap &row : rows) {
        QVector<QVariant> values(fields.size());
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            values[table->fieldIndex(it.key())] = it.value();
        table->appendRow(std::move(values));
    }
    return table;
}

std::shared_ptr<ReportTable> ReportTable::fromQuery(QSqlQuery &query) {
    const QSqlRecord record = query.record();
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        fields << record.fieldName(i);
    auto table = std::make_shared<ReportTable>(fields);
    // Reads from the query's current position onward; rows already consumed by next() before this
    // call are not included.
    while (query.next()) {
        QVector<QVariant> values(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            values[i] = query.value(i);
        table->appendRow(std::move(values));
    }
    return table;
}

std::shared_ptr<ReportTable> ReportTable::fromDatabase(const Database &db, const QString &sql,
                                                       const QVariantList &values) {
    QSqlQuery query = db.exec(sql, values);
    auto table = fromQuery(query);
    // Decides once per column whether it holds date-times, then passes every cell through the
    // connection's dialect so callers get the same types on each back-end.
    QVector<bool> dateColumns(table->m_fields.size());
    for (int i = 0; i < table->m_fields.size(); ++i)
        dateColumns[i] = schema::isDateTimeColumn(table->m_fields.at(i));
    for (auto &row : table->m_rows)
        for (int i = 0; i < row.size(); ++i)
            row[i] = db.dialect().fromDb(row.at(i), dateColumns.at(i));
    return table;
}

std::shared_ptr<ReportTable> ReportTable::snapshot(const ReportDataSource &source) {
    auto table = std::make_shared<ReportTable>(source.fields());
    const int columns = table->m_fields.size();
    const int rows = source.rowCount();
    table->m_rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVector<QVariant> values(columns);
        for (int c = 0; c < columns; ++c)
            values[c] = source.value(r, c);
        table->appendRow(std::move(values));
    }
    return table;
}

// An out-of-range row or column gives an invalid (null) QVariant instead of failing.
QVariant ReportTable::value(int row, int column) const {
    if (row < 0 || row >= m_rows.size())
        return {};
    const QVector<QVariant> &values = m_rows.at(row);
    return column >= 0 && column < values.size() ? values.at(column) : QVariant();
}

void ReportTable::appendRow(QVector<QVariant> row) {
    // Keeps every row exactly as wide as the field list: a short row gains null values and a long
    // row loses its extra values.
    row.resize(m_fields.size());
    m_rows.push_back(std::move(row));
}
