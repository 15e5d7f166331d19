#pragma once

#include "untQuery.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// The current time, the date presets of the list and report screens, and date conditions.

// Current-time source: the server's clock on the shared PostgreSQL connection (GetServerTime()),
// the local clock otherwise. A database error propagates (DbError). A pinned time wins over both.
QDateTime CurrentDateTime();
// The date part of CurrentDateTime().
QDate Today();
// The first day of the month of CurrentDateTime().
QDate FirstDayOfMonth();

// Pins the clock (tests); an invalid date-time releases it.
void setPinnedNow(const QDateTime &now);
void clearPinnedNow();

// A whole-day range, both ends included.
struct DateRange {
    QDate start;
    QDate end;
    bool operator==(const DateRange &o) const { return start == o.start && end == o.end; }
};

// Date-preset resolver: "昨天", "今天", "上周", "本周", "上月", "本月", "上年度", "本年度", "最近一周",
// "最近一月", "最近一年", "全部日期", or a month caption such as "3月" (that month of the current
// year). Weeks start on Monday. A caption that is none of these and whose text before the last
// character is not a month number throws ConversionError.
DateRange ResolveDatePreset(const QString &caption);
DateRange ResolveDatePreset(const QString &caption, const QDate &today);

// Date-condition builder: the part of a condition that follows a date column and its comparison,
// with the dates bound as date-times at 00:00. With a second date: " between ? and ? " (so a row of
// the second day is included only when its time is 00:00, as with date literals); without one:
// " ? " (callers write the comparison in front, for example "[Date] < " or "[Date] = ").
// An invalid first date throws std::invalid_argument.
SqlFragment DateCondition(const QDate &first, const QDate &second = QDate());
