#include "untStockReports.h"

#include "untDates.h"
#include "untDb.h"
#include "untPeriodBalances.h"
#include "untPosting.h"
#include "untResultReader.h"

#include <QSqlRecord>

#include <algorithm>
#include <string>
#include <vector>

StockReportError::StockReportError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

namespace {

using K = ReportValueKind;

QString s(const char *text) {
    return QString::fromUtf8(text);
}

ReportField hidden(const char *name, K kind = K::Text) {
    return {s(name), {}, {}, kind, {}, {}, false};
}
ReportField shown(const char *name, const char *caption, K kind = K::Text, const char *sortField = "") {
    return {s(name), s(caption), {}, kind, {}, s(sortField), true};
}

ReportField grouped(const QString &name, const QString &caption, const QString &group, K kind) {
    return {name, caption, group, kind, {}, {}, true};
}

// The item's names as the balance row carries them, and the looked-up warehouse and category names.
const char *const kBalanceColumns =
    "select k.ID, k.WarehouseID, w.Name as WarehouseName, k.LbID, t.Name as LbName, k.StuffID, "
    "k.StuffName, k.Specs, k.Unit, k.[Amount], "
    "case when k.[Amount] <> 0 then coalesce(k.[Money], 0) / k.[Amount] else 0 end as UnitPrice, "
    "k.[Money], s.Sjrksj, s.Sjcksj "
    "from WlKcl k left join Ck w on w.ID = k.WarehouseID "
    "left join CodeTree t on t.[Code] = 'Wllb' and t.ID = k.LbID "
    "left join Stuff s on s.ID = k.StuffID ";

// `like` matches its pattern characters literally after this.
QString likeContains(const QString &text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// " and <alias>WarehouseID = ?" and " and <alias>LbID = ?" for the filters that are set.
SqlFragment periodFilter(const InOutPeriod &p, const QString &alias) {
    SqlFragment f;
    if (!p.warehouseId.isEmpty())
        f += SqlFragment{QStringLiteral(" and %1WarehouseID = ?").arg(alias), {p.warehouseId}};
    if (!p.categoryId.isEmpty())
        f += SqlFragment{QStringLiteral(" and %1LbID = ?").arg(alias), {p.categoryId}};
    return f;
}

QString quoted(const QString &name) {
    return QLatin1Char('[') + name + QLatin1Char(']');
}

enum class InOutKind { Detail, Summary };

// The period figures per pair, summed from the period's ledger rows of the source.
QStringList periodSums(InOutKind kind) {
    QStringList out;
    const auto sum = [&out](const QString &condition, const char *what, const QString &name) {
        const QLatin1String value(qstrcmp(what, "Amount") == 0 ? "PA" : "PM");
        out << QStringLiteral("sum(case when %1 then %2 end) as %3").arg(condition, value, name);
    };
    for (const char *what : {"Amount", "Money"}) {
        if (kind == InOutKind::Detail) {
            for (const QString &code : DetailMovementCodes())
                sum(QStringLiteral("Code = '%1'").arg(code), what, quoted(code + QLatin1String(what)));
        } else {
            sum(QStringLiteral("Inc = 1"), what, QStringLiteral("In") + QLatin1String(what));
            sum(QStringLiteral("Inc = 0"), what, QStringLiteral("Out") + QLatin1String(what));
        }
    }
    return out;
}

QString firstKey(const Dialect &d, const QString &date, const QString &category) {
    return QStringLiteral("'1' || %1 || %2").arg(d.sortableDateTimeText(date), category);
}

// The category key of a closing row: its opening stock's category, else its first ledger row's.
QString closingKey(const Dialect &d) {
    return QStringLiteral("case when Opening = 1 then '0' || LbID else %1 end")
        .arg(firstKey(d, QStringLiteral("FirstDate"), QStringLiteral("LbID")));
}

// The category of the pair from the smallest key: "0" + category for opening stock, "1" + the date
// of the first ledger row (23 characters) + category for the ledger. `where`: which grouped rows.
QString pairsFromKeys(const QString &where = {}) {
    return QStringLiteral("pairs as (select grouped.*, case when substr(K, 1, 1) = '0' then substr(K, 2) "
                          "else substr(K, 25) end as LbID from grouped%1) ")
        .arg(where.isEmpty() ? QString() : QStringLiteral(" where ") + where);
}

// A figure of the detail: the amount or money of one movement code.
QString detailFigure(const QString &code, bool money) {
    return code + (money ? QStringLiteral("Money") : QStringLiteral("Amount"));
}

// The figures of the report from the closings' movement columns, each "<column> as <name>", or
// "sum(<column>) as <name>" when `summed`.
QStringList closingFigures(InOutKind kind, bool summed) {
    const auto figure = [summed](const QString &column, const QString &name) {
        return (summed ? QStringLiteral("sum(%1)").arg(column) : column) + QStringLiteral(" as ") + name;
    };
    QStringList out;
    if (kind == InOutKind::Detail) {
        for (const bool money : {false, true})
            for (const QString &code : DetailMovementCodes())
                out << figure(PeriodBalances::codeColumn(code, money), quoted(detailFigure(code, money)));
    } else {
        for (const char *column : {"InAmount", "InMoney", "OutAmount", "OutMoney"})
            out << figure(QLatin1String(column), QLatin1String(column));
    }
    return out;
}

// A closing row's opening amount (or money) for a report starting with its month: empty when the key
// had neither opening stock nor a ledger row before the month ("?": the month's start).
QString closingOpening(const Dialect &d, const QString &alias, bool money) {
    const QString what = money ? QStringLiteral("Money") : QStringLiteral("Amount");
    return QStringLiteral("case when %1 < ? or %2Open%3 is not null then %2Begin%3 end")
        .arg(d.dateTimeForComparison(alias + QStringLiteral("FirstDate")), alias, what);
}

const char *const kNoPeriodFigures =
    "'' as Code, cast(null as integer) as Inc, cast(null as double precision) as "
    "PA, cast(null as double precision) as PM";

// Where the opening balance of the period starts: the closings of a month (their opening, or
// their closing when the period lies after the last closed month) or the opening stock, and the
// date from which the ledger rows before the period's start are added to it.
struct OpeningBase {
    SqlFragment rows;     // select WarehouseID, StuffID, K, BA, BM and no period figures
    QDateTime ledgerFrom; // null: every ledger row before the start
};

OpeningBase openingBase(Database &db, const InOutPeriod &p, int month, int first, int last) {
    const Dialect &d = db.dialect();
    // `before`: the key has something before the opening; `value` is bound to its "?", if any
    const auto closings = [&](int closingMonth, const QString &amount, const QString &money,
                              const QString &before, const QVariant &value) {
        SqlFragment f{QStringLiteral("select WarehouseID, StuffID, %1 as K, "
                                     "case when %4 or OpenAmount is not null then %2 end as BA, "
                                     "case when %4 or OpenMoney is not null then %3 end as BM, %5 "
                                     "from WlQmye where MonthNo = ? and (Opening = 1 or %4)")
                          .arg(closingKey(d), amount, money, before, QLatin1String(kNoPeriodFigures)),
                      {}};
        f.values =
            value.isValid() ? QVariantList{value, value, closingMonth, value} : QVariantList{closingMonth};
        return f + periodFilter(p, QString());
    };
    if (first >= 0 && first <= month && month <= last) {
        const QDateTime monthStart(MonthStart(month), QTime(0, 0));
        return {closings(month, QStringLiteral("BeginAmount"), QStringLiteral("BeginMoney"),
                         QStringLiteral("FirstDate < ?"), monthStart),
                monthStart};
    }
    if (last >= 0 && month > last)
        return {closings(last, QStringLiteral("[Amount]"), QStringLiteral("[Money]"),
                         QStringLiteral("FirstDate is not null"), QVariant()),
                QDateTime(MonthStart(last + 1), QTime(0, 0))};
    SqlFragment rows{QStringLiteral("select WarehouseID, StuffID, '0' || LbID as K, [Amount] as BA, "
                                    "[Money] as BM, %1 from WlKcCsh where 1 = 1")
                         .arg(QLatin1String(kNoPeriodFigures)),
                     {}};
    return {rows + periodFilter(p, QString()), QDateTime()};
}

// Every result row of the period per (warehouse, item): its opening balance, its period figures,
// and its category: that of the opening stock row, else that of its first ledger row (by date,
// then category code). Opening balance = the opening base + the ledger rows from its date to the
// start; period figures = the period's ledger rows. One pass groups every input row by pair.
SqlFragment ledgerPairs(Database &db, InOutKind kind, const InOutPeriod &p, const OpeningBase &base) {
    const QString increase = QString::fromUtf8(kChangeTypeIncrease);
    const Dialect &d = db.dialect();
    SqlFragment src = SqlFragment{QStringLiteral("with src as ("), {}} + base.rows;
    src += SqlFragment{
        QStringLiteral(" union all "
                       "select a.WarehouseID, a.StuffID, %1, "
                       "case when c.ChangeType = ? then a.[Amount] else -a.[Amount] end, "
                       "case when c.ChangeType = ? then a.[Money] else -a.[Money] end, %2 "
                       "from WlAnalyzer a join ChangeCode c on c.ChangeCode = a.[Code] and c.ID = 'WL' "
                       "where a.[Date] < ?")
            .arg(firstKey(d, QStringLiteral("a.[Date]"), QStringLiteral("a.LbID")),
                 QLatin1String(kNoPeriodFigures)),
        {increase, increase, p.start}};
    if (base.ledgerFrom.isValid())
        src += SqlFragment{QStringLiteral(" and a.[Date] >= ?"), {base.ledgerFrom}};
    src += periodFilter(p, QStringLiteral("a."));
    src += SqlFragment{
        QStringLiteral(" union all "
                       "select a.WarehouseID, a.StuffID, %1, cast(null as double precision), "
                       "cast(null as double precision), a.[Code], "
                       "case when c.ChangeType = ? then 1 else 0 end, a.[Amount], a.[Money] "
                       "from WlAnalyzer a join ChangeCode c on c.ChangeCode = a.[Code] and c.ID = 'WL' "
                       "where a.[Date]")
            .arg(firstKey(d, QStringLiteral("a.[Date]"), QStringLiteral("a.LbID"))),
        {increase}};
    src += DateCondition(p.start, p.end);
    src += periodFilter(p, QStringLiteral("a."));
    return src + QStringLiteral("), grouped as (select WarehouseID, StuffID, min(K) as K, sum(BA) as BA, "
                                "sum(BM) as BM, %1 from src group by WarehouseID, StuffID), %2")
                     .arg(periodSums(kind).join(QStringLiteral(", ")), pairsFromKeys());
}

// Whether a pair of the month has closings of two categories. Read from the index alone; an empty
// row of a second category only costs the grouping that follows.
bool pairWithTwoCategories(Database &db, const InOutPeriod &p, int month) {
    const SqlFragment check = SqlFragment{QStringLiteral("select 1 from WlQmye where MonthNo = ?"), {month}} +
                              periodFilter(p, QString()) +
                              QStringLiteral(" group by WarehouseID, StuffID having count(*) > 1");
    return db.scalar(check.sql, check.values).isValid();
}

// A whole closed month straight from its closings: one row per key, read in the order of the
// report, no ledger row. When no pair of the month has rows in two categories (the usual case), the
// rows are the pairs: no aggregation, and the category is the row's own.
SqlFragment closedMonthPairs(Database &db, InOutKind kind, const InOutPeriod &p, int month) {
    const SqlFragment where =
        SqlFragment{
            QStringLiteral(" from WlQmye where MonthNo = ? and (Opening = 1 or FirstDate is not null)"),
            {month}} +
        periodFilter(p, QString());
    const bool group = pairWithTwoCategories(db, p, month);
    const auto sum = [group](const QString &expression) {
        return group ? QStringLiteral("sum(%1)").arg(expression) : expression;
    };
    const QStringList columns =
        QStringList{sum(closingOpening(db.dialect(), {}, false)) + QStringLiteral(" as BA"),
                    sum(closingOpening(db.dialect(), {}, true)) + QStringLiteral(" as BM")} +
        closingFigures(kind, group);
    const QDateTime monthStart(MonthStart(month), QTime(0, 0));
    if (!group)
        return SqlFragment{QStringLiteral("with pairs as (select WarehouseID, StuffID, LbID, ") +
                               columns.join(QStringLiteral(", ")),
                           {monthStart, monthStart}} +
               where + QStringLiteral(") ");
    SqlFragment f{QStringLiteral("with grouped as (select WarehouseID, StuffID, min(%1) as K, ")
                          .arg(closingKey(db.dialect())) +
                      columns.join(QStringLiteral(", ")),
                  {monthStart, monthStart}};
    f += where;
    f += QStringLiteral(" group by WarehouseID, StuffID");
    return f + QStringLiteral("), ") + pairsFromKeys();
}

// A run of whole closed months from their closings: the opening from the first month's, the
// figures summed over the months, the category key from the last month's (its first date is that
// of the key's first ledger row up to the period's end). Keys of no pair yet at the end (without
// opening stock and ledger rows) bring nothing and are left out with their pair.
SqlFragment closedMonthsPairs(Database &db, InOutKind kind, const InOutPeriod &p, int firstMonth,
                              int lastMonth) {
    const QDateTime start(MonthStart(firstMonth), QTime(0, 0));
    SqlFragment f{QStringLiteral("with grouped as (select WarehouseID, StuffID, "
                                 "min(case when MonthNo = ? and (Opening = 1 or FirstDate is not null) "
                                 "then %1 end) as K, "
                                 "sum(case when MonthNo = ? then %2 end) as BA, "
                                 "sum(case when MonthNo = ? then %3 end) as BM, %4")
                      .arg(closingKey(db.dialect()), closingOpening(db.dialect(), {}, false),
                           closingOpening(db.dialect(), {}, true),
                           closingFigures(kind, true).join(QStringLiteral(", "))),
                  {lastMonth, firstMonth, start, firstMonth, start}};
    f += SqlFragment{QStringLiteral(" from WlQmye where MonthNo between ? and ?"), {firstMonth, lastMonth}};
    f += periodFilter(p, QString());
    return f + QStringLiteral(" group by WarehouseID, StuffID), ") +
           pairsFromKeys(QStringLiteral("K is not null"));
}

MonthRunSource g_monthRunSource = MonthRunSource::Cheaper;

// Part of one closed month whose pairs have one category each: the month's closings in the order
// of the report, each joined to its key's ledger rows of the month up to the period's end, grouped
// by key. The opening adds the rows before the period's start to the month's opening; a key
// without opening stock and without ledger rows up to the period's end has no row.
SqlFragment partOfClosedMonthPairs(Database &db, InOutKind kind, const InOutPeriod &p, int month) {
    const Dialect &d = db.dialect();
    const QString increase = QString::fromUtf8(kChangeTypeIncrease);
    const QDateTime monthStart(MonthStart(month), QTime(0, 0));
    const QDateTime start(p.start, QTime(0, 0));
    const QString date = d.dateTimeForComparison(QStringLiteral("a.[Date]"));
    const auto signedValue = [](const char *column) {
        return QStringLiteral("case when c.ChangeType = ? then a.[%1] else -a.[%1] end")
            .arg(QLatin1String(column));
    };
    SqlFragment f{QStringLiteral("with g as (select a.WarehouseID, a.StuffID, a.LbID, "
                                 "sum(case when %1 < ? then %2 end) as XA, "
                                 "sum(case when %1 < ? then %3 end) as XM")
                      .arg(date, signedValue("Amount"), signedValue("Money")),
                  {start, increase, start, increase}};
    QStringList figures; // the period's own rows, per column of the report
    if (kind == InOutKind::Detail) {
        for (const bool money : {false, true})
            for (const QString &code : DetailMovementCodes()) {
                const QString name = detailFigure(code, money);
                f += SqlFragment{
                    QStringLiteral(", sum(case when %1 >= ? and a.[Code] = '%2' then a.[%3] end) as %4")
                        .arg(date, code, money ? QStringLiteral("Money") : QStringLiteral("Amount"),
                             quoted(name)),
                    {start}};
                figures << QStringLiteral("g.") + quoted(name);
            }
    } else {
        for (const char *column : {"InAmount", "InMoney", "OutAmount", "OutMoney"}) {
            const QString name = QLatin1String(column);
            f += SqlFragment{
                QStringLiteral(", sum(case when %1 >= ? and c.ChangeType %2 ? then a.[%3] end) as %4")
                    .arg(date,
                         name.startsWith(QLatin1String("In")) ? QStringLiteral("=") : QStringLiteral("<>"),
                         name.endsWith(QLatin1String("Money")) ? QStringLiteral("Money")
                                                               : QStringLiteral("Amount"),
                         name),
                {start, increase}};
            figures << QStringLiteral("g.") + name;
        }
    }
    f += QStringLiteral(" from WlAnalyzer a join ChangeCode c on c.ChangeCode = a.[Code] and c.ID = 'WL' "
                        "where a.[Date]");
    f += DateCondition(MonthStart(month), p.end);
    f += periodFilter(p, QStringLiteral("a."));
    f += QStringLiteral(" group by a.WarehouseID, a.StuffID, a.LbID)");
    const QString ba = closingOpening(d, QStringLiteral("q."), false);
    const QString bm = closingOpening(d, QStringLiteral("q."), true);
    const QString before = d.dateTimeForComparison(QStringLiteral("q.FirstDate")) + QStringLiteral(" < ?");
    f += SqlFragment{
        QStringLiteral(", pairs as (select q.WarehouseID, q.StuffID, q.LbID, "
                       "case when %1 is null and g.XA is null then null "
                       "else coalesce(%1, 0) + coalesce(g.XA, 0) end as BA, "
                       "case when %2 is null and g.XM is null then null "
                       "else coalesce(%2, 0) + coalesce(g.XM, 0) end as BM, %3 "
                       "from WlQmye q left join g on g.WarehouseID = q.WarehouseID and "
                       "g.StuffID = q.StuffID and g.LbID = q.LbID "
                       "where q.MonthNo = ? and (q.Opening = 1 or %4 or g.WarehouseID is not null)")
            .arg(ba, bm, figures.join(QStringLiteral(", ")), before),
        {monthStart, monthStart, monthStart, monthStart, month, monthStart}};
    f += periodFilter(p, QStringLiteral("q."));
    return f + QStringLiteral(") ");
}

// Whether a run of whole closed months reads its closings rather than its ledger rows: when the
// ledger holds more rows in its days than the closings in its months (a month's closings times the
// months; the ledger's rows counted on the date index up to that number). Grouping a row costs
// about the same either way.
bool closingsServeTheRun(Database &db, const InOutPeriod &p, int firstMonth, int lastMonth) {
    if (g_monthRunSource != MonthRunSource::Cheaper)
        return g_monthRunSource == MonthRunSource::Closings;
    const qint64 closings =
        db.scalar(QStringLiteral("select count(*) from WlQmye where MonthNo = ?"), {lastMonth}).toLongLong() *
        (lastMonth - firstMonth + 1);
    SqlFragment ledger{QStringLiteral("select count(*) from (select 1 from WlAnalyzer where [Date]"), {}};
    ledger += DateCondition(p.start, p.end);
    ledger += SqlFragment{QStringLiteral(" limit ?) x"), {closings + 1}};
    return db.scalar(ledger.sql, ledger.values).toLongLong() > closings;
}

// The pairs of the period: from the closings alone when it is a whole closed month, or a run of them
// whose closings hold fewer rows than its ledger days; else from the closings before it and the
// ledger rows of the period.
SqlFragment pairsStatement(Database &db, InOutKind kind, const InOutPeriod &p) {
    const int month = MonthNumber(p.start);
    const int endMonth = MonthNumber(p.end);
    const bool wholeMonths =
        endMonth >= month && p.start == MonthStart(month) && p.end == MonthStart(endMonth + 1).addDays(-1);
    PeriodBalances balances(db);
    balances.closeThrough(wholeMonths ? endMonth : month);
    const int first = balances.firstClosedMonth();
    const int last = balances.lastClosedMonth();
    if (first >= 0 && first <= month && endMonth <= last) {
        if (wholeMonths && month == endMonth)
            return closedMonthPairs(db, kind, p, month);
        if (wholeMonths && closingsServeTheRun(db, p, month, endMonth))
            return closedMonthsPairs(db, kind, p, month, endMonth);
        if (!wholeMonths && month == endMonth && g_monthRunSource != MonthRunSource::Ledger &&
            !pairWithTwoCategories(db, p, month))
            return partOfClosedMonthPairs(db, kind, p, month);
    }
    return ledgerPairs(db, kind, p, openingBase(db, p, month, first, last));
}

const char *const kNames = "from pairs p left join Ck w on w.ID = p.WarehouseID "
                           "left join CodeTree t on t.[Code] = 'Wllb' and t.ID = p.LbID "
                           "left join Stuff s on s.ID = p.StuffID ";

// Whether every code the ledger holds is a column of the detail. The ledger's unique index starts
// with (WarehouseID, Code), so the distinct codes are found by seeking from one to the next: a
// few dozen index look-ups, where reading the codes of a month's rows visits every row.
bool ledgerHasOnlyDetailCodes(Database &db) {
    QSqlQuery firstWarehouse = db.prepare(QStringLiteral("select min(WarehouseID) from WlAnalyzer"));
    QSqlQuery nextWarehouse =
        db.prepare(QStringLiteral("select min(WarehouseID) from WlAnalyzer where WarehouseID > ?"));
    QSqlQuery nextCode =
        db.prepare(QStringLiteral("select min([Code]) from WlAnalyzer where WarehouseID = ? and [Code] > ?"));
    const auto value = [&db](QSqlQuery &q, const QVariantList &values) {
        db.run(q, values);
        return q.next() ? q.value(0) : QVariant();
    };
    for (QVariant warehouse = value(firstWarehouse, {}); !warehouse.isNull();
         warehouse = value(nextWarehouse, {warehouse})) {
        // "" sorts before every code, on both back-ends
        for (QVariant code = value(nextCode, {warehouse, QString(QLatin1String(""))}); !code.isNull();
             code = value(nextCode, {warehouse, code}))
            if (!DetailMovementCodes().contains(code.toString(), Qt::CaseInsensitive))
                return false;
    }
    return true;
}

void refuseUnknownCodes(Database &db, const InOutPeriod &p) {
    if (ledgerHasOnlyDetailCodes(db))
        return;
    SqlFragment check{QStringLiteral("select min(a.[Code]) from WlAnalyzer a where a.[Date]"), {}};
    check += DateCondition(p.start, p.end);
    check += periodFilter(p, QStringLiteral("a."));
    check += QStringLiteral(" and a.[Code] not in (%1)")
                 .arg(QStringLiteral("?, ").repeated(DetailMovementCodes().size() - 1) + QStringLiteral("?"));
    for (const QString &code : DetailMovementCodes())
        check.values << code;
    const QVariant unknown = db.scalar(check.sql, check.values);
    if (!unknown.isNull())
        throw StockReportError(QStringLiteral("出入存明细没有变动类型 %1 的栏目").arg(unknown.toString()));
}

} // namespace

// ---- Stock on hand ----------------------------------------------------------------------------------

const QVector<ReportField> &StockOnHandFields() {
    static const QVector<ReportField> fields = [] {
        QVector<ReportField> f{hidden("ID"),
                               hidden("WarehouseID"),
                               shown("WarehouseName", "仓库", K::Text, "WarehouseID"),
                               hidden("LbID"),
                               shown("LbName", "物品类别", K::Text, "LbID"),
                               shown("StuffID", "物品编码"),
                               shown("StuffName", "物品名称"),
                               shown("Specs", "规格"),
                               shown("Unit", "单位"),
                               shown("Amount", "数量", K::Quantity),
                               shown("UnitPrice", "单价", K::Price),
                               shown("Money", "金额", K::Money),
                               shown("Sjrk", "最近入库", K::Date, "StuffID"),
                               shown("Sjck", "最近出库", K::Date, "StuffID")};
        f[12].column = QStringLiteral("Sjrksj");
        f[13].column = QStringLiteral("Sjcksj");
        f[13].titleButton = false;
        return f;
    }();
    return fields;
}

SqlFragment StockOnHandSql(const QString &warehouseId, const QStringList &categoryIds) {
    SqlFragment out{QString::fromLatin1(kBalanceColumns) + QStringLiteral("where 1 = 1"), {}};
    if (!warehouseId.isEmpty())
        out += SqlFragment{QStringLiteral(" and k.WarehouseID = ?"), {warehouseId}};
    if (!categoryIds.isEmpty())
        out += QStringLiteral(" and k.LbID in ") + InListFragment(categoryIds);
    return out + QStringLiteral(" order by k.WarehouseID, k.StuffID");
}

SqlFragment StockFindSql(const QString &text) {
    SqlFragment out{QString::fromLatin1(kBalanceColumns), {}};
    if (!text.isEmpty())
        out += SqlFragment{
            QStringLiteral("where k.StuffID like ? escape '\\' or k.StuffName like ? escape '\\' "),
            {likeContains(text), likeContains(text)}};
    return out + QStringLiteral(" order by k.StuffID, k.WarehouseID");
}

QStringList CategoryWithDescendants(Database &db, const QString &categoryId) {
    QStringList out{categoryId};
    QSqlQuery q = db.prepare(
        QStringLiteral("select ID from CodeTree where [Code] = 'Wllb' and Parent = ? order by ID"));
    for (int i = 0; i < out.size(); ++i) {
        db.run(q, {out.at(i)});
        QStringList children;
        while (q.next())
            if (!out.contains(q.value(0).toString(), Qt::CaseInsensitive))
                children << q.value(0).toString();
        // each node directly before its children, as the category IN-list of the tree lists them
        for (int c = 0; c < children.size(); ++c)
            out.insert(i + 1 + c, children.at(c));
    }
    return out;
}

// ---- Shortage -------------------------------------------------------------------------------------

const QVector<ReportField> &ShortageFields() {
    static const QVector<ReportField> fields{hidden("ID"),
                                             hidden("WarehouseID"),
                                             shown("WarehouseName", "仓库", K::Text, "WarehouseID"),
                                             shown("StuffID", "物品编码"),
                                             shown("StuffName", "物品名称"),
                                             shown("Specs", "规格"),
                                             shown("Unit", "单位"),
                                             shown("Amount", "库存数量", K::Quantity),
                                             shown("Note", "提示原因"),
                                             shown("Kczx", "库存上限", K::Quantity, "StuffID"),
                                             shown("Kcxx", "库存下限", K::Quantity, "StuffID")};
    return fields;
}

SqlFragment ShortageSql(const QString &warehouseId) {
    // A limit counts when it is set and not 0; a balance equal to a limit is within it.
    SqlFragment out{
        QStringLiteral(
            "select * from (select k.ID, k.WarehouseID, w.Name as WarehouseName, k.StuffID, "
            "k.StuffName, k.Specs, k.Unit, k.[Amount], "
            "case when coalesce(s.Kczx, 0) <> 0 and coalesce(k.[Amount], 0) > s.Kczx then ? "
            "when coalesce(s.Kcxx, 0) <> 0 and coalesce(k.[Amount], 0) < s.Kcxx then ? end as Note, "
            "s.Kczx, s.Kcxx from WlKcl k left join Ck w on w.ID = k.WarehouseID "
            "left join Stuff s on s.ID = k.StuffID where 1 = 1"),
        {s(kAboveUpperLimit), s(kBelowLowerLimit)}};
    if (!warehouseId.isEmpty())
        out += SqlFragment{QStringLiteral(" and k.WarehouseID = ?"), {warehouseId}};
    return out + QStringLiteral(") r where Note is not null order by WarehouseID, ID");
}

// ---- In-out-balance -----------------------------------------------------------------------------------

const QStringList &DetailMovementCodes() {
    static const QStringList codes{QStringLiteral("*001"), QStringLiteral("*004"), QStringLiteral("*006"),
                                   QStringLiteral("*008"), QStringLiteral("*010"), QStringLiteral("*003"),
                                   QStringLiteral("*002"), QStringLiteral("*005"), QStringLiteral("*007"),
                                   QStringLiteral("*009")};
    return codes;
}

const QVector<ReportField> &InOutDetailFields() {
    static const QVector<ReportField> fields = [] {
        QVector<ReportField> f{hidden("WarehouseID"),
                               hidden("LbID"),
                               shown("WarehouseName", "仓库"),
                               shown("LbName", "物品类别"),
                               shown("StuffID", "物品编码"),
                               shown("StuffName", "物品名称"),
                               shown("Specs", "规格"),
                               shown("Unit", "单位"),
                               hidden("UnitPrice", K::Price),
                               shown("BeginAmount", "期初数量", K::Quantity),
                               shown("BeginMoney", "期初金额", K::Money)};
        const char *titles[] = {"正常入库", "出库退回", "仓库调入", "组装入库", "拆卸入库",
                                "正常出库", "入库退出", "仓库调出", "组装出库", "拆卸出库"};
        for (int i = 0; i < DetailMovementCodes().size(); ++i) {
            const QString code = DetailMovementCodes().at(i);
            const QString group = i < 5 ? QStringLiteral("入库") : QStringLiteral("出库");
            const QString title = QString::fromUtf8(titles[i]);
            f.push_back(
                grouped(detailFigure(code, false), title + QStringLiteral("数量"), group, K::Quantity));
            f.push_back(grouped(detailFigure(code, true), title + QStringLiteral("金额"), group, K::Money));
        }
        f.push_back(shown("EndAmount", "结余数量", K::Quantity));
        f.push_back(shown("EndMoney", "结余金额", K::Money));
        return f;
    }();
    return fields;
}

const QVector<ReportField> &InOutSummaryFields() {
    static const QVector<ReportField> fields = [] {
        QVector<ReportField> f{hidden("WarehouseID"),          hidden("LbID"),
                               shown("WarehouseName", "仓库"), shown("LbName", "物品类别"),
                               shown("StuffID", "物品编码"),   shown("StuffName", "物品名称"),
                               shown("Specs", "规格"),         shown("Unit", "单位")};
        const char *sides[][2] = {{"Begin", "期初"}, {"In", "入库"}, {"Out", "出库"}, {"End", "结余"}};
        for (const auto &side : sides) {
            const QString name = QLatin1String(side[0]);
            const QString title = QString::fromUtf8(side[1]);
            f.push_back(
                grouped(name + QStringLiteral("Amount"), title + QStringLiteral("数量"), {}, K::Quantity));
            f.push_back(
                grouped(name + QStringLiteral("UnitPrice"), title + QStringLiteral("单价"), {}, K::Price));
            f.push_back(
                grouped(name + QStringLiteral("Money"), title + QStringLiteral("金额"), {}, K::Money));
        }
        return f;
    }();
    return fields;
}

void SetMonthRunSource(MonthRunSource source) {
    g_monthRunSource = source;
}

SqlFragment PrepareInOutDetail(Database &db, const InOutPeriod &period) {
    refuseUnknownCodes(db, period);
    SqlFragment out = pairsStatement(db, InOutKind::Detail, period);
    QStringList columns{QStringLiteral("p.WarehouseID"),
                        QStringLiteral("p.LbID"),
                        QStringLiteral("w.Name as WarehouseName"),
                        QStringLiteral("t.Name as LbName"),
                        QStringLiteral("p.StuffID"),
                        QStringLiteral("s.Name as StuffName"),
                        QStringLiteral("s.Specs"),
                        QStringLiteral("s.Unit"),
                        QStringLiteral("s.Cksj as UnitPrice"),
                        QStringLiteral("p.BA as BeginAmount"),
                        QStringLiteral("p.BM as BeginMoney")};
    // The closing adds the increase codes to the opening balance first, then takes the decrease
    // codes off, in the order of the columns.
    QString endAmount = QStringLiteral("coalesce(p.BA, 0)");
    QString endMoney = QStringLiteral("coalesce(p.BM, 0)");
    for (int i = 0; i < DetailMovementCodes().size(); ++i) {
        const QString code = DetailMovementCodes().at(i);
        const QString sign = i < 5 ? QStringLiteral(" + ") : QStringLiteral(" - ");
        columns << QStringLiteral("p.") + quoted(detailFigure(code, false))
                << QStringLiteral("p.") + quoted(detailFigure(code, true));
        endAmount += sign + QStringLiteral("coalesce(p.%1, 0)").arg(quoted(detailFigure(code, false)));
        endMoney += sign + QStringLiteral("coalesce(p.%1, 0)").arg(quoted(detailFigure(code, true)));
    }
    columns << endAmount + QStringLiteral(" as EndAmount") << endMoney + QStringLiteral(" as EndMoney");
    out += QStringLiteral("select ") + columns.join(QStringLiteral(", ")) + QLatin1Char(' ') +
           QString::fromLatin1(kNames) + QStringLiteral("order by p.WarehouseID, p.StuffID");
    return out;
}

SqlFragment PrepareInOutSummary(Database &db, const InOutPeriod &period) {
    SqlFragment out = pairsStatement(db, InOutKind::Summary, period);
    // A unit price is the group's money over its amount, and stays empty where the amount is 0.
    const auto price = [](const QString &side) {
        return QStringLiteral(
                   "case when %1Amount <> 0 then coalesce(%1Money, 0) / %1Amount end as %1UnitPrice")
            .arg(side);
    };
    out +=
        QStringLiteral("select WarehouseID, LbID, WarehouseName, LbName, StuffID, StuffName, Specs, Unit, "
                       "BeginAmount, %1, BeginMoney, InAmount, %2, InMoney, OutAmount, %3, OutMoney, "
                       "EndAmount, %4, EndMoney from ("
                       "select p.WarehouseID, p.LbID, w.Name as WarehouseName, t.Name as LbName, p.StuffID, "
                       "s.Name as StuffName, s.Specs, s.Unit, p.BA as BeginAmount, p.BM as BeginMoney, "
                       "p.InAmount, p.InMoney, p.OutAmount, p.OutMoney, "
                       "coalesce(p.BA, 0) + coalesce(p.InAmount, 0) - coalesce(p.OutAmount, 0) as EndAmount, "
                       "coalesce(p.BM, 0) + coalesce(p.InMoney, 0) - coalesce(p.OutMoney, 0) as EndMoney ")
            .arg(price(QStringLiteral("Begin")), price(QStringLiteral("In")), price(QStringLiteral("Out")),
                 price(QStringLiteral("End"))) +
        QString::fromLatin1(kNames) + QStringLiteral(") r order by WarehouseID, StuffID");
    return out;
}

// ---- Results ------------------------------------------------------------------------------------------

int StockReportResult::fieldIndex(const QString &name) const {
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant StockReportResult::value(int row, const QString &field) const {
    const int i = fieldIndex(field);
    return i < 0 || row < 0 || row >= rows.size() ? QVariant() : rows.at(row).at(i);
}

namespace {

// Turns the cells of a report column into the values the report hands out: text as text, dates as
// dates, every other kind as a double. A text equal to the column's previous one shares its string:
// warehouse, category and unit repeat from row to row.
class ReportColumnReader {
public:
    ReportColumnReader(const Dialect &dialect, K kind) : m_dialect(&dialect), m_kind(kind) {}

    // Appends the cell's value to the row, built in place.
    void appendTo(QVector<QVariant> &row, const SqlCell &cell) {
        const bool number = m_kind != K::Text && m_kind != K::Date;
        switch (cell.kind) {
        case SqlCell::Kind::Null:
            row.emplaceBack();
            return;
        case SqlCell::Kind::Real:
            if (number)
                return void(row.emplaceBack(cell.real));
            break;
        case SqlCell::Kind::Integer:
            if (number)
                return void(row.emplaceBack(double(cell.integer)));
            break;
        case SqlCell::Kind::Text:
            if (m_kind == K::Text)
                return void(row.emplaceBack(text(cell)));
            break;
        default:
            break;
        }
        const QVariant v = cell.toVariant();
        if (m_kind == K::Text)
            row.emplaceBack(v.toString());
        else
            row.emplaceBack(m_kind == K::Date ? m_dialect->fromDb(v, true) : QVariant(v.toDouble()));
    }

private:
    const QString &text(const SqlCell &cell) {
        if (!m_lastValid || m_lastBytes.compare(0, std::string::npos, cell.data, size_t(cell.size)) != 0) {
            m_lastBytes.assign(cell.data, size_t(cell.size)); // keeps its buffer: no allocation
            m_last = QString::fromUtf8(cell.data, cell.size);
            m_lastValid = true;
        }
        return m_last;
    }

    const Dialect *m_dialect;
    K m_kind;
    bool m_lastValid = false;
    std::string m_lastBytes;
    QString m_last;
};

} // namespace

StockReportResult RunStockReport(Database &db, const SqlFragment &statement,
                                 const QVector<ReportField> &fields) {
    StockReportResult result;
    result.fields = fields;
    const std::unique_ptr<ResultReader> reader = ResultReader::exec(db, statement.sql, statement.values);
    const QSqlRecord &record = reader->record();
    QVector<int> columnOf(fields.size(), -1);
    for (int i = 0; i < fields.size(); ++i) {
        columnOf[i] = record.indexOf(fields.at(i).sourceColumn());
        if (columnOf[i] < 0)
            columnOf[i] = record.indexOf(fields.at(i).sourceColumn().toLower());
        if (columnOf[i] < 0)
            throw DbError(QStringLiteral("报表缺少字段 %1").arg(fields.at(i).name), statement.sql);
    }
    std::vector<ReportColumnReader> columns;
    for (const ReportField &field : fields)
        columns.emplace_back(db.dialect(), field.kind);
    while (reader->next()) {
        QVector<QVariant> row;
        row.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            columns[i].appendTo(row, reader->cell(columnOf[i]));
        result.rows.push_back(std::move(row));
    }
    return result;
}
