/*
 * Resolves date presets into inclusive day ranges, supplies the current time, and builds bound
 * date conditions. CurrentDateTime is the single clock: a time set by setPinnedNow wins, then the
 * shared PostgreSQL connection's server time, then the local clock. Today, FirstDayOfMonth and the
 * one-argument ResolveDatePreset all derive from it, so pinning fixes every preset. The
 * two-argument ResolveDatePreset takes the day explicitly and touches no database.
 */
#include "untDates.h"

#include "untDb.h"
#include "untNumbers.h"

#include <stdexcept>

namespace {

// Invalid when default-constructed or after clearPinnedNow, which CurrentDateTime reads as not
// pinned.
QDateTime g_pinned;

// dayOfWeek runs from 1 (Monday) to 7 (Sunday): a Wednesday steps back 2 days, a Sunday 6.
QDate mondayOf(const QDate &day) {
    return day.addDays(1 - day.dayOfWeek());
}
QDate firstOfMonth(const QDate &day) {
    return QDate(day.year(), day.month(), 1);
}
QDate lastOfMonth(const QDate &day) {
    return QDate(day.year(), day.month(), day.daysInMonth());
}

DateRange monthRange(int year, int month) {
    const QDate first(year, month, 1);
    return {first, lastOfMonth(first)};
}

// A caption such as "3月": the text without its last character is the month number.
DateRange monthCaptionRange(const QString &caption, const QDate &today) {
    // For "3月" this keeps "3", and for "12月" it keeps "12"; an empty caption leaves empty text,
    // which fails toInt and throws.
    const QString number = caption.left(caption.size() - 1);
    bool ok = false;
    const int month = number.toInt(&ok);
    if (!ok || month < 1 || month > 12)
        throw ConversionError(number);
    return monthRange(today.year(), month);
}

} // namespace

void setPinnedNow(const QDateTime &now) {
    g_pinned = now;
}
void clearPinnedNow() {
    g_pinned = QDateTime();
}

QDateTime CurrentDateTime() {
    if (g_pinned.isValid())
        return g_pinned;
    Database *db = Database::shared();
    if (db && db->kind() == Dialect::Kind::Postgres) {
        // This is one server round trip on every call; a shared SQLite connection falls through to
        // the local clock instead.
        const QVariant v = db->scalar(QStringLiteral("select ") + db->dialect().currentTimeExpression());
        return db->dialect().fromDb(v, true).toDateTime();
    }
    return QDateTime::currentDateTime();
}

QDate Today() {
    return CurrentDateTime().date();
}

QDate FirstDayOfMonth() {
    return firstOfMonth(Today());
}

DateRange ResolveDatePreset(const QString &caption) {
    return ResolveDatePreset(caption, Today());
}

DateRange ResolveDatePreset(const QString &caption, const QDate &today) {
    const QString c = caption;
    if (c == QStringLiteral("昨天"))
        return {today.addDays(-1), today.addDays(-1)};
    if (c == QStringLiteral("今天"))
        return {today, today};
    if (c == QStringLiteral("上周"))
        return {mondayOf(today).addDays(-7), mondayOf(today).addDays(-1)};
    if (c == QStringLiteral("本周"))
        return {mondayOf(today), mondayOf(today).addDays(6)};
    // For any day of March, the day before the 1st is the last of February (28 or 29), so the
    // range runs from February 1 to that day.
    if (c == QStringLiteral("上月")) {
        const QDate last = firstOfMonth(today).addDays(-1);
        return {firstOfMonth(last), last};
    }
    if (c == QStringLiteral("本月"))
        return {firstOfMonth(today), lastOfMonth(today)};
    if (c == QStringLiteral("上年度"))
        return {QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)};
    if (c == QStringLiteral("本年度"))
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    if (c == QStringLiteral("最近一周"))
        return {today.addDays(-7), today};
    if (c == QStringLiteral("最近一月"))
        return {today.addDays(-30), today};
    if (c == QStringLiteral("最近一年"))
        return {today.addDays(-365), today};
    if (c == QStringLiteral("全部日期"))
        return {QDate(2000, 1, 1), today};
    return monthCaptionRange(c, today);
}

SqlFragment DateCondition(const QDate &first, const QDate &second) {
    if (!first.isValid())
        throw std::invalid_argument("date condition without a valid first date");
    if (!second.isValid())
        return {QStringLiteral(" ? "), {first}};
    return {QStringLiteral(" between ? and ? "), {first, second}};
}
