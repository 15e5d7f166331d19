#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <stdexcept>

// Document numbers from the number styles of IDStyle: prefix, optional date part and a zero-padded
// sequence with a fixed total length. The next number of a head is the largest stored one plus 1.

// A number that cannot be made: no style for the kind, a style that cannot produce numbers of its
// length, a head whose numbers are used up, a stored number whose sequence is not a number. The
// message is meant for the user.
class NumberingError : public std::runtime_error {
public:
    explicit NumberingError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The "Middle" of a style without a date part.
inline const char *const kNoDatePart = "置空";
// The "Kind" of a style whose numbers the user types.
inline const char *const kManualNumbering = "手工编号";

// One row of IDStyle, read as text.
struct NumberStyle {
    QString kind;      // ID: the document kind, "入库单" ...
    QString front;     // prefix, upper case
    QString middle;    // date pattern (y, m, d) or "置空"
    QString black;     // kept as stored; see NextDocumentNumber for purely numeric styles
    int idLength = 0;  // total characters of a number
    QString numbering; // Kind: "手工编号" or anything else for generated numbers

    bool hasDatePart() const;
    bool isManual() const;
    // Neither prefix nor date part: the whole number is the sequence.
    bool isPurelyNumeric() const;
    int headLength() const;
    int sequenceWidth() const;
    // Prefix followed by the date formatted with the pattern. Throws NumberingError when the pattern
    // does not give as many characters as it has.
    QString head(const QDate &date) const;
};

// The date formatted with a date pattern written with y, m and d as in the usual date-format
// notation (yyyy, yy, mm, m, dd, d, without regard to case); other characters are kept.
QString FormatNumberDate(const QDate &date, const QString &pattern);

// The style of a document kind on the shared connection. Throws NumberingError when the kind has
// no style, DbError on database errors.
NumberStyle ReadNumberStyle(const QString &kind);

// The editors' rule: true when the user types the numbers of this kind (the number field is then
// enabled), false when they are generated. A kind without a style counts as generated.
bool IsManualNumbering(const QString &kind);

// Number generator: the next number of the kind for a document of that date in the header table
// (WlrkMaster, WlckMaster, WltpMaster, ZzcxMaster). Only stored numbers of the same length and head
// take part; with neither prefix nor date part only numbers made of digits alone. Throws
// NumberingError when the head has no number left or a stored number of the head does not end in
// digits, DbError on database errors. Nothing is reserved: the number is taken when the header is
// saved.
QString NextDocumentNumber(const QString &kind, const QString &table, const QDate &date);

// The next number for a save that lost `taken` to another workstation: the generated number, but
// never one at or below `taken` when that has the same head.
QString NextDocumentNumberAfter(const QString &kind, const QString &table, const QDate &date,
                                const QString &taken);

// Saves a new document under a generated number: calls `save` with the next number; when it throws
// and the number has meanwhile been stored by someone else, takes the next number and calls it
// again, up to `attempts` times. Any other failure propagates as thrown. `save` must leave the
// connection usable after a failure (run its writes under its own Transaction guard). Returns the
// number under which the document was saved.
QString SaveWithGeneratedNumber(const QString &kind, const QString &table, const QDate &date,
                                const std::function<void(const QString &number)> &save, int attempts = 5);
