/*
 * Makes document numbers from a style row of IDStyle: a head (upper-cased prefix plus an optional
 * date formatted by the style's pattern) followed by a zero-padded sequence that fills the rest of
 * the fixed length. NextDocumentNumber reads and checks the style, builds the head, asks the
 * header table for the largest stored ID of that length and head, and adds 1 to its sequence.
 * SaveWithGeneratedNumber wraps a caller's save. When the save fails and the number has appeared
 * in the table, it gets a later number from NextDocumentNumberAfter and calls the save again. All
 * queries run on the shared connection.
 */
#include "untNumbering.h"

#include "untDb.h"
#include "untLookups.h"

#include <QRegularExpression>
#include <exception>

namespace {

// The sequence of a number fits a 64-bit integer with room to add 1.
constexpr int kMaxSequenceWidth = 18;

// Every public entry point goes through here, so a missing shared connection surfaces as DbError
// before any query is built.
Database &shared() {
    Database *db = Database::shared();
    if (!db)
        throw DbError(QStringLiteral("数据库未连接"));
    return *db;
}

// The table name is spliced into the SQL text, where it cannot be a bound parameter, so only
// identifier-shaped names pass: "WlrkMaster" passes, while "a b" or "x;y" throw
// std::invalid_argument.
void requireTableName(const QString &table) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!pattern.match(table).hasMatch())
        throw std::invalid_argument(("not a table name: " + table).toStdString());
}

bool allDigits(const QString &text) {
    // Empty text is not a number, so a stored ID with nothing after the head counts as a bad
    // sequence.
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString formatRun(const QDate &date, QChar letter, int count) {
    // Letters are matched without regard to case. A run of one or two y gives a two-digit year,
    // and three or more give the full year. A single m or d gives no padding (month 3 gives "3"),
    // and two or more give two digits ("03").
    switch (letter.toLower().unicode()) {
    case 'y':
        return count <= 2 ? twoDigits(date.year() % 100) : QString::number(date.year());
    case 'm':
        return count == 1 ? QString::number(date.month()) : twoDigits(date.month());
    case 'd':
        return count == 1 ? QString::number(date.day()) : twoDigits(date.day());
    default:
        // Any other character run is copied as written, so separators such as "-" stay in the
        // head.
        return QString(count, letter);
    }
}

// The largest sequence a width can hold.
qint64 largestSequence(int width) {
    // 10^width - 1, for example width 4 gives 9999. Widths are at most 18 (requireUsableStyle), so
    // the product stays inside qint64.
    qint64 n = 1;
    for (int i = 0; i < width; ++i)
        n *= 10;
    return n - 1;
}

QString numberOf(const NumberStyle &style, const QString &head, qint64 sequence) {
    // With idLength 10 and a 6-character head the width is 4, so sequence 10000 throws instead of
    // making an 11-character number.
    if (sequence > largestSequence(style.sequenceWidth()))
        throw NumberingError(
            QStringLiteral("%1的编号已用完: 以 %2 开头的 %3 位编号都已使用, 无法生成新的单据编号!")
                .arg(style.kind, head)
                .arg(style.idLength));
    // Sequence 7 with width 4 becomes "0007", so every number of a head has exactly idLength
    // characters.
    return head + QStringLiteral("%1").arg(sequence, style.sequenceWidth(), 10, QLatin1Char('0'));
}

// The sequence of a stored number of the head.
qint64 sequenceOf(const NumberStyle &style, const QString &number) {
    // The sequence is the part right after the head. With a 6-character head and width 4,
    // "RK24030012" gives "0012", which is 12.
    const QString digits = number.mid(style.headLength(), style.sequenceWidth());
    if (!allDigits(digits))
        throw NumberingError(
            QStringLiteral("单据编号 %1 的流水号不是数字, 无法生成%2的新编号!").arg(number, style.kind));
    return digits.toLongLong();
}

void requireUsableStyle(const NumberStyle &style) {
    const int width = style.sequenceWidth();
    // The width drops below 1 when the head fills the whole length. Above 18, largestSequence and
    // the +1 could overflow qint64.
    if (width < 1 || width > kMaxSequenceWidth)
        throw NumberingError(
            QStringLiteral("%1的编号格式不正确: 编号长度 %2 不能容纳编号头 (%3 位) 和流水号!")
                .arg(style.kind)
                .arg(style.idLength)
                .arg(style.headLength()));
}

// The largest stored number of the head, empty when there is none.
QString largestStoredNumber(Database &db, const NumberStyle &style, const QString &table,
                            const QString &head) {
    const Dialect &d = db.dialect();
    // max(ID) compares text. Every ID that passes the filter has the same length and head followed
    // by zero-padded digits, so the largest text is also the largest sequence.
    QString sql = QStringLiteral("select max(ID) from %1 where %2(ID) = ?").arg(table, d.lengthFunction());
    QVariantList values{style.idLength};
    // Purely numeric styles cannot filter by head, so the dialect's digits-only condition keeps
    // typed codes with letters out.
    if (style.isPurelyNumeric()) {
        // The number is the sequence alone: only numbers made of digits count, so a typed code of
        // the same length cannot stop the numbering.
        sql += QStringLiteral(" and ") + d.digitsOnlyCondition(QStringLiteral("ID"), style.idLength);
    } else {
        // Compares the first headLength characters upper-cased with the upper-cased head, so
        // stored numbers match whatever their case.
        sql += QStringLiteral(" and upper(%1) = ?")
                   .arg(d.leftExpression(QStringLiteral("ID"), QString::number(style.headLength())));
        values << head.toUpper();
    }
    // With no matching row max() is null and toString() gives an empty string, which the caller
    // reads as "start at 1".
    return db.scalar(sql, values).toString();
}

} // namespace

