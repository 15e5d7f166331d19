#pragma once

#include <QString>
#include <stdexcept>

// Numbers as the program shows and stores them.

// A text that should have been a number.
class ConversionError : public std::invalid_argument {
public:
    explicit ConversionError(const QString &text);
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Parses decimal text as the callers of the stock routines write it: optional sign, digits, "." as
// the decimal point, surrounding blanks ignored. Anything else throws ConversionError.
double parseDecimalText(const QString &text);

// Formats a value with exactly `decimals` decimals, rounding half away from zero as a clerk expects
// (2.5 -> 3, 0.125 -> 0.13, 1.005 -> 1.01, -2.5 -> -3). The value is first taken to 15 significant
// digits, so binary noise (1.005 is stored as 1.00499999...) does not change the result.
QString formatRounded(double value, int decimals);

// The value rounded as formatRounded() shows it.
double roundHalfAway(double value, int decimals);

// Decimal text of a value for the stock routines: up to 15 significant digits, "." as point.
QString decimalText(double value);
