/*
 * Describes the eight movement reports as data and turns a description plus a query into one SQL
 * statement. buildReports assembles each report from shared filter, grouping and column helpers,
 * and MovementReports builds that list once, on its first call. Look-ups by report name, filter
 * key and grouping key walk the list. MovementReportSql nests three selects: the innermost sums
 * each side's Amount and Money per key over the dated, filtered, non-cancelled lines; the middle
 * one turns the sums into In, Out and End columns; the outer one adds unit prices and names and
 * emits the fixed column set of kResultColumns. MovementReportFields describes those same columns
 * for the grid, and MovementInfoText builds the printout's filter line.
 */
#include "untMovementReports.h"

#include "untDates.h"
#include "untDialect.h"

#include <QDateTime>
#include <QLocale>

namespace {

// Captions and labels are UTF-8 literals, so they are decoded as UTF-8; the ASCII identifiers
// elsewhere go through QLatin1String instead.
QString s(const char *text) {
    return QString::fromUtf8(text);
}

// Each list query yields (ID, Name) pairs for filling a filter's visible box and its hidden ID
// partner.
const char *const kWarehouseList = " select ID, Name from [CK] ";
const char *const kCategoryList =
    " select ID , Name from CodeTree where [Code] = 'Wllb' order by Parent, ID ";
const char *const kItemList = " select ID , Name from Stuff order by LbID, ID ";

// A filter whose boxes are `names` and its hidden ID partner `ids` (none for fixed items).
MovementFilter filter(const char *key, const char *label, const char *names, const char *ids,
                      const char *listSql, const char *allText, const char *condition) {
    // Brace order follows MovementFilter's fields: key, label, namesBox, idsBox, listSql, allText,
    // then fixed (left empty), then condition.
    return {s(key),     s(label), QLatin1String(names), QLatin1String(ids), s(listSql),
            s(allText), {},       s(condition)};
}

// The default box names serve most reports; the transfer detail builds its two warehouse filters
// itself so that they can use different boxes and conditions.
MovementFilter warehouseFilter(const char *names = "cbbCKMC", const char *ids = "cbbCKID") {
    return filter("warehouse", "仓库", names, ids, kWarehouseList, "<--全部仓库-->", " and WarehouseID = ?");
}
MovementFilter categoryFilter() {
    return filter("category", "类别", "cbbLBName", "cbbLBID", kCategoryList, "<--全部类别-->",
                  " and StuffID in (select ID from Stuff where LbID = ?)");
}
MovementFilter itemFilter() {
    return filter("item", "物品", "cbbWBName", "cbbWBID", kItemList, "<--全部物品-->", " and StuffID = ?");
}
MovementFilter handlerFilter(const char *label, const char *headerTable, const char *allText) {
    // The list query is filled in after construction because it depends on the header table. For
    // example, "WlrkMaster" offers only employees that appear as JbrID in that table.
    MovementFilter f = filter("handler", label, "cbbJbrName", "cbbJbrID", "", allText, " and JbrID = ?");
    f.listSql = QStringLiteral(" select ID , Name from Employee where ID in (select distinct JbrID from %1) ")
                    .arg(QLatin1String(headerTable));
    return f;
}
// Everything derives from the arguments. For example, ("supplier", "供应商", "供应商", "SupplierID")
// lists Client rows of that Type, shows "<--全部供应商-->" as item 0, and adds " and SupplierID = ?".
MovementFilter partnerFilter(const char *key, const char *label, const char *type, const char *column) {
    MovementFilter f = filter(key, label, "cbbName", "cbbID", "", "", "");
    f.listSql = QStringLiteral(" select ID, Name from [Client] where [Type] = '%1' ").arg(s(type));
    f.allText = QStringLiteral("<--全部%1-->").arg(s(label));
    f.condition = QStringLiteral(" and %1 = ?").arg(QLatin1String(column));
    return f;
}
MovementFilter kindFilter() {
    // Has no list query and no ID box; the fixed item texts themselves are the values bound to
    // [Kind].
    MovementFilter f = filter("kind", "单据", "cbbKind", "", "", "<全部>", " and [Kind] = ?");
    f.fixed = {s("组装单"), s("拆卸单")};
    return f;
}

MovementGrouping grouping(const char *key, const char *caption, const char *column,
                          NameLookup lookup = NameLookup::None) {
    MovementGrouping g{s(key), s(caption), QLatin1String(column), lookup, false};
    // isDate is derived from the key, not the column, so only the grouping keyed "date" skips the
    // coalesce and gets the date-text key in MovementReportSql.
    g.isDate = g.key == QLatin1String("date");
    return g;
}

// The groupings every summary offers around its own partner or warehouse ones.
QVector<MovementGrouping> groupings(const QVector<MovementGrouping> &own, const char *handlerCaption) {
    // Date always comes first, then the report's own groupings, then the shared ones. The first
    // own grouping therefore sits at index 1, which is why every summary sets defaultGrouping to
    // 1.
    QVector<MovementGrouping> out{grouping("date", "按日期汇总", "[Date]")};
    out += own;
    out << grouping("item", "按物品汇总", "StuffID", NameLookup::Item)
        << grouping("unit", "按单位汇总", "Unit") << grouping("specs", "按规格汇总", "Specs")
        << grouping("handler", handlerCaption, "JbrID", NameLookup::Employee)
        << grouping("creator", "按制单人汇总", "Creator");
    return out;
}

QStringList texts(std::initializer_list<const char *> items) {
    QStringList out;
    for (const char *item : items)
        out << s(item);
    return out;
}

// Parallel arrays of four entries; columns() walks both with the same index up to 4.
const char *const kItemColumns[] = {"StuffID", "StuffName", "Specs", "Unit"};
const char *const kItemCaptions[] = {"物品编码", "物品名称", "规格", "单位"};

// The value columns a detail and its summary share, with their captions.
struct ValueColumns {
    QStringList fields;
    QStringList captions;
};

// Keeps shownColumns and shownCaptions the same length, as pairs. grouped and transferRoutes must
// already be set on r, since they decide the leading X1 (or X1 and X2) columns. A grouped report's
// X1 caption is left empty here, and MovementReportFields replaces it with the grouping's noun.
void columns(MovementReport &r, bool withItem, const ValueColumns &values) {
    if (r.grouped) {
        r.shownColumns << QStringLiteral("X1");
        r.shownCaptions << QString();
    }
    if (r.transferRoutes) {
        r.shownColumns << QStringLiteral("X1") << QStringLiteral("X2");
        r.shownCaptions << s("调出仓库") << s("调入仓库");
    }
    if (withItem)
        for (int i = 0; i < 4; ++i) {
            r.shownColumns << QLatin1String(kItemColumns[i]);
            r.shownCaptions << s(kItemCaptions[i]);
        }
    r.shownColumns += values.fields;
    r.shownCaptions += values.captions;
}

QVector<MovementReport> buildReports() {
    QVector<MovementReport> out;
    // Sets only the fields that every report has. Because r is reassigned from a fresh
    // MovementReport for each report, filters, groupings, columns, transferRoutes and infoLead
    // never carry over from the previous one.
    const auto base = [](const char *name, const char *caption, const char *object, const char *table,
                         const char *dateLabel, std::initializer_list<const char *> in, MovementNet net,
                         bool grouped, const char *templateName, const char *printCaption) {
        MovementReport r;
        r.name = QLatin1String(name);
        r.caption = s(caption);
        r.objectName = QLatin1String(object);
        r.linesTable = QLatin1String(table);
        r.dateLabel = s(dateLabel);
        r.inCodes = texts(in);
        r.net = net;
        r.grouped = grouped;
        r.templateName = QLatin1String(templateName);
        r.printCaption = s(printCaption);
        return r;
    };

    // The same field names serve both families. Receipts show the In side first with Out as
    // returns, and issues show the reverse, matching their InMinusOut and OutMinusIn nets.
    const ValueColumns receiptValues{
        texts({"InAmount", "InMoney", "OutAmount", "OutMoney", "EndAmount", "EndUnitPrice", "EndMoney"}),
        texts({"入库数量", "入库金额", "退库数量", "退库金额", "实入数量", "单价", "实入金额"})};
    const ValueColumns issueValues{
        texts({"OutAmount", "OutMoney", "InAmount", "InMoney", "EndAmount", "EndUnitPrice", "EndMoney"}),
        texts({"出库数量", "出库金额", "退回数量", "退回金额", "实出数量", "单价", "实出金额"})};
    const ValueColumns transferValues{texts({"EndAmount", "EndUnitPrice", "EndMoney"}),
                                      texts({"调拔数量", "单价", "调拔金额"})};
    const ValueColumns assemblyValues{
        texts({"InAmount", "InUnitPrice", "InMoney", "OutAmount", "OutUnitPrice", "OutMoney"}),
        texts({"入库数量", "入库单价", "入库金额", "出库数量", "出库单价", "出库金额"})};

    // Receipts
    MovementReport r = base("receipt-detail", "入库明细表", "frmRktj", "WlrkList", "入库日期从", {"*001"},
                            MovementNet::InMinusOut, false, "rk3", "入库明细表打印预览");
    // One supplier filter is shared by the detail and the summary, so both bind the same
    // SupplierID condition.
    const MovementFilter supplier = partnerFilter("supplier", "供应商", "供应商", "SupplierID");
    r.filters = {warehouseFilter(), supplier, categoryFilter()};
    columns(r, true, receiptValues);
    r.infoKeys = texts({"supplier", "warehouse"});
    out << r;

    r = base("receipt-summary", "入库汇总表", "frmRktj2", "WlrkList", "日期", {"*001"},
             MovementNet::InMinusOut, true, "rk4", "入库汇总表打印预览");
    r.filters = {warehouseFilter(), supplier, itemFilter(),
                 handlerFilter("经办人", "WlrkMaster", "<--全部经办人-->")};
    r.groupings = groupings({grouping("supplier", "按供应商汇总", "SupplierID", NameLookup::Supplier),
                             grouping("warehouse", "按仓库汇总", "WarehouseID", NameLookup::Warehouse)},
                            "按经办人汇总");
    // Index 1 is the supplier grouping, the first entry after the leading date grouping.
    r.defaultGrouping = 1;
    columns(r, false, receiptValues);
    r.infoKeys = texts({"supplier", "warehouse", "item", "handler"});
    out << r;

    // Issues
    const MovementFilter client = partnerFilter("client", "客户", "客户", "ClientID");
    r = base("issue-detail", "出库明细表", "frmCktj", "WlckList", "出库日期从", {"*004"},
             MovementNet::OutMinusIn, false, "ck3", "出库明细表打印预览");
    r.filters = {warehouseFilter(), client, categoryFilter()};
    columns(r, true, issueValues);
    r.infoKeys = texts({"client", "warehouse"});
    out << r;

    r = base("issue-summary", "出库汇总表", "frmCktj2", "WlckList", "日期", {"*004"}, MovementNet::OutMinusIn,
             true, "ck4", "出库汇总表打印预览");
    r.filters = {warehouseFilter(), client, itemFilter(),
                 handlerFilter("领用人", "WlckMaster", "<--全部领用人-->")};
    r.groupings = groupings({grouping("client", "按客户汇总", "ClientID", NameLookup::Client),
                             grouping("warehouse", "按仓库汇总", "WarehouseID", NameLookup::Warehouse)},
                            "按领用人汇总");
    r.defaultGrouping = 1;
    columns(r, false, issueValues);
    r.infoKeys = texts({"client", "warehouse", "item", "handler"});
    out << r;

    // Transfers
    r = base("transfer-detail", "调拔明细表", "frmTptj", "WltpList", "调拔日期从", {}, MovementNet::EndOnly,
             false, "tp3", "调拔明细表打印预览");
    // Set before columns() is called so that the X1 and X2 warehouse-name columns are added, and
    // so that MovementReportSql keys the rows on (out-warehouse, in-warehouse, item).
    r.transferRoutes = true;
    // The two warehouse filters use different box pairs and conditions, one for each side of the
    // transfer.
    const MovementFilter outWarehouse = filter("out-warehouse", "调出仓库", "cbbName", "cbbID",
                                               kWarehouseList, "<--全部仓库-->", " and OutWarehouseID = ?");
    const MovementFilter inWarehouse = filter("in-warehouse", "调入仓库", "cbbCKMC", "cbbCKID",
                                              kWarehouseList, "<--全部仓库-->", " and InWarehouseID = ?");
    r.filters = {outWarehouse, inWarehouse};
    columns(r, true, transferValues);
    r.infoKeys = texts({"out-warehouse", "in-warehouse"});
    out << r;

    r = base("transfer-summary", "调拔汇总表", "frmTptj2", "WltpList", "日期", {}, MovementNet::EndOnly, true,
             "tp4", "调拨汇总表打印预览");
    MovementFilter eitherWarehouse = warehouseFilter();
    // Two placeholders, so MovementReportSql binds the chosen warehouse twice and keeps a line
    // moved out of it or into it. The key stays "warehouse", which infoKeys below relies on.
    eitherWarehouse.condition = QStringLiteral(" and (OutWarehouseID = ? or InWarehouseID = ?)");
    r.filters = {eitherWarehouse, itemFilter(), handlerFilter("经办人", "WltpMaster", "<--全部经办人-->")};
    r.groupings =
        groupings({grouping("out-warehouse", "按调出仓库汇总", "OutWarehouseID", NameLookup::Warehouse),
                   grouping("in-warehouse", "按调入仓库汇总", "InWarehouseID", NameLookup::Warehouse)},
                  "按经办人汇总");
    r.defaultGrouping = 1;
    columns(r, false, transferValues);
    r.infoKeys = texts({"warehouse", "item", "handler"});
    out << r;

    // Assembly and disassembly
    r = base("assembly-detail", "组装拆卸明细表", "frmZzcxtj", "ZzcxList", "日期从", {"*008", "*010"},
             MovementNet::SidesOnly, false, "zzcx3", "组装拆卸明细表打印预览");
    r.filters = {kindFilter(), warehouseFilter()};
    columns(r, true, assemblyValues);
    // Makes the printout's filter line start with the kind filter's label and text, before the
    // dates.
    r.infoLead = QStringLiteral("kind");
    r.infoKeys = texts({"warehouse"});
    out << r;

    r = base("assembly-summary", "组装拆卸汇总表", "frmZzcxtj2", "ZzcxList", "日期", {"*008", "*010"},
             MovementNet::SidesOnly, true, "zzcx4", "组装拆卸汇总表打印预览");
    r.filters = {warehouseFilter(), kindFilter(), itemFilter(),
                 handlerFilter("经办人", "ZzcxMaster", "<--全部经办人-->")};
    // Has no name look-up, so a row's X1 shows the kind text itself.
    r.groupings = groupings({grouping("kind", "按单据类别汇总", "[Kind]"),
                             grouping("warehouse", "按仓库汇总", "WarehouseID", NameLookup::Warehouse)},
                            "按经办人汇总");
    r.defaultGrouping = 1;
    columns(r, false, assemblyValues);
    r.infoLead = QStringLiteral("kind");
    r.infoKeys = texts({"warehouse", "item", "handler"});
    out << r;
    // Eight reports in the order appended: receipt, issue, transfer and assembly, each as detail
    // then summary.
    return out;
}

// Every column of the result set, with its kind.
struct ResultColumn {
    const char *name;
    ReportValueKind kind;
};
// The fixed result set that every statement from MovementReportSql produces, in exactly this
// order. MovementReportFields takes each column's kind from here and appends whichever ones are
// not shown.
const ResultColumn kResultColumns[] = {
    {"X1", ReportValueKind::Text},
    {"X2", ReportValueKind::Text},
    {"StuffID", ReportValueKind::Text},
    {"StuffName", ReportValueKind::Text},
    {"Specs", ReportValueKind::Text},
    {"Unit", ReportValueKind::Text},
    {"InAmount", ReportValueKind::Quantity},
    {"InMoney", ReportValueKind::Money},
    {"InUnitPrice", ReportValueKind::Price},
    {"OutAmount", ReportValueKind::Quantity},
    {"OutMoney", ReportValueKind::Money},
    {"OutUnitPrice", ReportValueKind::Price},
    {"EndAmount", ReportValueKind::Quantity},
    {"EndMoney", ReportValueKind::Money},
    {"EndUnitPrice", ReportValueKind::Price},
    {"OutWarehouseID", ReportValueKind::Text},
    {"InWarehouseID", ReportValueKind::Text},
    {"GroupKey", ReportValueKind::Text},
};

// Gives the comma-separated marks for an IN list: 3 gives "?, ?, ?", and 0 gives an empty string.
QString placeholders(int count) {
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// sum of the amount or money of the lines of one side; empty when the side has no line.
SqlFragment sideSum(const MovementReport &r, const char *side, const char *what) {
    // Sums the Amount or Money column of one side. With inCodes {"*008", "*010"}, the In side
    // becomes "sum(case when [Code] in (?, ?) then coalesce([Amount], 0) end) as InSAmount", with
    // both codes bound, and the Out side takes the else branch. EndOnly sums every line, with
    // nothing bound.
    const QString value = QStringLiteral("coalesce([%1], 0)").arg(QLatin1String(what));
    // the lines' sums are named InSAmount, OutSMoney, ...: the result's names come later
    const QString name = QLatin1String(side) + QStringLiteral("S") + QLatin1String(what);
    if (r.net == MovementNet::EndOnly)
        return {QStringLiteral("sum(%1) as %2").arg(value, name), {}};
    // side is a C string, so it is compared by content.
    const bool in = qstrcmp(side, "In") == 0;
    const QString codes = QStringLiteral("[Code] in (%1)").arg(placeholders(int(r.inCodes.size())));
    QVariantList values;
    for (const QString &code : r.inCodes)
        values << code;
    if (r.inCodes.isEmpty()) // no incoming code: every line is outgoing
        return {in ? QStringLiteral("cast(null as double precision) as %1").arg(name)
                   : QStringLiteral("sum(%1) as %2").arg(value, name),
                {}};
    // The codes travel with the fragment as its bound values, one for each placeholder in the IN
    // list.
    return {in ? QStringLiteral("sum(case when %1 then %2 end) as %3").arg(codes, value, name)
               : QStringLiteral("sum(case when %1 then null else %2 end) as %3").arg(codes, value, name),
            values};
}

// Reads the middle select's inputs, the InS/OutS/EndS sums, and treats a missing side as 0. For a
// receipt row with InSAmount 10 and OutSAmount null, the result is 10 - 0 = 10. SidesOnly has no
// net, so it gets a typed null.
QString netExpression(const MovementReport &r, const char *what) {
    const QString in = QStringLiteral("coalesce(InS%1, 0)").arg(QLatin1String(what));
    const QString out = QStringLiteral("coalesce(OutS%1, 0)").arg(QLatin1String(what));
    switch (r.net) {
    case MovementNet::InMinusOut:
        return in + QStringLiteral(" - ") + out;
    case MovementNet::OutMinusIn:
        return out + QStringLiteral(" - ") + in;
    case MovementNet::EndOnly:
        return QStringLiteral("EndS%1").arg(QLatin1String(what));
    case MovementNet::SidesOnly:
        break;
    }
    return QStringLiteral("cast(null as double precision)");
}

// For the prefix "t.In" this gives "case when t.InAmount <> 0 then t.InMoney / t.InAmount end". A
// zero or null amount yields null instead of a division; 5 units worth 100 give 20.
QString priceOf(const QString &side) {
    return QStringLiteral("case when %1Amount <> 0 then %1Money / %1Amount end").arg(side);
}

// A typed null fills the text columns a report does not use, so that every statement returns the
// full column set of kResultColumns.
const QString kNoText = QStringLiteral("cast(null as text)");

} // namespace

// "按供应商汇总" gives "供应商"; a caption without the prefix or the suffix comes back with only the parts
// present removed.
QString MovementGrouping::noun() const {
    QString text = caption;
    if (text.startsWith(QString::fromUtf8("按")))
        text.remove(0, 1);
    if (text.endsWith(QString::fromUtf8("汇总")))
        text.chop(2);
    return text;
}

const MovementFilter *MovementReport::filter(const QString &key) const {
    for (const MovementFilter &f : filters)
        if (f.key == key)
            return &f;
    return nullptr;
}

int MovementReport::groupingIndex(const QString &key) const {
    for (int i = 0; i < groupings.size(); ++i)
        if (groupings.at(i).key == key)
            return i;
    return -1;
}

const QVector<MovementReport> &MovementReports() {
    // A function-local static built on the first call. Pointers returned by FindMovementReport and
    // MovementReport::filter point into this vector, which is never modified afterwards.
    static const QVector<MovementReport> reports = buildReports();
    return reports;
}

const MovementReport *FindMovementReport(const QString &name) {
    for (const MovementReport &r : MovementReports())
        if (r.name == name)
            return &r;
    return nullptr;
}

// Shown columns come first, in grid order, with their kinds looked up in kResultColumns (Text for
// a name not listed). Every remaining result column follows, with no caption and titleButton off.
// An out-of-range grouping leaves a grouped report's X1 caption empty, whereas MovementReportSql
// clamps the index.
QVector<ReportField> MovementReportFields(const MovementReport &report, int grouping) {
    QVector<ReportField> fields;
    const auto kindOf = [](const QString &name) {
        for (const ResultColumn &c : kResultColumns)
            if (name == QLatin1String(c.name))
                return c.kind;
        return ReportValueKind::Text;
    };
    for (int i = 0; i < report.shownColumns.size(); ++i) {
        ReportField f;
        f.name = report.shownColumns.at(i);
        f.caption = report.shownCaptions.at(i);
        if (report.grouped && f.name == QLatin1String("X1") && grouping >= 0 &&
            grouping < report.groupings.size())
            f.caption = report.groupings.at(grouping).noun();
        f.kind = kindOf(f.name);
        fields << f;
    }
    for (const ResultColumn &c : kResultColumns)
        if (!report.shownColumns.contains(QLatin1String(c.name))) {
            ReportField f;
            f.name = QLatin1String(c.name);
            f.kind = c.kind;
            f.titleButton = false;
            fields << f;
        }
    return fields;
}

SqlFragment MovementReportSql(const MovementReport &r, const MovementQuery &q, const Dialect &dialect) {
    // The key columns the lines are grouped on.
    QStringList keys;
    const MovementGrouping *g = nullptr;
    if (r.grouped) {
        // Clamps the index: -1 picks the date grouping, and 99 picks the last of the seven. The
        // date column is grouped raw, while other columns are coalesced to '' so that null and
        // empty values form one group.
        g = &r.groupings.at(qBound(0, q.grouping, int(r.groupings.size()) - 1));
        keys << (g->isDate ? g->column : QStringLiteral("coalesce(%1, '')").arg(g->column));
    } else if (r.transferRoutes) {
        keys << QStringLiteral("OutWarehouseID") << QStringLiteral("InWarehouseID")
             << QStringLiteral("StuffID");
    } else {
        keys << QStringLiteral("StuffID");
    }
    QStringList keyColumns;
    // Each key is aliased K0, K1 and so on, so that the outer selects can refer to keys by
    // position whatever the column is.
    for (int i = 0; i < keys.size(); ++i)
        keyColumns << keys.at(i) + QStringLiteral(" as K%1").arg(i);

    SqlFragment lines{QStringLiteral("select ") + keyColumns.join(QStringLiteral(", ")), {}};
    for (const char *side : {"In", "Out", "End"}) {
        // Keeps only End for EndOnly, and only In and Out otherwise. For InMinusOut with side
        // "End", false != true makes the check true, so End is skipped.
        if ((r.net == MovementNet::EndOnly) != (qstrcmp(side, "End") == 0))
            continue;
        for (const char *what : {"Amount", "Money"}) {
            lines += QStringLiteral(", ") + sideSum(r, side, what);
        }
    }
    // The date condition appended next completes this clause; the period is the query's start and
    // end.
    lines += QStringLiteral(" from ") + r.linesTable + QStringLiteral(" where [Date]");
    lines += DateCondition(q.start, q.end);
    // Filters append in the report's order, so their bound values follow their placeholders. An
    // empty or missing value adds nothing, and every ? in a condition gets the same value, which
    // is how the either-warehouse filter binds twice.
    for (const MovementFilter &f : r.filters) {
        const QString value = q.filters.value(f.key);
        if (value.isEmpty())
            continue;
        SqlFragment condition{f.condition, {}};
        for (int i = 0; i < f.condition.count(QLatin1Char('?')); ++i)
            condition.values << value;
        lines += condition;
    }
    // Cancelled documents are excluded. Grouping repeats the key expressions themselves rather
    // than the K aliases.
    lines += QStringLiteral(" and [Cancel] = 0 group by ") + keys.join(QStringLiteral(", "));

    // The sides, then the net result of each row.
    const bool sides = r.net != MovementNet::EndOnly;
    // For EndOnly the inner select has no In or Out sums, so those columns become typed nulls.
    // Otherwise the sums pass through unchanged and stay null when a side had no lines; only the
    // net expression coalesces them.
    QStringList totals{sides ? QStringLiteral("InSAmount as InAmount")
                             : QStringLiteral("cast(null as double precision) as InAmount"),
                       sides ? QStringLiteral("InSMoney as InMoney")
                             : QStringLiteral("cast(null as double precision) as InMoney"),
                       sides ? QStringLiteral("OutSAmount as OutAmount")
                             : QStringLiteral("cast(null as double precision) as OutAmount"),
                       sides ? QStringLiteral("OutSMoney as OutMoney")
                             : QStringLiteral("cast(null as double precision) as OutMoney"),
                       netExpression(r, "Amount") + QStringLiteral(" as EndAmount"),
                       netExpression(r, "Money") + QStringLiteral(" as EndMoney")};
    QStringList keyNames;
    for (int i = 0; i < keys.size(); ++i)
        keyNames << QStringLiteral("K%1").arg(i);
    SqlFragment totalled = QStringLiteral("select ") + keyNames.join(QStringLiteral(", ")) +
                           QStringLiteral(", ") + totals.join(QStringLiteral(", ")) +
                           QStringLiteral(" from (") + lines + QStringLiteral(") l");

    // Assembly reports price each side separately and have no End price. The other reports price
    // only the net: 8 units worth 160 give 20.
    const QString inPrice = r.net == MovementNet::SidesOnly
                                ? priceOf(QStringLiteral("t.In"))
                                : QStringLiteral("cast(null as double precision)");
    const QString outPrice = r.net == MovementNet::SidesOnly
                                 ? priceOf(QStringLiteral("t.Out"))
                                 : QStringLiteral("cast(null as double precision)");
    const QString endPrice = r.net == MovementNet::SidesOnly
                                 ? QStringLiteral("cast(null as double precision)")
                                 : priceOf(QStringLiteral("t.End"));
    const QString numbers =
        QStringLiteral("t.InAmount, t.InMoney, %1 as InUnitPrice, t.OutAmount, t.OutMoney, "
                       "%2 as OutUnitPrice, t.EndAmount, t.EndMoney, %3 as EndUnitPrice")
            .arg(inPrice, outPrice, endPrice);

    SqlFragment out;
    // Detail branch. With transfer routes the keys are K0 (out-warehouse), K1 (in-warehouse) and
    // K2 (item); otherwise the item is K0. The left joins keep a row whose warehouse or item is
    // missing, with '' or null names, and rows are ordered by the raw keys.
    if (!r.grouped) {
        const QString routes =
            r.transferRoutes ? QStringLiteral("coalesce(wo.Name, '') as X1, coalesce(wi.Name, '') as X2, ")
                             : kNoText + QStringLiteral(" as X1, ") + kNoText + QStringLiteral(" as X2, ");
        const int item = r.transferRoutes ? 2 : 0;
        out = QStringLiteral("select ") + routes +
              QStringLiteral("t.K%1 as StuffID, s.Name as StuffName, s.Specs, s.Unit, ").arg(item) + numbers +
              (r.transferRoutes
                   ? QStringLiteral(", t.K0 as OutWarehouseID, t.K1 as InWarehouseID, ")
                   : QStringLiteral(", %1 as OutWarehouseID, %1 as InWarehouseID, ").arg(kNoText)) +
              kNoText + QStringLiteral(" as GroupKey from (") + totalled + QStringLiteral(") t ");
        if (r.transferRoutes)
            out += QStringLiteral("left join Ck wo on wo.ID = t.K0 left join Ck wi on wi.ID = t.K1 ");
        out += QStringLiteral("left join Stuff s on s.ID = t.K%1 order by ").arg(item);
        out += r.transferRoutes ? QStringLiteral("t.K0, t.K1, t.K2") : QStringLiteral("t.K0");
        return out;
    }

    // A grouped row's key as text, and its display name.
    QString key = QStringLiteral("t.K0");
    if (g->isDate) {
        // The dialect's sortable text is cut by position. When the time part from character 12 is
        // midnight, only the first ten characters (the day) remain; otherwise the first 19 remain
        // with T replaced by a space. A null date gives ''. This matches MovementDateLabel's
        // formats.
        const QString text = dialect.sortableDateTimeText(QStringLiteral("t.K0"));
        key =
            QStringLiteral(
                "case when t.K0 is null then '' when substr(%1, 12) = '00:00:00.000' then substr(%1, 1, 10) "
                "else replace(substr(%1, 1, 19), 'T', ' ') end")
                .arg(text);
    }
    SqlFragment join;
    QString name = key;
    switch (g->lookup) {
    case NameLookup::Supplier:
    case NameLookup::Client:
        // Suppliers and clients share one table, so the partner type is bound in the join. Its
        // value follows the values of totalled, just as the join's text does.
        join = SqlFragment{QStringLiteral("left join Client n on n.[Type] = ? and n.ID = t.K0 "),
                           {g->lookup == NameLookup::Supplier ? s("供应商") : s("客户")}};
        break;
    case NameLookup::Warehouse:
        join = SqlFragment{QStringLiteral("left join Ck n on n.ID = t.K0 "), {}};
        break;
    case NameLookup::Item:
        join = SqlFragment{QStringLiteral("left join Stuff n on n.ID = t.K0 "), {}};
        break;
    case NameLookup::Employee:
        join = SqlFragment{QStringLiteral("left join Employee n on n.ID = t.K0 "), {}};
        break;
    case NameLookup::None:
        break;
    }
    // When a look-up is used, a key with no matching row shows ''; without one, X1 shows the key
    // text itself.
    if (g->lookup != NameLookup::None)
        name = QStringLiteral("coalesce(n.Name, '')");
    // Ordering is by the raw key, so date groups sort by the stored value rather than by the label
    // text.
    out = QStringLiteral("select ") + name + QStringLiteral(" as X1, ") + kNoText +
          QStringLiteral(" as X2, ") +
          QStringLiteral("%1 as StuffID, %1 as StuffName, %1 as Specs, %1 as Unit, ").arg(kNoText) + numbers +
          QStringLiteral(", %1 as OutWarehouseID, %1 as InWarehouseID, ").arg(kNoText) + key +
          QStringLiteral(" as GroupKey from (") + totalled + QStringLiteral(") t ") + join +
          QStringLiteral("order by t.K0");
    return out;
}

QString MovementDateLabel(const QDateTime &value) {
    if (!value.isValid())
        return {};
    // Midnight drops the time part, matching the date key that MovementReportSql builds.
    if (value.time() == QTime(0, 0))
        return value.toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString MovementInfoText(const MovementReport &report, const QDate &start, const QDate &end,
                         const QMap<QString, QString> &texts) {
    QString info;
    // An empty infoLead matches no filter, since no filter has an empty key, so most reports start
    // with the dates.
    if (const MovementFilter *lead = report.filter(report.infoLead))
        info += lead->label + QLatin1Char(':') + texts.value(lead->key);
    // Dates use the default locale's short format. A key missing from texts prints its label
    // followed by empty text.
    const QLocale locale;
    info += QStringLiteral("日期:") + locale.toString(start, QLocale::ShortFormat) + QLatin1Char('/') +
            locale.toString(end, QLocale::ShortFormat);
    for (const QString &key : report.infoKeys)
        if (const MovementFilter *f = report.filter(key))
            info += QLatin1Char(' ') + f->label + QLatin1Char(':') + texts.value(key);
    return info;
}
