#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// How the screens show values: number formats in the notation of the settings ("0", "0.00",
// "#,##0.00", "0.##"), date formats as the settings write them ("yyyy-mm-dd", "hh:nn"), and the
// plain text of a date-time.
namespace displayformat {

// The value in a number format; rounding is commercial (half away from zero).
QString formatNumber(double value, const QString &format);
// Decimals a number format shows at most.
int decimalsOf(const QString &format);

// A date format of the settings ("yyyy-mm-dd hh:nn:ss") in Qt's notation ("yyyy-MM-dd HH:mm:ss").
QString qtDateFormat(const QString &format);

// A date-time as text: "yyyy-MM-dd HH:mm:ss", or the date alone when its time is midnight.
QString dateTimeText(const QDateTime &value);

// The text of a value with an optional format: numbers through formatNumber(), date-times through
// the date format (or dateTimeText()), booleans as the two given texts.
QString displayText(const QVariant &value, const QString &format, const QString &trueText = QString(),
                    const QString &falseText = QString());

} // namespace displayformat
