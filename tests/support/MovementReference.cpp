/*
 * Builds a movement report from document lines: it assembles a date and filter condition, runs one
 * grouped sum over the report's lines table, folds the summed rows into report rows keyed by
 * group, stuff or transfer route, then fills in names and net values and emits one list of values
 * per row. MovementReport gives the shape (grouping, net rule, in-codes, filters) and
 * MovementQuery the dates, the chosen grouping and the filter values. The steps must run in order,
 * since later ones read row text written by earlier ones.
 */
#include "MovementReference.h"

#include "untDates.h"
#include "untDb.h"

#include <QHash>
#include <QSqlRecord>
#include <optional>

namespace reference {
namespace {

using Opt = std::optional<double>;

// Text holds one value per result field; each in/out/end pair is [0] amount and [1] money, left
// empty until a summed row adds to it, so the output can tell no movement (null) from zero.
struct Row {
    QVector<QVariant> text; // by field index: X1, X2, StuffID, StuffName, Specs, Unit, keys
    Opt in[2], out[2], end[2];
};

// An empty field starts at 0, so empty plus 5 gives 5; a null value adds 0 but still marks the
// field as set.
void add(Opt &field, const QVariant &value) {
    field = field.value_or(0) + value.toDouble(); // an empty value adds 0, as a float field reads it
}

QVariant var(const Opt &o) {
    return o ? QVariant(*o) : QVariant();
}

// Amount 4 and money 30 give 7.5; a zero or missing amount gives a null value instead of dividing.
QVariant priceOf(const Opt &amount, const Opt &money) {
    if (amount.value_or(0) == 0)
        return {};
    return money.value_or(0) / *amount;
}

// The first column of a statement's first row; empty text when there is none.
QString firstName(Database &db, const QString &sql, const QVariantList &values) {
    QSqlQuery q = db.exec(sql, values);
    // An id with no matching row therefore becomes an empty name.
    return q.next() ? q.value(0).toString() : QString();
}

} // namespace

StockReportResult Movement(Database &db, const MovementReport &r, const MovementQuery &query) {
    StockReportResult result;
    result.fields = MovementReportFields(r, query.grouping);
    // A null g marks an ungrouped report; for a grouped one, query.grouping must index an existing
    // grouping.
    const MovementGrouping *g = r.grouped ? &r.groupings.at(query.grouping) : nullptr;

    // 1. the condition, filters in their order
    SqlFragment condition{QStringLiteral(" [Date]"), {}};
    // Starting with " [Date]" lets the date condition follow the column name, and the trailing "
    // and " lets each filter and finally the tail's cancel test chain on.
    condition += DateCondition(query.start, query.end);
    condition += QStringLiteral(" and ");
    for (const MovementFilter &f : r.filters) {
        const QString value = query.filters.value(f.key);
        // An empty filter value drops that filter entirely, adding neither text nor bound values.
        if (value.isEmpty())
            continue;
        // Filter conditions begin with " and "; moving it to the end keeps the chain ending in "
        // and " before the tail. The value is bound once per '?', so a condition with two marks
        // binds it twice.
        QString text = f.condition.mid(5) + QStringLiteral(" and "); // without the leading " and "
        condition += SqlFragment{QLatin1Char(' ') + text, {}};
        for (int i = 0; i < f.condition.count(QLatin1Char('?')); ++i)
            condition.values << value;
    }

    // 2. the grouped statement
    QString select;
    // Transfers sum per out-warehouse, in-warehouse and stuff; end-only grouped reports sum per
    // group column alone; every other shape also groups by Code so codes can later be split into
    // in and out.
    if (r.transferRoutes)
        select =
            QStringLiteral(" select OutWarehouseID, InWarehouseID, [StuffID], Sum([Amount]) as [Amount], "
                           "Sum([Money]) As [Money] from %1 where ")
                .arg(r.linesTable);
    else if (r.grouped && r.net == MovementNet::EndOnly)
        select =
            QStringLiteral(" select %1, Sum([Amount]) as [Amount], Sum([Money]) As [Money] from %2 where ")
                .arg(g->column, r.linesTable);
    else
        select = QStringLiteral(
                     " select [Code], %1, Sum([Amount]) as [Amount], Sum([Money]) As [Money] from %2 where ")
                     .arg(r.grouped ? g->column : QStringLiteral("[StuffID]"), r.linesTable);
    QString tail = QStringLiteral(" [Cancel] = 0 group by ");
    if (r.transferRoutes)
        tail += QStringLiteral(
            "OutWarehouseID, InWarehouseID, [StuffID] order by OutWarehouseID, InWarehouseID, [StuffID] ");
    else if (r.grouped && r.net == MovementNet::EndOnly)
        tail += g->column;
    else if (r.grouped)
        tail += QStringLiteral("[Code], ") + g->column;
    else
        tail += QStringLiteral("[Code], [StuffID] order by [StuffID] ");
    QSqlQuery q = db.exec(select + condition.sql + tail, condition.values);
    QVector<QVector<QVariant>> input;
    while (q.next()) {
        QVector<QVariant> v;
        for (int i = 0; i < q.record().count(); ++i)
            v << q.value(i);
        input << v;
    }

    // 3. locate or append
    std::vector<Row> rows;
    QHash<QString, int> index;
    // Column 0 is Code in the third statement shape, so its key sits in column 1; in every shape
    // the two sums are the last two columns.
    const int keyColumn = r.transferRoutes ? 0 : (r.grouped && r.net == MovementNet::EndOnly ? 0 : 1);
    for (const QVector<QVariant> &v : input) {
        QString key;
        if (r.transferRoutes)
            key = v[0].toString() + QChar(0) + v[1].toString() + QChar(0) + v[2].toString();
        else if (g && g->isDate)
            key = MovementDateLabel(db.dialect().fromDb(v[keyColumn], true).toDateTime());
        else
            key = v[keyColumn].toString();
        const QVariant amount = v[v.size() - 2];
        const QVariant money = v[v.size() - 1];
        auto it = index.find(key);
        // The first row with a key creates a report row; later ones, such as one stuff under
        // several codes, add into it.
        if (it == index.end()) {
            Row row;
            row.text.resize(result.fields.size());
            if (r.grouped) {
                row.text[result.fieldIndex(QStringLiteral("X1"))] = key;
                row.text[result.fieldIndex(QStringLiteral("GroupKey"))] = key;
            } else {
                const QString stuff = v[r.transferRoutes ? 2 : 1].toString();
                row.text[result.fieldIndex(QStringLiteral("StuffID"))] = stuff;
                // When no Stuff row matches, name, specs and unit stay invalid.
                QSqlQuery item = db.exec(
                    QStringLiteral(" select Name, Specs, Unit, Ckjj from Stuff where ID = ? "), {stuff});
                if (item.next()) {
                    row.text[result.fieldIndex(QStringLiteral("StuffName"))] = item.value(0);
                    row.text[result.fieldIndex(QStringLiteral("Specs"))] = item.value(1);
                    row.text[result.fieldIndex(QStringLiteral("Unit"))] = item.value(2);
                }
                if (r.transferRoutes) {
                    row.text[result.fieldIndex(QStringLiteral("OutWarehouseID"))] = v[0].toString();
                    row.text[result.fieldIndex(QStringLiteral("InWarehouseID"))] = v[1].toString();
                }
            }
            rows.push_back(row);
            // The index keeps a position, not a reference, because push_back may move earlier
            // rows.
            it = index.insert(key, int(rows.size()) - 1);
        }
        Row &row = rows[size_t(*it)];
        // End-only reports sum straight into end; otherwise a code listed in inCodes counts as in
        // and any other code as out.
        if (r.net == MovementNet::EndOnly) {
            add(row.end[0], amount);
            add(row.end[1], money);
        } else if (r.inCodes.contains(v[0].toString())) {
            add(row.in[0], amount);
            add(row.in[1], money);
        } else {
            add(row.out[0], amount);
            add(row.out[1], money);
        }
    }

    // 4. names and the net result
    for (Row &row : rows) {
        if (r.transferRoutes) {
            const QString sql = QStringLiteral(" select Name from CK where ID = ? ");
            row.text[result.fieldIndex(QStringLiteral("X1"))] =
                firstName(db, sql, {row.text[result.fieldIndex(QStringLiteral("OutWarehouseID"))]});
            row.text[result.fieldIndex(QStringLiteral("X2"))] =
                firstName(db, sql, {row.text[result.fieldIndex(QStringLiteral("InWarehouseID"))]});
        }
        // X1 is swapped from the key to its name, which is empty text when nothing matches; None
        // leaves the key, and GroupKey keeps the raw key in every case.
        if (g) {
            QVariant &x1 = row.text[result.fieldIndex(QStringLiteral("X1"))];
            const QString key = x1.toString();
            switch (g->lookup) {
            case NameLookup::Supplier:
                x1 = firstName(db,
                               QStringLiteral(" select Name from Client where [Type] = '供应商' and ID = ? "),
                               {key});
                break;
            case NameLookup::Client:
                x1 = firstName(
                    db, QStringLiteral(" select Name from Client where [Type] = '客户' and ID = ? "), {key});
                break;
            case NameLookup::Warehouse:
                x1 = firstName(db, QStringLiteral(" select Name from ck where ID = ? "), {key});
                break;
            case NameLookup::Item:
                x1 = firstName(db, QStringLiteral(" select Name from Stuff where ID = ? "), {key});
                break;
            case NameLookup::Employee:
                x1 = firstName(db, QStringLiteral(" select Name from Employee where ID = ? "), {key});
                break;
            case NameLookup::None:
                break;
            }
        }
        // In 10 and out 4 give end 6 under InMinusOut and -6 under OutMinusIn, with a missing side
        // counted as 0; the other two rules leave end as summed or empty.
        switch (r.net) {
        case MovementNet::InMinusOut:
            row.end[0] = row.in[0].value_or(0) - row.out[0].value_or(0);
            row.end[1] = row.in[1].value_or(0) - row.out[1].value_or(0);
            break;
        case MovementNet::OutMinusIn:
            row.end[0] = row.out[0].value_or(0) - row.in[0].value_or(0);
            row.end[1] = row.out[1].value_or(0) - row.in[1].value_or(0);
            break;
        case MovementNet::EndOnly:
        case MovementNet::SidesOnly:
            break;
        }
    }

    for (const Row &row : rows) {
        QVector<QVariant> out = row.text;
        const auto set = [&](const char *field, const QVariant &value) {
            out[result.fieldIndex(QLatin1String(field))] = value;
        };
        // Set text values become strings before the numeric fields are written, so the amounts and
        // prices stay numbers.
        for (QVariant &v : out)
            if (v.isValid() && !v.isNull())
                v = v.toString();
        set("InAmount", var(row.in[0]));
        set("InMoney", var(row.in[1]));
        set("OutAmount", var(row.out[0]));
        set("OutMoney", var(row.out[1]));
        set("EndAmount", var(row.end[0]));
        set("EndMoney", var(row.end[1]));
        // Sides-only reports price each side; the others price the end pair, e.g. end amount 6 and
        // money 18 give 3.
        if (r.net == MovementNet::SidesOnly) {
            set("InUnitPrice", priceOf(row.in[0], row.in[1]));
            set("OutUnitPrice", priceOf(row.out[0], row.out[1]));
        } else {
            set("EndUnitPrice", priceOf(row.end[0], row.end[1]));
        }
        result.rows << out;
    }
    return result;
}

} // namespace reference
