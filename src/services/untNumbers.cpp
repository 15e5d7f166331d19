/*
 * Converts between decimal text and doubles for the stock routines. parseDecimalText accepts only
 * plain signed decimals. formatRounded rounds on the decimal digits of a 15-significant-digit
 * rendering instead of on the binary value. roundHalfAway and decimalText build on formatRounded;
 * decimalText picks decimals that keep 15 significant digits, then trims trailing zeros.
 */
#include "untNumbers.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

ConversionError::ConversionError(const QString &text)
    : std::invalid_argument(("'" + text + "' is not a valid number").toStdString()), m_text(text) {}

double parseDecimalText(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
    if (!pattern.match(text).hasMatch())
        throw ConversionError(text);
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // A long run of digits can parse to infinity, which is refused like any other non-number.
    if (!ok || !std::isfinite(value))
        throw ConversionError(text);
    return value;
}

QString formatRounded(double value, int decimals) {
    if (!std::isfinite(value))
        return QString::number(value);
    if (decimals < 0)
        decimals = 0;

    // 15 significant digits: d.dddddddddddddde+XX
    char buf[40];
    // "%.14e" gives one digit before the point and 14 after, 15 significant digits in all. The
    // sign is dropped here and put back at the end.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    QByteArray digits;
    for (const char *p = buf; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += *p;
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1);

    // The value is 0.<digits> * 10^(exponent + 1); keep `intDigits + decimals` leading digits.
    int intDigits = exponent + 1;
    const int keep = intDigits + decimals;
    // The value is below half a unit of the last decimal. For example, 0.0004 with 2 decimals has
    // keep -1 and shows as "0.00".
    if (keep < 0) {
        digits = "0";
        intDigits = 1;
    } else if (keep < digits.size()) {
        const bool roundUp = digits.at(keep) >= '5';
        digits.truncate(keep);
        if (roundUp) {
            int i = keep - 1;
            while (i >= 0 && digits.at(i) == '9') {
                digits[i] = '0';
                --i;
            }
            if (i >= 0) {
                digits[i] = static_cast<char>(digits.at(i) + 1);
            } else {
                // A carry out of all nines adds a digit. 9.995 with 2 decimals turns "999" into
                // "000", then into "1000" with intDigits 2, giving "10.00". With keep 0, 0.005
                // becomes "1" at intDigits -1, giving "0.01".
                digits.prepend('1');
                ++intDigits;
            }
        }
    }
    // Lay the digits out around the decimal point.
    QByteArray intPart, fracPart;
    for (int pos = 0; pos < intDigits; ++pos)
        intPart += pos < digits.size() ? digits.at(pos) : '0';
    for (int i = 0; i < decimals; ++i) {
        const int index = intDigits + i; // index into digits
        // A negative index stands for the zeros between the point and the first significant digit
        // of a value below 0.1.
        fracPart += (index >= 0 && index < digits.size()) ? digits.at(index) : '0';
    }
    while (intPart.size() > 1 && intPart.at(0) == '0')
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = "0";

    QString result = QString::fromLatin1(intPart);
    if (decimals > 0)
        result += QLatin1Char('.') + QString::fromLatin1(fracPart);
    const auto nonZero = [](char c) {
        return c >= '1' && c <= '9';
    };
    // A negative value that rounds to zero, such as -0.001 with 2 decimals, shows as "0.00"
    // without a sign.
    const bool isZero = std::none_of(intPart.cbegin(), intPart.cend(), nonZero) &&
                        std::none_of(fracPart.cbegin(), fracPart.cend(), nonZero);
    if (value < 0 && !isZero)
        result.prepend(QLatin1Char('-'));
    return result;
}

double roundHalfAway(double value, int decimals) {
    // The rounded text is parsed back, so the result is the double nearest to the displayed
    // decimal.
    return formatRounded(value, decimals).toDouble();
}

QString decimalText(double value) {
    // Zero, infinities and NaN all give "0".
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("0");
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    // 123.456 has magnitude 2 and gets 12 decimals, which is 15 significant digits. The clamp
    // gives values of 1e15 and above no decimals and caps tiny values at 20 decimals.
    const int decimals = std::clamp(14 - magnitude, 0, 20);
    QString text = formatRounded(value, decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}
