#include "untPosting.h"

#include "untDb.h"
#include "untNumbers.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace {

// One row per (warehouse, item): the running sums of every signed posting. The item's name, unit
// and specs follow the item data at every posting; the category is the one at creation.
const char *const kBalanceColumns =
    "insert into WlKcl (WarehouseID, StuffID, StuffName, Unit, Specs, UnitPrice, [Amount], [Money], LbID) "
    "values ";
const char *const kBalanceRow = "(?, ?, coalesce((select Name from Stuff where ID = ?), ''), "
                                "coalesce((select Unit from Stuff where ID = ?), ''), coalesce((select Specs "
                                "from Stuff where ID = ?), ''), "
                                "0, ?, ?, coalesce((select LbID from Stuff where ID = ?), ''))";
const char *const kBalanceConflict =
    " on conflict (WarehouseID, StuffID) do update set "
    "[Amount] = coalesce(WlKcl.[Amount], 0) + excluded.[Amount], "
    "[Money] = coalesce(WlKcl.[Money], 0) + excluded.[Money], "
    "StuffName = excluded.StuffName, Unit = excluded.Unit, Specs = excluded.Specs, UnitPrice = 0";

// One row per (warehouse, code, date, item): the unsigned sums of what was posted to that key.
const char *const kLedgerColumns =
    "insert into WlAnalyzer (WarehouseID, [Code], [Date], StuffID, [Amount], [Money], LbID) values ";
const char *const kLedgerRow = "(?, ?, ?, ?, ?, ?, coalesce((select LbID from Stuff where ID = ?), ''))";
const char *const kLedgerConflict = " on conflict (WarehouseID, [Code], [Date], StuffID) do update set "
                                    "[Amount] = coalesce(WlAnalyzer.[Amount], 0) + excluded.[Amount], "
                                    "[Money] = coalesce(WlAnalyzer.[Money], 0) + excluded.[Money]";

const char *const kLedgerCategory = "select LbID from WlAnalyzer where WarehouseID = ? and [Code] = ? and "
                                    "[Date] = ? and StuffID = ?";

const char *const kDirection = "select ChangeType from ChangeCode where ID = 'WL' and ChangeCode = ?";

// Rows of one multi-row statement: enough to save the round trips, few enough for every
// back-end's limit on bound values.
constexpr int kRowsPerStatement = 200;

// Runs the work in the caller's transaction, or in one of its own when there is none.
template <typename Work> void inTransaction(Database &db, Work work) {
    if (db.transactionDepth() > 0) {
        work();
        return;
    }
    Transaction tx(db);
    work();
    tx.commit();
}

// Key text compared the way the database compares its keys (without regard to case). Folding
// more than the database does only splits rows into more statements.
QString keyText(const QStringList &parts) {
    return parts.join(QChar(0x1f)).toLower();
}

// The rows split so that no statement names one key twice (an upsert may touch a row only once):
// the n-th statement holds the n-th row of every key, so each key still receives its rows in their
// order. Within a statement the rows come in the order of their keys.
std::vector<std::vector<int>> roundsByKey(const QStringList &keys) {
    std::vector<std::vector<int>> rounds;
    std::map<QString, int> seen;
    for (int i = 0; i < keys.size(); ++i) {
        const int round = seen[keys.at(i)]++;
        if (int(rounds.size()) <= round)
            rounds.emplace_back();
        rounds[size_t(round)].push_back(i);
    }
    for (auto &round : rounds)
        std::stable_sort(round.begin(), round.end(),
                         [&keys](int a, int b) { return keys.at(a) < keys.at(b); });
    return rounds;
}

// Runs `head rows... tail` over the rows in statements of at most kRowsPerStatement rows.
void runRows(Database &db, const QString &head, const QString &row, const QString &tail,
             const std::vector<int> &rows, const std::function<void(int, QVariantList &)> &bind) {
    for (size_t first = 0; first < rows.size(); first += kRowsPerStatement) {
        const size_t count = std::min(rows.size() - first, size_t(kRowsPerStatement));
        QStringList marks;
        QVariantList values;
        for (size_t i = first; i < first + count; ++i) {
            marks << row;
            bind(rows[i], values);
        }
        const QString sql = head + marks.join(QStringLiteral(", ")) + tail;
        if (count == 1) // the common single movement: prepared once per connection
            db.run(db.cachedQuery(sql), values);
        else
            db.exec(sql, values);
    }
}

} // namespace

struct StockPosting::Signed {
    const StockMovement *move;
    double amount, money; // unsigned, as the ledger takes them
    double sign;
    Direction direction;
};

StockPosting::StockPosting(Database &db) : m_db(db), m_periods(db) {}

