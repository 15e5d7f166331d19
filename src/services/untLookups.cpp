/*
 * Lookups against the shared Database: whether a value exists in a column, an employee's name, and
 * partner and employee records matched by code, name, pinyin or Wubi code. Each lookup throws
 * DbError when no shared database is connected. Table and column names are spliced into the SQL
 * only after a pattern check, and all values are bound to "?" placeholders.
 */
#include "untLookups.h"

#include "untDb.h"

#include <QRegularExpression>
#include <stdexcept>

namespace {

Database &shared() {
    Database *db = Database::shared();
    if (!db)
        throw DbError(QStringLiteral("数据库未连接"));
    return *db;
}

void requireIdentifier(const QString &name) {
    // Accepts only a letter or underscore followed by letters, digits and underscores, optionally
    // in brackets, since these names go into the SQL text and are not bound.
    static const QRegularExpression pattern(QStringLiteral("^\\[?[A-Za-z_][A-Za-z0-9_]*\\]?$"));
    if (!pattern.match(name).hasMatch())
        throw std::invalid_argument(("not an identifier: " + name).toStdString());
}

// The code, name, pinyin or Wubi code of a row equals the text.
const char *const kMatchesAnyCode = "(ID = ? or [Name] = ? or PYJM = ? or WBJM = ?)";

} // namespace

bool NumberExists(const QString &table, const QString &value, const QString &field) {
    requireIdentifier(table);
    requireIdentifier(field);
    // Returns true when at least one row matches; only the first row is fetched.
    QSqlQuery q = shared().exec(QStringLiteral("select 1 from %1 where %2 = ?").arg(table, field), {value});
    return q.next();
}

// Returns the first column of the result converted to text.
QString EmployeeName(const QString &employeeId) {
    return shared()
        .scalar(QStringLiteral("select [Name] from Employee where ID = ?"), {employeeId})
        .toString();
}

bool FindPartner(const QString &text, const QString &kind, PartnerInfo &out) {
    if (text.isEmpty())
        return false;
    QString sql = QStringLiteral("select ID, [Name], Linkman, Mp, [Add] from Client where ") +
                  QLatin1String(kMatchesAnyCode);
    // Four copies of the text, one for each placeholder of kMatchesAnyCode.
    QVariantList values{text, text, text, text};
    if (!kind.isEmpty()) {
        // With a kind given, the match is narrowed to partners of that Type.
        sql += QStringLiteral(" and [Type] = ?");
        values << kind;
    }
    QSqlQuery q = shared().exec(sql, values);
    const bool found = q.next();
    // Only the first matching row is used; on a miss, out is reset to an empty record.
    out = found ? PartnerInfo{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                              q.value(3).toString(), q.value(4).toString()}
                : PartnerInfo{};
    return found;
}

bool FindEmployee(const QString &text, bool includeStopped, EmployeeInfo &out) {
    if (text.isEmpty())
        return false;
    QString sql =
        QStringLiteral("select ID, [Name], DeptID from Employee where ") + QLatin1String(kMatchesAnyCode);
    // Unless includeStopped is set, employees whose Stop is not 0 are excluded.
    if (!includeStopped)
        sql += QStringLiteral(" and [Stop] = 0");
    QSqlQuery q = shared().exec(sql, {text, text, text, text});
    const bool found = q.next();
    out = found ? EmployeeInfo{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}
                : EmployeeInfo{};
    return found;
}
