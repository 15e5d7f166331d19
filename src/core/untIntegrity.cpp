/*
 * Checks the derived stock data (balance, ledger, monthly closings) against the document tables
 * listed in kDocuments and the opening stock, and can rebuild that data. documentMoves turns every
 * document line that has a header into movements, and both entry points use that same list.
 * CheckIntegrity runs a Checker through four stages in a fixed order inside a transaction it then
 * rolls back; each problem found becomes one readable line, and problems in the documents
 * themselves are also listed separately. RebuildStockFromDocuments empties the derived tables and
 * posts the opening stock and the movements again through StockPosting before committing. The
 * Checker recomputes balance, ledger and closings in memory and compares them with the stored rows
 * from both sides, so a row missing on either side is reported.
 */
#include "untIntegrity.h"

#include "untNumbers.h"
#include "untPeriodBalances.h"
#include "untPosting.h"
#include "untStockReports.h"

#include <array>
#include <cmath>
#include <map>
#include <tuple>

namespace {

// One header table and its lines, as the documents store them.
struct DocumentTables {
    const char *title;   // "入库单据"
    const char *header;  // "WlrkMaster"
    const char *lines;   // "WlrkList"
    const char *partner; // partner column copied into the lines; nullptr: none
    bool headerHasCode;  // the header's Code is copied into the lines
    bool hasKind;        // the Kind column is copied into the lines
    bool transfer;       // two warehouses: "*005" out of one, "*006" into the other
};

// Every check stage and documentMoves loop over these four entries. Only entries with
// headerHasCode have their header Code compared and checked, and transfers take their codes from
// documentMoves instead of a column.
const DocumentTables kDocuments[] = {
    {"入库单据", "WlrkMaster", "WlrkList", "SupplierID", true, false, false},
    {"出库单据", "WlckMaster", "WlckList", "ClientID", true, false, false},
    {"调拨单", "WltpMaster", "WltpList", nullptr, false, false, true},
    {"组装拆卸单", "ZzcxMaster", "ZzcxList", nullptr, false, true, false},
};

// A Sums left at its defaults stands for a row that is absent on one side of a comparison, so it
// compares as zero quantity and zero money.
struct Sums {
    double amount = 0;
    double money = 0;
    void add(double a, double m) {
        amount += a;
        money += m;
    }
};

using BalanceKey = std::pair<QString, QString>;                   // warehouse, item
using LedgerKey = std::tuple<QString, QString, QString, QString>; // warehouse, code, date, item
using ClosingKey = std::tuple<QString, QString, QString, int>;    // warehouse, item, category, month

// The compared values of one closing row, in the order of closingFields().
struct ClosingValues {
    // Indexed like closingFields(): 0-1 closing, 2-3 opening balance, 4-5 opening stock, 6 onward
    // the movement columns. Indexes from fields.indexOf go straight into this array, so its fixed
    // size bounds how many columns closingFields() may return.
    std::array<double, 30> values{};
    // 1 when the key has opening stock in WlKcCsh; it is compared with the stored Opening column.
    int opening = 0;
};

struct Move {
    QString warehouse, code, item;
    double amount = 0, money = 0;
    // Opening-stock rows in the rebuild leave this date default-constructed.
    QDateTime date;
};

bool differs(double a, double b) {
    // Uses a relative tolerance with a floor of 1. For example, 100 and 100.00005 differ by 5e-5,
    // which is within 1e-6 × 100 = 1e-4, so they count as equal; 0 and 5e-7 are within the floor
    // of 1e-6 and also count as equal.
    return std::fabs(a - b) > 1e-6 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

bool differs(const Sums &a, const Sums &b) {
    return differs(a.amount, b.amount) || differs(a.money, b.money);
}

QString sumsText(const Sums &s) {
    return QStringLiteral("数量 %1 金额 %2").arg(decimalText(s.amount), decimalText(s.money));
}

QString dateKey(const QDateTime &date) {
    // Keeps milliseconds, so ledger rows group by exact timestamp. Stored ledger dates pass
    // through the same format, so both sides key alike.
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QDateTime readDate(Database &db, const QVariant &value) {
    // Going through the dialect means dates from each database kind come back as comparable
    // QDateTime values.
    return db.dialect().fromDb(value, true).toDateTime();
}

// Every stock movement of the lines that have a header, as the documents post them.
std::vector<Move> documentMoves(Database &db) {
    std::vector<Move> moves;
    for (const DocumentTables &t : kDocuments) {
        const QString lines = QString::fromLatin1(t.lines), header = QString::fromLatin1(t.header);
        // Transfers read both warehouses. Other tables select null as the second column, which is
        // read only for a transfer.
        const QString warehouses = t.transfer ? QStringLiteral("l.OutWarehouseID, l.InWarehouseID")
                                              : QStringLiteral("l.WarehouseID, null");
        // A line's own Code wins unless it is null or empty; otherwise the header's Code is used.
        // max keeps the subquery to one value even when a header ID repeats, which checkNumbers
        // reports. Transfers select no code, and tables without a header code use the line's Code
        // as stored.
        const QString code =
            t.transfer ? QStringLiteral("null")
            : t.headerHasCode
                ? QStringLiteral("coalesce(nullif(l.[Code], ''), (select max(h.[Code]) from %1 h "
                                 "where h.ID = l.ID))")
                      .arg(header)
                : QStringLiteral("l.[Code]");
        // The exists filter leaves out lines without a header. checkLines reports those lines
        // instead of counting them as stock.
        QSqlQuery q =
            db.exec(QStringLiteral("select %1, %2, l.StuffID, l.[Amount], l.[Money], l.[Date] from %3 l "
                                   "where exists (select 1 from %4 h where h.ID = l.ID)")
                        .arg(warehouses, code, lines, header));
        while (q.next()) {
            Move m{q.value(0).toString(), q.value(2).toString(), q.value(3).toString(),
                   q.value(4).toDouble(), q.value(5).toDouble(), readDate(db, q.value(6))};
            // The outgoing move is pushed first with OutWarehouseID, read at construction. The
            // same Move is then changed in place to InWarehouseID for the second push, so both
            // moves share item, quantity, money and date.
            if (t.transfer) {
                m.code = QStringLiteral("*005");
                moves.push_back(m);
                m.warehouse = q.value(1).toString();
                m.code = QStringLiteral("*006");
            }
            moves.push_back(m);
        }
    }
    return moves;
}

class Checker {
public:
    explicit Checker(Database &db) : m_db(db), m_posting(db) {}

    void checkNumbers() {
        for (const DocumentTables &t : kDocuments) {
            QSqlQuery q = m_db.exec(
                QStringLiteral("select ID, count(*) from %1 group by ID having count(*) > 1").arg(t.header));
            while (q.next())
                reportDocument(QStringLiteral("%1表 %2 中单号 %3 出现 %4 次")
                                   .arg(QString::fromUtf8(t.title), QString::fromLatin1(t.header),
                                        q.value(0).toString(), q.value(1).toString()));
        }
    }

    void checkLines() {
        for (const DocumentTables &t : kDocuments) {
            const QString title = QString::fromUtf8(t.title);
            QSqlQuery orphans = m_db.exec(QStringLiteral("select ID, count(*) from %1 l where not exists "
                                                         "(select 1 from %2 h where h.ID = l.ID) group by ID")
                                              .arg(t.lines, t.header));
            while (orphans.next())
                reportDocument(QStringLiteral("%1明细表 %2 中单号 %3 的 %4 行明细没有单据头")
                                   .arg(title, QString::fromLatin1(t.lines), orphans.value(0).toString(),
                                        orphans.value(1).toString()));
            // The null-safe test counts two nulls as equal and a null on one side only as a
            // difference. A plain = would yield unknown for nulls and silently drop the row.
            for (const auto &[field, caption] : copiedFields(t)) {
                QSqlQuery q =
                    m_db.exec(QStringLiteral("select l.ID, l.StuffID from %1 l join %2 h on h.ID = l.ID "
                                             "where not (l.%3 = h.%3 or (l.%3 is null and h.%3 is null))")
                                  .arg(t.lines, t.header, field));
                while (q.next())
                    reportDocument(QStringLiteral("%1 %2 的明细(物品 %3)%4与单据头不一致")
                                       .arg(title, q.value(0).toString(), q.value(1).toString(), caption));
            }
        }
    }

    void checkCodes() {
        // The ledger table is checked as well. Transfer lines are left out because they have no
        // Code column.
        QStringList tables = {QStringLiteral("WlAnalyzer")};
        for (const DocumentTables &t : kDocuments) {
            if (t.headerHasCode)
                tables << QString::fromLatin1(t.header);
            if (!t.transfer)
                tables << QString::fromLatin1(t.lines);
        }
        for (const QString &table : tables) {
            QSqlQuery q =
                m_db.exec(QStringLiteral("select distinct [Code] from %1 where coalesce([Code], '') <> '' "
                                         "and [Code] not in (select ChangeCode from ChangeCode "
                                         "where ID = 'WL')")
                              .arg(table));
            while (q.next())
                reportDocument(QStringLiteral("表 %1 中的出入库代码 %2 不在出入库代码表 ChangeCode 中")
                                   .arg(table, q.value(0).toString()));
        }
    }

    // Balance, ledger and closings against the documents' movements and the opening stock.
    void checkDerived() {
        std::map<BalanceKey, Sums> balance;
        // The expected balance starts from the opening stock, and each movement is then added to
        // it with a sign.
        QSqlQuery opening =
            m_db.exec(QStringLiteral("select WarehouseID, StuffID, [Amount], [Money] from WlKcCsh"));
        while (opening.next())
            balance[{opening.value(0).toString(), opening.value(1).toString()}].add(
                opening.value(2).toDouble(), opening.value(3).toDouble());
        std::map<LedgerKey, Sums> ledger;
        std::map<LedgerKey, QDateTime> ledgerDates;
        for (const Move &m : documentMoves(m_db)) {
            // Every code not reported as an increase, including codes StockPosting does not list,
            // is subtracted here.
            const double sign = m_posting.isIncrease(m.code) ? 1.0 : -1.0;
            balance[{m.warehouse, m.item}].add(sign * m.amount, sign * m.money);
            const LedgerKey key{m.warehouse, m.code, dateKey(m.date), m.item};
            // Ledger sums are unsigned. Moves with the same warehouse, code, timestamp and item
            // merge into one key.
            ledger[key].add(m.amount, m.money);
            ledgerDates[key] = m.date;
        }
        compareBalance(balance);
        // The categories found on stored ledger rows are passed on so that the closings group by
        // the same category.
        const std::map<LedgerKey, QString> categories = compareLedger(ledger);
        compareClosings(ledger, ledgerDates, categories);
    }

    QStringList differences;
    QStringList documentProblems;

private:
    // A problem of the documents themselves: a rebuild leaves it as it is.
    void reportDocument(const QString &line) {
        differences << line;
        documentProblems << line;
    }
    // Derived data that disagree with the documents: a rebuild restores them.
    void reportDerived(const QString &line) { differences << line; }

    // Date and the warehouse columns are always compared; partner, Code and Kind only where the
    // table copies them. For example, WlrkList yields [Date], WarehouseID, SupplierID and [Code].
    static std::vector<std::pair<QString, QString>> copiedFields(const DocumentTables &t) {
        std::vector<std::pair<QString, QString>> fields = {
            {QStringLiteral("[Date]"), QStringLiteral("日期")}};
        if (t.transfer) {
            fields.emplace_back(QStringLiteral("OutWarehouseID"), QStringLiteral("调出仓库"));
            fields.emplace_back(QStringLiteral("InWarehouseID"), QStringLiteral("调入仓库"));
        } else {
            fields.emplace_back(QStringLiteral("WarehouseID"), QStringLiteral("仓库"));
        }
        if (t.partner)
            fields.emplace_back(QString::fromLatin1(t.partner),
                                QString::fromLatin1(t.partner) == QLatin1String("SupplierID")
                                    ? QStringLiteral("供应商")
                                    : QStringLiteral("客户"));
        if (t.headerHasCode)
            fields.emplace_back(QStringLiteral("[Code]"), QStringLiteral("出入库代码"));
        if (t.hasKind)
            fields.emplace_back(QStringLiteral("[Kind]"), QStringLiteral("单据类型"));
        return fields;
    }

    // Takes expected by value, so the zero keys added below do not reach the caller's map.
    void compareBalance(std::map<BalanceKey, Sums> expected) {
        std::map<BalanceKey, Sums> stored;
        QSqlQuery q = m_db.exec(QStringLiteral("select WarehouseID, StuffID, [Amount], [Money] from WlKcl"));
        while (q.next())
            stored[{q.value(0).toString(), q.value(1).toString()}].add(q.value(2).toDouble(),
                                                                       q.value(3).toDouble());
        // A stored key with no documents and no opening stock is added with zero expected. It is
        // therefore reported whenever its stored sums are not zero.
        for (const auto &[key, sums] : stored)
            expected.try_emplace(key);
        for (const auto &[key, want] : expected) {
            const Sums have = stored.count(key) ? stored.at(key) : Sums{};
            if (differs(have, want))
                reportDerived(QStringLiteral("库存余额 仓库 %1 物品 %2: 记录为 %3, 按单据及期初库存应为 %4")
                                  .arg(key.first, key.second, sumsText(have), sumsText(want)));
        }
    }

    // Returns the category each stored ledger row carries.
    std::map<LedgerKey, QString> compareLedger(const std::map<LedgerKey, Sums> &expected) {
        std::map<LedgerKey, Sums> stored;
        std::map<LedgerKey, QString> categories;
        QSqlQuery q = m_db.exec(QStringLiteral(
            "select WarehouseID, [Code], [Date], StuffID, [Amount], [Money], LbID from WlAnalyzer"));
        while (q.next()) {
            const LedgerKey key{q.value(0).toString(), q.value(1).toString(),
                                dateKey(readDate(m_db, q.value(2))), q.value(3).toString()};
            stored[key].add(q.value(4).toDouble(), q.value(5).toDouble());
            // When several stored rows share a key, the category of the last row read is kept.
            categories[key] = q.value(6).toString();
        }
        // The union of both key sets, so expected rows missing from WlAnalyzer and stored rows no
        // document implies are both compared.
        std::map<LedgerKey, Sums> all = expected;
        for (const auto &[key, sums] : stored)
            all.try_emplace(key);
        for (const auto &[key, unused] : all) {
            const Sums have = stored.count(key) ? stored.at(key) : Sums{};
            const Sums want = expected.count(key) ? expected.at(key) : Sums{};
            if (differs(have, want))
                reportDerived(
                    QStringLiteral("库存流水 仓库 %1 代码 %2 日期 %3 物品 %4: 记录为 %5, 按单据应为 %6")
                        .arg(std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key),
                             sumsText(have), sumsText(want)));
        }
        return categories;
    }

    // The closings the documents and the opening stock imply, per key and closed month: opening
    // stock, opening and closing balance, and the month's movements by direction and by code (an
    // empty movement compares as 0, as a ledger row emptied by a deleted document does).
    void compareClosings(const std::map<LedgerKey, Sums> &ledger, const std::map<LedgerKey, QDateTime> &dates,
                         const std::map<LedgerKey, QString> &categories) {
        PeriodBalances balances(m_db);
        const int first = balances.firstClosedMonth(), last = balances.lastClosedMonth();
        // Without a closed month there is nothing to compare, and no closing rows are expected or
        // read.
        if (last < 0)
            return;
        const QStringList fields = closingFields();
        using KeyOfPair = std::tuple<QString, QString, QString>; // warehouse, item, category
        std::map<KeyOfPair, ClosingValues> opening;
        QSqlQuery q = m_db.exec(QStringLiteral("select WarehouseID, StuffID, coalesce(LbID, ''), [Amount], "
                                               "[Money] from WlKcCsh"));
        while (q.next()) {
            // Several opening rows with the same warehouse, item and category are summed into
            // opening stock, indexes 4-5.
            ClosingValues &o = opening[{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}];
            o.opening = 1;
            o.values[4] += q.value(3).toDouble();
            o.values[5] += q.value(4).toDouble();
        }
        std::map<ClosingKey, ClosingValues> monthly; // each month's movements; values[0..1]: signed net
        for (const auto &[key, sums] : ledger) {
            const QString &code = std::get<1>(key);
            const StockPosting::Direction direction = m_posting.direction(code);
            // Codes that StockPosting does not list do not enter the closings, although
            // checkDerived still subtracts them from the balance.
            if (direction == StockPosting::Direction::Unlisted)
                continue;
            const bool increase = direction == StockPosting::Direction::Increase;
            const QString category =
                categories.count(key) ? categories.at(key) : itemCategory(std::get<3>(key));
            ClosingValues &m =
                monthly[{std::get<0>(key), std::get<3>(key), category, MonthNumber(dates.at(key).date())}];
            m.values[0] += increase ? sums.amount : -sums.amount;
            m.values[1] += increase ? sums.money : -sums.money;
            // The money column is taken as the one right after its amount, which relies on
            // movementColumns keeping each money column directly after its amount.
            const int side =
                fields.indexOf(increase ? QStringLiteral("InAmount") : QStringLiteral("OutAmount"));
            m.values[side] += sums.amount;
            m.values[side + 1] += sums.money;
            // Only codes in DetailMovementCodes also add to their own per-code amount and money
            // columns.
            if (DetailMovementCodes().contains(code)) {
                m.values[fields.indexOf(PeriodBalances::codeColumn(code, false))] += sums.amount;
                m.values[fields.indexOf(PeriodBalances::codeColumn(code, true))] += sums.money;
            }
        }
        // A key with opening stock starts at the first closed month. The loop below moves the
        // start earlier when a movement of that key falls in an earlier month, and a key without
        // opening stock starts at its earliest movement month.
        std::map<KeyOfPair, int> firstMonth; // of each key: the first closed month with opening stock
        for (const auto &[key, unused] : opening)
            firstMonth[key] = first;
        for (const auto &[key, unused] : monthly) {
            const KeyOfPair pair{std::get<0>(key), std::get<1>(key), std::get<2>(key)};
            const auto it = firstMonth.find(pair);
            if (it == firstMonth.end() || std::get<3>(key) < it->second)
                firstMonth[pair] = std::get<3>(key);
        }
        std::map<ClosingKey, ClosingValues> expected;
        for (const auto &[pair, from] : firstMonth) {
            const auto [wh, item, category] = pair;
            ClosingValues running = opening.count(pair) ? opening.at(pair) : ClosingValues{};
            // Before the first month, the running closing equals the opening stock, or zero
            // without opening stock.
            running.values[0] = running.values[4];
            running.values[1] = running.values[5];
            // For example, with opening stock 10 and a month with 3 in and 2 out, the row's
            // opening balance is 10 and its closing is 10 + 3 − 2 = 11, which becomes the next
            // month's opening balance. The movement columns come only from that month, because
            // running never accumulates them.
            for (int month = from; month <= last; ++month) {
                ClosingValues row = running;
                row.values[2] = running.values[0];
                row.values[3] = running.values[1];
                const auto moved = monthly.find({wh, item, category, month});
                if (moved != monthly.end())
                    for (size_t i = 0; i < row.values.size(); ++i)
                        row.values[i] += i < 2 || i >= 6 ? moved->second.values[i] : 0;
                running.values[0] = row.values[0];
                running.values[1] = row.values[1];
                expected[{wh, item, category, month}] = row;
            }
        }
        // Rows without opening stock and without a ledger row up to their month carry nothing
        // the reports read; they are left out.
        std::map<ClosingKey, ClosingValues> stored;
        // Only rows with opening stock or a FirstDate are read, which matches the rows built
        // above.
        q = m_db.exec(QStringLiteral("select WarehouseID, StuffID, LbID, MonthNo, Opening, %1 from WlQmye "
                                     "where Opening = 1 or FirstDate is not null")
                          .arg(fields.join(QStringLiteral(", "))));
        while (q.next()) {
            ClosingValues &v = stored[{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                       q.value(3).toInt()}];
            v.opening = q.value(4).toInt();
            for (int i = 0; i < fields.size(); ++i)
                v.values[static_cast<size_t>(i)] += q.value(5 + i).toDouble();
        }
        std::map<ClosingKey, ClosingValues> all = expected;
        for (const auto &[key, values] : stored)
            all.try_emplace(key);
        // Iterates the union of expected and stored keys. A missing side compares as zeros with an
        // Opening flag of 0.
        for (const auto &[key, unused] : all) {
            const ClosingValues have = stored.count(key) ? stored.at(key) : ClosingValues{};
            const ClosingValues want = expected.count(key) ? expected.at(key) : ClosingValues{};
            QStringList wrong;
            for (int i = 0; i < fields.size(); ++i)
                if (differs(have.values[static_cast<size_t>(i)], want.values[static_cast<size_t>(i)]))
                    wrong << QStringLiteral("%1 记录为 %2, 应为 %3")
                                 .arg(QString(fields.at(i)).remove(QLatin1Char('[')).remove(QLatin1Char(']')),
                                      decimalText(have.values[static_cast<size_t>(i)]),
                                      decimalText(want.values[static_cast<size_t>(i)]));
            if (have.opening != want.opening)
                wrong
                    << QStringLiteral("期初库存标记 记录为 %1, 应为 %2").arg(have.opening).arg(want.opening);
            if (!wrong.isEmpty())
                reportDerived(
                    QStringLiteral("月结余额 仓库 %1 物品 %2 类别 %3 月份 %4 (按单据及期初库存): %5")
                        .arg(std::get<0>(key), std::get<1>(key), std::get<2>(key),
                             MonthStart(std::get<3>(key)).toString(QStringLiteral("yyyy-MM")),
                             wrong.join(QStringLiteral("; "))));
        }
    }

    // The compared columns of a closing: closing, opening, opening stock, then the movements.
    static QStringList closingFields() {
        // The order here defines the meaning of each index in ClosingValues::values.
        return QStringList{QStringLiteral("[Amount]"),    QStringLiteral("[Money]"),
                           QStringLiteral("BeginAmount"), QStringLiteral("BeginMoney"),
                           QStringLiteral("OpenAmount"),  QStringLiteral("OpenMoney")} +
               PeriodBalances::movementColumns();
    }

    QString itemCategory(const QString &item) {
        // Runs one query per call. coalesce turns a null LbID into an empty category.
        return m_db.scalar(QStringLiteral("select coalesce(LbID, '') from Stuff where ID = ?"), {item})
            .toString();
    }

    Database &m_db;
    StockPosting m_posting;
};

// An empty progress callback is allowed and simply skipped.
void step(const MaintenanceProgress &progress, qint64 done, qint64 total) {
    if (progress)
        progress(done, total);
}

} // namespace

IntegrityReport CheckIntegrity(Database &db, const MaintenanceProgress &progress) {
    IntegrityReport result;
    try {
        Transaction tx(db); // one consistent view of every table
        // The server's default isolation gives every statement its own snapshot: documents saved
        // between two of the check's statements would show as differences that are none.
        if (db.kind() == Dialect::Kind::Postgres && db.transactionDepth() == 1)
            db.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
        Checker checker(db);
        // The stages run in this order. Progress counts stages: 0 of 4 first, then one step after
        // each stage.
        const std::vector<void (Checker::*)()> stages = {&Checker::checkNumbers, &Checker::checkLines,
                                                         &Checker::checkCodes, &Checker::checkDerived};
        const qint64 total = static_cast<qint64>(stages.size());
        step(progress, 0, total);
        for (qint64 i = 0; i < total; ++i) {
            (checker.*stages[static_cast<size_t>(i)])();
            step(progress, i + 1, total);
        }
        // Rolled back because the check only reads; this ends the read view.
        tx.rollback();
        result.differences = checker.differences;
        result.documentProblems = checker.documentProblems;
    } catch (const std::exception &e) {
        result.ok = false;
        result.error = QStringLiteral("检查失败: %1").arg(QString::fromUtf8(e.what()));
    }
    return result;
}

MaintenanceResult RebuildStockFromDocuments(Database &db, const MaintenanceProgress &progress) {
    try {
        Transaction tx(db);
        // No posting (a document saved meanwhile) and no second rebuild may write between the
        // reading of the documents and the commit: its rows would be lost or counted twice. The
        // lock waits for saves already under way, whose documents the reading then sees. SQLite
        // has one writer: the first delete takes the write lock before anything is read.
        if (db.kind() == Dialect::Kind::Postgres)
            db.exec(QStringLiteral("LOCK TABLE WlKcl, WlAnalyzer, WlQmye IN EXCLUSIVE MODE"));
        // The derived tables are emptied before the documents are read, inside the same
        // transaction.
        db.exec(QStringLiteral("delete from WlKcl"));
        db.exec(QStringLiteral("delete from WlAnalyzer"));
        PeriodBalances(db).reset();
        StockPosting posting(db);
        QSqlQuery opening =
            db.exec(QStringLiteral("select WarehouseID, StuffID, [Amount], [Money] from WlKcCsh"));
        // Opening stock is read fully into memory before it is posted.
        std::vector<Move> openingRows;
        while (opening.next())
            openingRows.push_back({opening.value(0).toString(),
                                   QString(),
                                   opening.value(1).toString(),
                                   opening.value(2).toDouble(),
                                   opening.value(3).toDouble(),
                                   {}});
        const std::vector<Move> moves = documentMoves(db);
        // Progress counts each opening row and each move, so a transfer line counts twice.
        const qint64 total = static_cast<qint64>(openingRows.size() + moves.size());
        qint64 done = 0;
        step(progress, 0, total);
        for (const Move &m : openingRows) {
            posting.balance(m.warehouse, m.item, decimalText(m.amount), decimalText(m.money));
            step(progress, ++done, total);
        }
        // In batches: a few statements per batch instead of several per document line.
        constexpr size_t kBatch = 500;
        QVector<StockMovement> batch;
        for (size_t from = 0; from < moves.size(); from += kBatch) {
            batch.clear();
            // For example, 1203 moves give batches of 500, 500 and 203, and progress advances by
            // each batch's size.
            for (size_t i = from; i < std::min(moves.size(), from + kBatch); ++i) {
                const Move &m = moves[i];
                batch.push_back(
                    {m.warehouse, m.code, m.item, decimalText(m.amount), decimalText(m.money), m.date});
            }
            posting.post(batch);
            done += batch.size();
            step(progress, done, total);
        }
        // Only a complete run reaches the commit; an exception skips it.
        tx.commit();
        MaintenanceResult result;
        // Reports the number of opening rows plus moves posted.
        result.rows = total;
        return result;
    } catch (const std::exception &e) {
        // Every exception becomes a failed result carrying its message, so the function does not
        // throw.
        return MaintenanceResult::failure(
            QStringLiteral("重建库存失败: %1").arg(QString::fromUtf8(e.what())));
    }
}
