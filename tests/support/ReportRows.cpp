/*
 * Compares a program's report result with an expected one and describes the first mismatch as one
 * readable line. Row counts are checked first, then every cell in row order. The field kinds of
 * the program's result decide how each pair of cells compares. A missing value and a null value
 * count as the same blank, and the message locates the bad cell by row index, warehouse, item and
 * field name.
 */
#include "ReportRows.h"

bool BlankReportValue(const QVariant &v) {
    return !v.isValid() || v.isNull();
}

namespace {

// A blank matches only another blank. Otherwise the kind decides: as Text "1.0" and "1" differ,
// but under a numeric kind both read as 1 and match.
bool sameValue(ReportValueKind kind, const QVariant &a, const QVariant &b) {
    if (BlankReportValue(a) || BlankReportValue(b))
        return BlankReportValue(a) == BlankReportValue(b);
    switch (kind) {
    case ReportValueKind::Text:
        return a.toString() == b.toString();
    case ReportValueKind::Date:
        return a.toDateTime() == b.toDateTime();
    default:
        return a.toDouble() == b.toDouble();
    }
}

// Blanks print as "<empty>" so the message shows which side lacked a value.
QString shown(const QVariant &v) {
    return BlankReportValue(v) ? QStringLiteral("<empty>") : v.toString();
}

} // namespace

QString FirstReportDifference(const StockReportResult &program, const StockReportResult &expected) {
    if (program.rows.size() != expected.rows.size())
        return QStringLiteral("rows: %1 instead of %2").arg(program.rows.size()).arg(expected.rows.size());
    // Both results are indexed with the program's field list, so the expected rows must have the
    // same column layout.
    for (int r = 0; r < program.rows.size(); ++r)
        for (int c = 0; c < program.fields.size(); ++c) {
            const QVariant &a = program.rows[r][c];
            const QVariant &b = expected.rows[r][c];
            if (!sameValue(program.fields[c].kind, a, b))
                return QStringLiteral("row %1 (%2/%3) field %4: %5 instead of %6")
                    .arg(r)
                    .arg(program.value(r, QStringLiteral("WarehouseID")).toString(),
                         program.value(r, QStringLiteral("StuffID")).toString(), program.fields[c].name,
                         shown(a), shown(b));
        }
    // An empty string is how callers such as SameReportRows tell that nothing differs.
    return {};
}
