/*
 * Turns values into screen text. parsePattern() reads a number format into decimal limits and a
 * grouping flag. formatNumber() rounds through formatRounded(), drops optional trailing zeros and
 * inserts thousands separators. qtDateFormat() rewrites a settings date format run by run into
 * Qt's notation. displayText() picks among these by the value's type.
 */
#include "untDisplayFormat.h"

#include "untNumbers.h"

namespace displayformat {

namespace {

struct NumberPattern {
    int maxDecimals = 0;
    int minDecimals = 0;
    bool grouping = false;
};

// A ',' before the point turns on grouping. Decimals are counted after the point up to the first
// other character: "#,##0.0#" allows at most 2 and needs at least 1. Each '0' raises the minimum
// to the count so far, so "0.#0" needs 2.
NumberPattern parsePattern(const QString &format) {
    NumberPattern p;
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    const QString integral = point < 0 ? format : format.left(point);
    p.grouping = integral.contains(QLatin1Char(','));
    if (point >= 0) {
        for (qsizetype i = point + 1; i < format.size(); ++i) {
            const QChar c = format.at(i);
            if (c == QLatin1Char('0')) {
                ++p.maxDecimals;
                p.minDecimals = p.maxDecimals;
            } else if (c == QLatin1Char('#')) {
                ++p.maxDecimals;
            } else {
                break;
            }
        }
    }
    return p;
}

// A comma goes wherever the digits still to be written are a multiple of three: "1234567" becomes
// "1,234,567".
QString groupThousands(const QString &digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

} // namespace

int decimalsOf(const QString &format) {
    return parsePattern(format).maxDecimals;
}

QString formatNumber(double value, const QString &format) {
    const NumberPattern p = parsePattern(format);
    QString text = formatRounded(value, p.maxDecimals);
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    qsizetype point = text.indexOf(QLatin1Char('.'));
    // If rounding gives "1234.50" under "#,##0.0#", the trailing zero goes, leaving "1234.5" and
    // then "1,234.5". Under "0.##", "5.00" becomes "5", and the bare point is removed too.
    if (point >= 0) {
        // Optional decimals ("#") are dropped when they are zero.
        qsizetype keep = text.size();
        while (keep > point + 1 + p.minDecimals && text.at(keep - 1) == QLatin1Char('0'))
            --keep;
        if (keep == point + 1)
            keep = point;
        text.truncate(keep);
    }
    if (p.grouping) {
        point = text.indexOf(QLatin1Char('.'));
        const QString integral = point < 0 ? text : text.left(point);
        text = groupThousands(integral) + (point < 0 ? QString() : text.mid(point));
    }
    // A result made only of zeros, points and commas is zero, so a negative that rounded to zero
    // loses its sign: "-0.00" prints as "0.00".
    const bool zero =
        text.count(QLatin1Char('0')) + text.count(QLatin1Char('.')) + text.count(QLatin1Char(',')) ==
        text.size();
    return negative && !zero ? QLatin1Char('-') + text : text;
}

// Works on runs of one letter with case ignored: "yyyy-mm-dd hh:nn" becomes "yyyy-MM-dd HH:mm".
// Hours are always 24-hour and "n" means minutes. "m" means minutes only after an hour run, and
// punctuation keeps that state, so "hh:mm" gives "HH:mm". Any other letter ends it.
QString qtDateFormat(const QString &format) {
    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i).toLower();
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run).toLower() == c)
            ++run;
        const QString same(run, c);
        if (c == QLatin1Char('m')) {
            out += afterHour ? same : QString(run, QLatin1Char('M')); // "mm" after "hh" means minutes
        } else if (c == QLatin1Char('n')) {
            out += QString(run, QLatin1Char('m'));
        } else if (c == QLatin1Char('h')) {
            out += QString(run, QLatin1Char('H'));
        } else if (c == QLatin1Char('y') || c == QLatin1Char('d') || c == QLatin1Char('s') ||
                   c == QLatin1Char('z')) {
            out += same;
        } else {
            out += format.mid(i, run);
        }
        if (c == QLatin1Char('h'))
            afterHour = true;
        else if (c.isLetter() && c != QLatin1Char('m'))
            afterHour = false;
        i += run;
    }
    return out;
}

QString dateTimeText(const QDateTime &value) {
    if (!value.isValid())
        return {};
    if (value.time() == QTime(0, 0))
        return value.toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString displayText(const QVariant &value, const QString &format, const QString &trueText,
                    const QString &falseText) {
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        if (!trueText.isEmpty() || !falseText.isEmpty())
            return value.toBool() ? trueText : falseText;
        // Without the two texts, true shows a check mark and false shows nothing.
        return value.toBool() ? QStringLiteral("√") : QString();
    case QMetaType::Double:
    case QMetaType::Float:
        return format.isEmpty() ? decimalText(value.toDouble()) : formatNumber(value.toDouble(), format);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return format.isEmpty() ? value.toString() : formatNumber(value.toDouble(), format);
    case QMetaType::QDateTime:
        return format.isEmpty() ? dateTimeText(value.toDateTime())
                                : value.toDateTime().toString(qtDateFormat(format));
    case QMetaType::QDate:
        return value.toDate().toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd")
                                                        : qtDateFormat(format));
    default:
        return value.toString();
    }
}

} // namespace displayformat