NumberingError::NumberingError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

bool NumberStyle::hasDatePart() const {
    return middle != QString::fromUtf8(kNoDatePart);
}
bool NumberStyle::isManual() const {
    return numbering == QString::fromUtf8(kManualNumbering);
}
bool NumberStyle::isPurelyNumeric() const {
    return front.isEmpty() && !hasDatePart();
}

int NumberStyle::headLength() const {
    // The date part counts with the pattern's length. head() throws when the formatted date has a
    // different length, so this count matches the real head.
    return int(front.size() + (hasDatePart() ? middle.size() : 0));
}

int NumberStyle::sequenceWidth() const {
    return idLength - headLength();
}

QString NumberStyle::head(const QDate &date) const {
    if (!hasDatePart())
        return front;
    if (!date.isValid())
        throw NumberingError(QStringLiteral("%1的单据日期无效, 无法生成单据编号!").arg(kind));
    const QString datePart = FormatNumberDate(date, middle);
    // A pattern such as "ymd" gives at least four characters (the single y already gives two),
    // more than its three, so it throws here rather than shifting the sequence.
    if (datePart.size() != middle.size())
        throw NumberingError(QStringLiteral("%1的编号格式不正确: 日期格式 %2 得出的日期 %3 与格式长度不符!")
                                 .arg(kind, middle, datePart));
    return front + datePart;
}

QString FormatNumberDate(const QDate &date, const QString &pattern) {
    QString out;
    // Groups consecutive equal letters without regard to case: "YYmm" is formatted as the run "YY"
    // followed by the run "mm".
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar letter = pattern.at(i);
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run).toLower() == letter.toLower())
            ++run;
        out += formatRun(date, letter, int(run));
        i += run;
    }
    return out;
}

NumberStyle ReadNumberStyle(const QString &kind) {
    QSqlQuery q = shared().exec(
        QStringLiteral("select ID, Front, Middle, Black, IDLength, [Kind] from IDStyle where ID = ?"),
        {kind});
    // A kind without a row cannot be numbered, so this throws NumberingError rather than using an
    // empty style.
    if (!q.next())
        throw NumberingError(QStringLiteral("没有%1的单据编号格式, 无法生成单据编号!").arg(kind));
    NumberStyle s;
    s.kind = q.value(0).toString();
    // The prefix is kept upper-case, which is what the head comparison in largestStoredNumber
    // expects.
    s.front = q.value(1).toString().toUpper();
    s.middle = q.value(2).toString();
    s.black = q.value(3).toString();
    s.idLength = q.value(4).toInt();
    s.numbering = q.value(5).toString();
    return s;
}

bool IsManualNumbering(const QString &kind) {
    // A kind without a row gives a null value, whose text is empty, so it counts as generated.
    const QVariant v = shared().scalar(QStringLiteral("select [Kind] from IDStyle where ID = ?"), {kind});
    return v.toString() == QString::fromUtf8(kManualNumbering);
}

QString NextDocumentNumber(const QString &kind, const QString &table, const QDate &date) {
    requireTableName(table);
    Database &db = shared();
    const NumberStyle style = ReadNumberStyle(kind);
    requireUsableStyle(style);
    const QString head = style.head(date);
    const QString largest = largestStoredNumber(db, style, table, head);
    // The first number of a new head (for example, after the date part changes to a new month) has
    // sequence 1.
    const qint64 next = largest.isEmpty() ? 1 : sequenceOf(style, largest) + 1;
    return numberOf(style, head, next);
}

QString NextDocumentNumberAfter(const QString &kind, const QString &table, const QDate &date,
                                const QString &taken) {
    // Generated first so that its style, table-name and head checks run before `taken` is looked
    // at.
    const QString generated = NextDocumentNumber(kind, table, date);
    const NumberStyle style = ReadNumberStyle(kind);
    const QString head = style.head(date);
    // `taken` only counts when it has the full length, the same head without regard to case, and
    // digits after it. Anything else falls back to the generated number.
    const bool sameHead = taken.size() == style.idLength &&
                          taken.left(head.size()).toUpper() == head.toUpper() &&
                          allDigits(taken.mid(head.size()));
    if (!sameHead)
        return generated;
    const QString afterTaken = numberOf(style, head, sequenceOf(style, taken) + 1);
    // Both numbers have the same head and length, so comparing text compares sequences. If taken
    // "RK0005" is still the largest visible ID, generated is "RK0005" and afterTaken "RK0006"
    // wins.
    return afterTaken > generated ? afterTaken : generated;
}

QString SaveWithGeneratedNumber(const QString &kind, const QString &table, const QDate &date,
                                const std::function<void(const QString &number)> &save, int attempts) {
    QString number = NextDocumentNumber(kind, table, date);
    // `attempt` counts the calls to `save`. With the default of 5 attempts, the fifth failure is
    // rethrown without another lookup.
    for (int attempt = 1;; ++attempt) {
        try {
            save(number);
            return number;
        } catch (const DbError &) {
            // Kept so the save's own error, not one from the lookup below, is what escapes.
            const std::exception_ptr failure = std::current_exception();
            bool lostRace = false;
            try {
                // A retry is made only when the failed number is now found in the table's ID
                // column, meaning another save took it. Any other cause of failure is rethrown.
                lostRace = attempt < attempts && NumberExists(table, number, QStringLiteral("ID"));
            } catch (const DbError &) {
                // The connection cannot tell; the save's own error is the one to report.
            }
            if (!lostRace)
                std::rethrow_exception(failure);
        }
        // Asks for a number past the one just lost, so a retry never reuses it even if the other
        // workstation's row is not yet counted by max(ID).
        number = NextDocumentNumberAfter(kind, table, date, number);
    }
}