StockPosting::Direction StockPosting::direction(const QString &code) {
    const auto it = m_directions.constFind(code);
    if (it != m_directions.cend())
        return *it;
    QSqlQuery &q = m_db.cachedQuery(QString::fromLatin1(kDirection));
    m_db.run(q, {code});
    const QVariant type = q.next() ? q.value(0) : QVariant();
    q.finish();
    const Direction d = !type.isValid()                                             ? Direction::Unlisted
                        : type.toString() == QString::fromUtf8(kChangeTypeIncrease) ? Direction::Increase
                                                                                    : Direction::Decrease;
    m_directions.insert(code, d);
    return d;
}

bool StockPosting::isIncrease(const QString &code) {
    return direction(code) == Direction::Increase;
}

void StockPosting::post(const QString &warehouseId, const QString &code, const QString &stuffId,
                        const QString &amountText, const QString &moneyText, const QDateTime &date) {
    post(QVector<StockMovement>{{warehouseId, code, stuffId, amountText, moneyText, date}});
}

void StockPosting::post(const QVector<StockMovement> &movements) {
    QVector<Signed> rows;
    rows.reserve(movements.size());
    for (const StockMovement &m : movements) {
        const double amount = parseDecimalText(m.amountText);
        const double money = parseDecimalText(m.moneyText);
        const Direction d = direction(m.code);
        rows.push_back({&m, amount, money, d == Direction::Increase ? 1.0 : -1.0, d});
    }
    if (rows.isEmpty())
        return;
    inTransaction(m_db, [&] {
        writeBalances(rows);
        writeLedgers(rows);
        recordClosings(rows);
    });
}

void StockPosting::balance(const QString &warehouseId, const QString &stuffId, const QString &amountText,
                           const QString &moneyText) {
    const double amount = parseDecimalText(amountText);
    const double money = parseDecimalText(moneyText);
    const StockMovement move{warehouseId, QString(), stuffId, amountText, moneyText, QDateTime()};
    inTransaction(m_db, [&] { writeBalances({{&move, amount, money, 1.0, Direction::Increase}}); });
}

void StockPosting::writeBalances(const QVector<Signed> &rows) {
    QStringList keys;
    for (const Signed &r : rows)
        keys << keyText({r.move->warehouseId, r.move->stuffId});
    for (const auto &round : roundsByKey(keys))
        runRows(m_db, QString::fromLatin1(kBalanceColumns), QString::fromLatin1(kBalanceRow),
                QString::fromLatin1(kBalanceConflict), round, [&rows](int i, QVariantList &values) {
                    const Signed &r = rows.at(i);
                    const QString &item = r.move->stuffId;
                    values << r.move->warehouseId << item << item << item << item << r.sign * r.amount
                           << r.sign * r.money << item;
                });
}

void StockPosting::writeLedgers(const QVector<Signed> &rows) {
    QStringList keys;
    for (const Signed &r : rows)
        keys << keyText(
            {r.move->warehouseId, r.move->code, r.move->date.toString(Qt::ISODateWithMs), r.move->stuffId});
    for (const auto &round : roundsByKey(keys))
        runRows(m_db, QString::fromLatin1(kLedgerColumns), QString::fromLatin1(kLedgerRow),
                QString::fromLatin1(kLedgerConflict), round, [&rows](int i, QVariantList &values) {
                    const StockMovement &m = *rows.at(i).move;
                    values << m.warehouseId << m.code << m.date << m.stuffId << rows.at(i).amount
                           << rows.at(i).money << m.stuffId;
                });
}

void StockPosting::recordClosings(const QVector<Signed> &rows) {
    // The reports leave codes without a ChangeCode row out of every balance.
    if (std::none_of(rows.begin(), rows.end(),
                     [](const Signed &r) { return r.direction != Direction::Unlisted; }))
        return;
    const int last = m_periods.beginPostings();
    if (last < 0)
        return;
    for (const Signed &r : rows) {
        const StockMovement &m = *r.move;
        if (r.direction == Direction::Unlisted || MonthNumber(m.date.date()) > last)
            continue; // closing that month later reads the ledger row
        m_periods.correctClosings(m.warehouseId, m.stuffId, ledgerCategory(m), m.code,
                                  r.direction == Direction::Increase, m.date, r.amount, r.money, last);
    }
}

QString StockPosting::ledgerCategory(const StockMovement &m) {
    QSqlQuery &q = m_db.cachedQuery(QString::fromLatin1(kLedgerCategory));
    m_db.run(q, {m.warehouseId, m.code, m.date, m.stuffId});
    const QString category = q.next() ? q.value(0).toString() : QString();
    q.finish();
    return category;
}
