/*
 * Recomputes the four stock reports with plain queries and in-memory sums, to check the program's
 * own report statements against. Every query is read in full by rowsOf before the next statement
 * runs. The two movement reports first call openingBalances, which seeds one Row per (warehouse,
 * item) through Builder and folds in signed movements dated before the start. They then add the
 * period's movements and complete each row through the caching Names look-ups, and finish sorts
 * the result. Stock on hand and shortage read the current stock rows directly and keep the
 * statement's order.
 */
#include "StockReference.h"

#include "untDb.h"
#include "untPosting.h"

#include <QHash>
#include <QSqlRecord>
#include <algorithm>
#include <map>
#include <optional>

namespace reference {
namespace {

using Opt = std::optional<double>;

// A null column becomes an empty optional, so "never set" stays distinct from 0 through the sums.
Opt opt(const QVariant &v) {
    return v.isNull() ? Opt() : Opt(v.toDouble());
}
QVariant var(const Opt &o) {
    return o ? QVariant(*o) : QVariant();
}
// A float field that is added to reads as 0 when it is empty.
void add(Opt &field, double value) {
    // Adding 5 to an empty field gives 5, while a field never added to stays empty and shows as a
    // blank cell.
    field = field.value_or(0) + value;
}

// Look-ups by key, each answered by its own query as the completion step does.
class Names {
public:
    explicit Names(Database &db) : m_db(db) {}
    // Every result is cached per id, empty ones included, so each id is queried at most once per
    // Names object.
    QVariant warehouse(const QString &id) { return cached(m_ck, "select Name from Ck where ID = ?", id); }
    QVariant category(const QString &id) {
        return cached(m_lb, "select Name from CodeTree where [Code] = 'Wllb' and ID = ?", id);
    }
    // The eight values come in the select's order. Positions 4 and 5 go through the dialect's
    // date-time conversion. An id with no Stuff row yields eight invalid values, which text() and
    // opt() turn into blanks.
    QVector<QVariant> item(const QString &id) {
        auto it = m_stuff.find(id);
        if (it == m_stuff.end()) {
            QSqlQuery q =
                m_db.exec(QStringLiteral("select Name, Unit, Specs, Cksj, Sjrksj, Sjcksj, Kczx, Kcxx "
                                         "from Stuff where ID = ?"),
                          {id});
            QVector<QVariant> v(8);
            if (q.next())
                for (int i = 0; i < 8; ++i)
                    v[i] = i == 4 || i == 5 ? m_db.dialect().fromDb(q.value(i), true) : q.value(i);
            it = m_stuff.insert(id, v);
        }
        return *it;
    }

private:
    QVariant cached(QHash<QString, QVariant> &cache, const char *sql, const QString &id) {
        auto it = cache.find(id);
        if (it == cache.end())
            it = cache.insert(id, m_db.scalar(QString::fromLatin1(sql), {id}));
        return it->isValid() ? *it : QVariant();
    }
    Database &m_db;
    QHash<QString, QVariant> m_ck, m_lb;
    QHash<QString, QVector<QVariant>> m_stuff;
};

// Every row of a statement, read before anything else runs on the connection.
QVector<QVector<QVariant>> rowsOf(Database &db, const QString &sql, const QVariantList &values) {
    QSqlQuery q = db.exec(sql, values);
    QVector<QVector<QVariant>> rows;
    while (q.next()) {
        QVector<QVariant> row(q.record().count());
        for (int i = 0; i < row.size(); ++i)
            row[i] = q.value(i);
        rows.push_back(row);
    }
    return rows;
}

// Null or invalid values become blank, and anything else becomes its string, e.g. a number 12
// becomes "12".
QVariant text(const QVariant &v) {
    return v.isNull() || !v.isValid() ? QVariant() : QVariant(v.toString());
}

// begin and each columns entry hold [0] amount and [1] money. lbId keeps the category of the row
// that created the Row.
struct Row {
    QString warehouseId, lbId, stuffId;
    Opt begin[2];
    std::map<QString, Opt[2]> columns; // detail: code -> amount, money; summary: "In"/"Out"
};

// Keeps rows in first-seen order, with an index from (warehouse, item) to the first row built for
// that key. The category is not part of the key.
class Builder {
public:
    // With locate false a row is always appended, even for a key already present, and the index
    // keeps pointing at the first one. Two opening rows for the same key thus give two rows, and
    // later movements add only to the first. The QChar(0) separator keeps ("00","1A") apart from
    // ("001","A").
    Row &locateOrAppend(const QString &wh, const QString &lb, const QString &stuff, bool locate = true) {
        const QString key = wh + QChar(0) + stuff;
        if (locate) {
            auto it = m_index.find(key);
            if (it != m_index.end())
                return m_rows[*it];
        }
        m_rows.push_back({wh, lb, stuff, {}, {}});
        if (!m_index.contains(key))
            m_index.insert(key, int(m_rows.size()) - 1);
        return m_rows.back();
    }
    std::vector<Row> &rows() { return m_rows; }

private:
    std::vector<Row> m_rows;
    QHash<QString, int> m_index;
};

// Conditions are added in the same order as filterValues adds values, so placeholders and values
// line up. For example, alias "M." gives " and M.WarehouseID = ?".
QString filter(const InOutPeriod &p, const QString &alias) {
    QString f;
    if (!p.warehouseId.isEmpty())
        f += QStringLiteral(" and %1WarehouseID = ?").arg(alias);
    if (!p.categoryId.isEmpty())
        f += QStringLiteral(" and %1LbID = ?").arg(alias);
    return f;
}
QVariantList filterValues(const InOutPeriod &p) {
    QVariantList v;
    if (!p.warehouseId.isEmpty())
        v << p.warehouseId;
    if (!p.categoryId.isEmpty())
        v << p.categoryId;
    return v;
}

// Opening stock and the movements before the start date (steps common to both reports).
Builder openingBalances(Database &db, const InOutPeriod &p) {
    Builder b;
    for (const QVector<QVariant> &row :
         rowsOf(db,
                QStringLiteral("select WarehouseID, LbID, StuffID, [Amount], [Money] from WlKcCsh "
                               "where 1 = 1") +
                    filter(p, QString()) + QStringLiteral(" order by ID"),
                filterValues(p))) {
        Row &r = b.locateOrAppend(row[0].toString(), row[1].toString(), row[2].toString(), false);
        r.begin[0] = opt(row[3]);
        r.begin[1] = opt(row[4]);
    }
    for (const QVector<QVariant> &row : rowsOf(
             db,
             QStringLiteral("select L.ChangeType, M.WarehouseID, M.StuffID, M.LbID, M.[Amount], M.[Money] "
                            "from WlAnalyzer M, ChangeCode L where M.[Code] = L.ChangeCode and L.ID = 'WL' "
                            "and M.[Date] < ?") +
                 filter(p, QStringLiteral("M.")) + QStringLiteral(" order by M.[Date], M.LbID, M.ID"),
             QVariantList{p.start} + filterValues(p))) {
        // Every change type other than the increase one counts as a decrease.
        const double s = row[0].toString() == QString::fromUtf8(kChangeTypeIncrease) ? 1 : -1;
        // The select lists StuffID before LbID, hence the 1, 3, 2 order of the arguments.
        Row &r = b.locateOrAppend(row[1].toString(), row[3].toString(), row[2].toString());
        add(r.begin[0], s * row[4].toDouble());
        add(r.begin[1], s * row[5].toDouble());
    }
    return b;
}

// The sort is stable and compares warehouse, then item, as strings, so "10" sorts before "9". Rows
// with equal keys, such as duplicate opening rows, keep their build order.
StockReportResult finish(std::vector<QVector<QVariant>> rows, const QVector<ReportField> &fields) {
    StockReportResult out;
    out.fields = fields;
    const int wh = out.fieldIndex(QStringLiteral("WarehouseID"));
    const int stuff = out.fieldIndex(QStringLiteral("StuffID"));
    std::stable_sort(rows.begin(), rows.end(), [&](const QVector<QVariant> &a, const QVector<QVariant> &b) {
        const int c = a[wh].toString().compare(b[wh].toString());
        return c != 0 ? c < 0 : a[stuff].toString() < b[stuff].toString();
    });
    for (auto &r : rows)
        out.rows.push_back(std::move(r));
    return out;
}

} // namespace

// Each clause ends with " and ", and chopped(4) drops the last "and ". For example " WarehouseID =
// ? and  LbID in (?,?) and " becomes " where  WarehouseID = ? and  LbID in (?,?) ".
StockReportResult StockOnHand(Database &db, const QString &warehouseId, const QStringList &categoryIds) {
    QString where;
    QVariantList values;
    if (!warehouseId.isEmpty())
        where += QStringLiteral(" WarehouseID = ? and "), values << warehouseId;
    if (!categoryIds.isEmpty()) {
        where += QStringLiteral(" LbID in (") + QStringLiteral("?,").repeated(categoryIds.size()).chopped(1) +
                 QStringLiteral(") and ");
        for (const QString &c : categoryIds)
            values << c;
    }
    if (!where.isEmpty())
        where = QStringLiteral(" where ") + where.chopped(4);
    const QVector<QVector<QVariant>> rows =
        rowsOf(db,
               QStringLiteral("select ID, WarehouseID, LbID, StuffID, StuffName, Specs, Unit, [Amount], "
                              "[Money] from WlKcl") +
                   where + QStringLiteral(" order by WarehouseID, StuffID"),
               values);
    Names names(db);
    StockReportResult out;
    out.fields = StockOnHandFields();
    for (const QVector<QVariant> &row : rows) {
        const double amount = row[7].toDouble();
        // The unit price is money divided by amount, and 0 rather than blank when the amount is 0
        // or empty.
        const double unitPrice = amount != 0 ? row[8].toDouble() / amount : 0;
        const QVector<QVariant> item = names.item(row[3].toString());
        out.rows.push_back({row[0].toString(), row[1].toString(), text(names.warehouse(row[1].toString())),
                            row[2].toString(), text(names.category(row[2].toString())), row[3].toString(),
                            text(row[4]), text(row[5]), text(row[6]),
                            opt(row[7]) ? QVariant(amount) : QVariant(), unitPrice, var(opt(row[8])), item[4],
                            item[5]});
    }
    return out;
}

// A limit counts as set only when present and non-zero. The upper limit is checked first, so each
// row gets at most one reason. With upper 100 and lower 10, amount 120 is above, 5 is below, and
// 50 leaves the list.
StockReportResult Shortage(Database &db, const QString &warehouseId) {
    const QVector<QVector<QVariant>> rows = rowsOf(
        db,
        QStringLiteral("select ID, WarehouseID, StuffID, StuffName, Specs, Unit, [Amount] from WlKcl") +
            (warehouseId.isEmpty() ? QString() : QStringLiteral(" where WarehouseID = ?")) +
            QStringLiteral(" order by WarehouseID, ID"),
        warehouseId.isEmpty() ? QVariantList() : QVariantList{warehouseId});
    Names names(db);
    StockReportResult out;
    out.fields = ShortageFields();
    for (const QVector<QVariant> &row : rows) {
        const QVector<QVariant> item = names.item(row[2].toString());
        const Opt upper = opt(item[6]), lower = opt(item[7]);
        const bool upperSet = upper && *upper != 0, lowerSet = lower && *lower != 0;
        const double amount = row[6].toDouble();
        QString reason;
        if (upperSet && amount > *upper)
            reason = QString::fromUtf8(kAboveUpperLimit);
        else if (lowerSet && amount < *lower)
            reason = QString::fromUtf8(kBelowLowerLimit);
        if (reason.isEmpty())
            continue; // removed from the list
        out.rows.push_back({row[0].toString(), row[1].toString(), text(names.warehouse(row[1].toString())),
                            row[2].toString(), text(row[3]), text(row[4]), text(row[5]), var(opt(row[6])),
                            reason, var(upper), var(lower)});
    }
    return out;
}

StockReportResult InOutDetail(Database &db, const InOutPeriod &p) {
    Builder b = openingBalances(db, p);
    for (const QVector<QVariant> &row :
         rowsOf(db,
                QStringLiteral("select WarehouseID, LbID, StuffID, [Code], [Amount], [Money] from WlAnalyzer "
                               "where [Date] between ? and ?") +
                    filter(p, QString()) + QStringLiteral(" order by [Date], LbID, ID"),
                QVariantList{p.start, p.end} + filterValues(p))) {
        const QString code = row[3].toString();
        // A code outside the detail columns throws, with a message naming its missing amount
        // field.
        if (!DetailMovementCodes().contains(code))
            throw StockReportError(QStringLiteral("field %1Amount not found").arg(code));
        Row &r = b.locateOrAppend(row[0].toString(), row[1].toString(), row[2].toString());
        // map::operator[] creates the code's empty pair on first use, so the first add starts from
        // empty.
        add(r.columns[code][0], row[4].toDouble());
        add(r.columns[code][1], row[5].toDouble());
    }
    Names names(db);
    std::vector<QVector<QVariant>> rows;
    for (Row &r : b.rows()) {
        const QVector<QVariant> item = names.item(r.stuffId);
        QVector<QVariant> v{r.warehouseId,
                            r.lbId,
                            text(names.warehouse(r.warehouseId)),
                            text(names.category(r.lbId)),
                            r.stuffId,
                            text(item[0]),
                            text(item[2]),
                            text(item[1]),
                            var(opt(item[3])),
                            var(r.begin[0]),
                            var(r.begin[1])};
        // The end balance is summed in long double and converted to double once at the end. The
        // first five detail codes add and the rest subtract: begin 10, +5 under code 0 and 3 under
        // code 5 give 12.
        long double end[2] = {r.begin[0].value_or(0), r.begin[1].value_or(0)};
        for (int i = 0; i < DetailMovementCodes().size(); ++i) {
            const QString code = DetailMovementCodes().at(i);
            const auto it = r.columns.find(code);
            for (int k = 0; k < 2; ++k) {
                const Opt value = it == r.columns.end() ? Opt() : it->second[k];
                // Each code contributes an amount cell and then a money cell, in the detail code
                // order, blank when the row had no movement of that code.
                v << var(value);
                end[k] += (i < 5 ? 1 : -1) * static_cast<long double>(value.value_or(0));
            }
        }
        v << double(end[0]) << double(end[1]);
        rows.push_back(v);
    }
    return finish(std::move(rows), InOutDetailFields());
}

StockReportResult InOutSummary(Database &db, const InOutPeriod &p) {
    Builder b = openingBalances(db, p);
    for (const QVector<QVariant> &row : rowsOf(
             db,
             QStringLiteral("select L.ChangeType, M.WarehouseID, M.StuffID, M.LbID, M.[Amount], M.[Money] "
                            "from WlAnalyzer M, ChangeCode L where M.[Code] = L.ChangeCode and L.ID = 'WL' "
                            "and M.[Date] between ? and ?") +
                 filter(p, QStringLiteral("M.")) + QStringLiteral(" order by M.[Date], M.LbID, M.ID"),
             QVariantList{p.start, p.end} + filterValues(p))) {
        // Movements are split into "In" for the increase change type and "Out" for every other
        // type.
        const QString side = row[0].toString() == QString::fromUtf8(kChangeTypeIncrease)
                                 ? QStringLiteral("In")
                                 : QStringLiteral("Out");
        Row &r = b.locateOrAppend(row[1].toString(), row[3].toString(), row[2].toString());
        add(r.columns[side][0], row[4].toDouble());
        add(r.columns[side][1], row[5].toDouble());
    }
    Names names(db);
    std::vector<QVector<QVariant>> rows;
    for (Row &r : b.rows()) {
        const QVector<QVariant> item = names.item(r.stuffId);
        // operator[] inserts empty sides when missing, so rows without movements still read as
        // blank in and out.
        const Opt in[2] = {r.columns[QStringLiteral("In")][0], r.columns[QStringLiteral("In")][1]};
        const Opt out[2] = {r.columns[QStringLiteral("Out")][0], r.columns[QStringLiteral("Out")][1]};
        // The end values treat empty parts as 0, so they are always filled, even for a row with no
        // data at all.
        const Opt end[2] = {r.begin[0].value_or(0) + in[0].value_or(0) - out[0].value_or(0),
                            r.begin[1].value_or(0) + in[1].value_or(0) - out[1].value_or(0)};
        const auto price = [](const Opt *group) {
            // The price is blank when the amount is 0 or empty, and money over amount otherwise:
            // amount 4 and money 10 give 2.5.
            return group[0].value_or(0) != 0 ? QVariant(group[1].value_or(0) / *group[0]) : QVariant();
        };
        rows.push_back({r.warehouseId,
                        r.lbId,
                        text(names.warehouse(r.warehouseId)),
                        text(names.category(r.lbId)),
                        r.stuffId,
                        text(item[0]),
                        text(item[2]),
                        text(item[1]),
                        var(r.begin[0]),
                        price(r.begin),
                        var(r.begin[1]),
                        var(in[0]),
                        price(in),
                        var(in[1]),
                        var(out[0]),
                        price(out),
                        var(out[1]),
                        var(end[0]),
                        price(end),
                        var(end[1])});
    }
    return finish(std::move(rows), InOutSummaryFields());
}

} // namespace reference
