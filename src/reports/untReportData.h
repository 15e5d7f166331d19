#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <memory>

class Database;

// What the report engine reads from a data set bound to one of the template's data-set names
// (frDBMaster, frDBList, frDBList2). Screens adapt their own data sets to it; the engine takes a
// snapshot when the data set is bound, so the adapter only has to live during the print call.
class ReportDataSource {
public:
    virtual ~ReportDataSource() = default;
    virtual int rowCount() const = 0;
    // Field names in their data-set order; the engine matches them without regard to case.
    virtual QStringList fields() const = 0;
    // The value of the field at `column` (an index into fields()); an invalid QVariant is null.
    virtual QVariant value(int row, int column) const = 0;

    // Index of a field by name, ignoring case; -1 when the data set has no such field.
    int fieldIndex(const QString &field) const;
    QVariant value(int row, const QString &field) const;
};

// An in-memory table: the snapshot the engine keeps, and the adapter for plain rows or a query.
class ReportTable final : public ReportDataSource {
public:
    ReportTable() = default;
    explicit ReportTable(QStringList fields);

    // Rows given as maps; the fields are the union of the keys, in the order first met.
    static std::shared_ptr<ReportTable> fromMaps(const QList<QVariantMap> &rows);
    // Every remaining row of an executed query.
    static std::shared_ptr<ReportTable> fromQuery(QSqlQuery &query);
    // Runs a statement with bound values on a connection; date-time columns come back as
    // QDateTime on every back-end. Throws DbError.
    static std::shared_ptr<ReportTable> fromDatabase(const Database &db, const QString &sql,
                                                     const QVariantList &values = {});
    // A copy of any data source.
    static std::shared_ptr<ReportTable> snapshot(const ReportDataSource &source);

    int rowCount() const override { return static_cast<int>(m_rows.size()); }
    QStringList fields() const override { return m_fields; }
    QVariant value(int row, int column) const override;
    using ReportDataSource::value;

    void appendRow(QVector<QVariant> row);

private:
    QStringList m_fields;
    QVector<QVector<QVariant>> m_rows;
};
