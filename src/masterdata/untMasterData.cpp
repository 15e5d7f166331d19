/*
 * Helpers shared by the master data screens: code generation, LIKE search building, item look-ups,
 * mnemonic codes and list printing. ContainsPattern feeds ContainsAnyCondition, and
 * QuickSearchStatement joins that with a caller's condition and the Stop filter. The returned
 * SqlFragment keeps its placeholder values in the same order as the question marks.
 */
#include "untMasterData.h"

#include "untBase.h"
#include "untDataSet.h"
#include "untDb.h"
#include "untDialect.h"
#include "untGDI.h"
#include "untPrint.h"

QString NextMasterCode(TQuery &query, const QString &table, int digits, bool swallowErrors) {
    const QString sql =
        QStringLiteral("select max(ID) from %1 where %2")
            .arg(table, query.database().dialect().digitsOnlyCondition(QStringLiteral("ID"), digits));
    // openSql runs the statement without letting a failure through; setSql followed by open lets a
    // failure throw.
    if (swallowErrors) {
        query.openSql(sql);
    } else {
        query.setSql(sql);
        query.open();
    }
    const QString largest = query.value(0).toString().trimmed();
    query.close();
    // Example with three digits: a largest code of "041" gives "042". A largest of "999" gives
    // "1000", because the width only pads and never cuts. No code at all gives "001".
    const int number = largest.isEmpty() ? 1 : largest.toInt() + 1;
    return QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0'));
}

QString ContainsPattern(const QString &text) {
    QString escaped = text;
    // The backslash is doubled first, so the backslashes added before % and _ are not doubled
    // again: "5%_a" becomes "%5\%\_a%".
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

SqlFragment ContainsAnyCondition(const QStringList &fields, const QString &text) {
    SqlFragment condition;
    QStringList parts;
    const QString pattern = ContainsPattern(text);
    for (const QString &field : fields) {
        parts << field + QStringLiteral(" like ? escape '\\'");
        // Each field gets its own copy of the pattern, because every question mark needs its own
        // value. Fields ID and Name give "(ID like ? escape '\' or Name like ? escape '\')" with
        // two values.
        condition.values << pattern;
    }
    condition.sql = QLatin1Char('(') + parts.join(QStringLiteral(" or ")) + QLatin1Char(')');
    return condition;
}

SqlFragment QuickSearchStatement(const Dialect &dialect, const QString &select, const SqlFragment &condition,
                                 const QString &text, bool activeOnly, const QString &orderColumn) {
    QStringList conditions;
    // The caller's values come first because its condition is the first part of the where clause.
    SqlFragment statement{select, condition.values};
    if (!condition.sql.trimmed().isEmpty())
        conditions << condition.sql;
    if (!text.isEmpty()) {
        const SqlFragment search = ContainsAnyCondition(
            {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("PYJM"), QStringLiteral("WBJM")},
            text);
        conditions << search.sql;
        statement.values << search.values;
    }
    if (activeOnly)
        conditions << QStringLiteral("[Stop] = 0");
    if (!conditions.isEmpty())
        statement.sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    // Without search text the plain column is used; with text, the dialect's form that avoids the
    // index.
    if (!orderColumn.isEmpty())
        statement.sql += QStringLiteral(" order by ") +
                         (text.isEmpty() ? orderColumn : dialect.orderWithoutIndex(orderColumn));
    return statement;
}

void PrintCategoryList(QWidget *owner) {
    PrintRequest request;
    request.owner = owner;
    request.caption = QStringLiteral("物品类别打印预览");
    request.templateName = QStringLiteral("wp2");
    request.masterQuery = QStringLiteral(" select * from CodeTree where Code = 'Wllb' order by ID ");
    // The preview opens even when there are no categories.
    request.skipWhenEmpty = false;
    PrintReport(request);
}

void DeclareItemLookups(TDataSet *items, TDataSet *categories, TDataSet *warehouses) {
    categories->setSql(QStringLiteral("select * from CodeTree where Code = 'Wllb'"));
    // LbName shows the Name of the category whose ID equals the item's LbID; CkName does the same
    // for CkID against the warehouses.
    items->addLookupField(QStringLiteral("LbName"), {QStringLiteral("LbID")}, categories,
                          {QStringLiteral("ID")}, QStringLiteral("Name"));
    if (warehouses) {
        warehouses->setSql(QStringLiteral("select * from Ck"));
        items->addLookupField(QStringLiteral("CkName"), {QStringLiteral("CkID")}, warehouses,
                              {QStringLiteral("ID")}, QStringLiteral("Name"));
    }
}

void SetMnemonicCodes(TDataSet &ds) {
    const QString name = ds.value(QStringLiteral("Name")).toString();
    ds.setValue(QStringLiteral("PYJM"), GetHZPY(name, 20));
    ds.setValue(QStringLiteral("WBJM"), GetWBBM(name));
}

void PrintDataSetList(QWidget *owner, const QString &caption, const QString &templateName,
                      const TDataSet &ds) {
    // The data set is wrapped as the report source that PrintList reads.
    const DataSetReportSource source(ds);
    PrintList(owner, caption, templateName, source);
}
