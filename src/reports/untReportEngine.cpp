/*
 * Formats values for display and turns a loaded template plus named data sets into laid-out pages.
 * Report holds the template and its own snapshot of each bound data set, stored under a
 * lower-cased name. prepare() hands both to a Preparer, which first compiles every memo text and
 * group condition into segments and aggregate slots. It then walks the body, placing bands at a
 * vertical cursor in millimetres; data bands loop over their rows and open and close groups as
 * condition values change, and a new page starts when a band does not fit. Total-page references
 * are written as a mark and filled in once the page count is known.
 */
#include "untReportEngine.h"

#include "untDialect.h"
#include "untNumbers.h"
#include "untRecords.h"
#include "untReportRender.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <unordered_map>

// ---------------------------------------------------------------------------------------------
// Display formats

namespace {

// Accepts every integral and floating type, plus text that parses as a finite number after
// trimming. Dates, bools and invalid values are not numeric, so callers fall back to plain text.
bool toNumber(const QVariant &value, double *out) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        *out = value.toDouble();
        return true;
    case QMetaType::QString: {
        // Numbers kept as text (an in-memory table filled from typed values) still format.
        bool ok = false;
        *out = value.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(*out);
    }
    default:
        return false;
    }
}

// Inserts a comma every three digits of the integer part, counting back from the decimal point.
// Example: "-1234567.50" has intEnd 8 and intStart 1, so commas go in at 5 and then 2, giving
// "-1,234,567.50".
QString groupThousands(const QString &number) {
    const int point = number.indexOf(QLatin1Char('.'));
    const int intEnd = point < 0 ? number.size() : point;
    const int intStart = number.startsWith(QLatin1Char('-')) ? 1 : 0;
    QString result = number;
    // Inserting from the right leaves the earlier positions unshifted, and pos > intStart keeps a
    // comma from landing at the start or right after the minus sign.
    for (int pos = intEnd - 3; pos > intStart; pos -= 3)
        result.insert(pos, QLatin1Char(','));
    return result;
}

// A printf-like numeric format: optional text, %[flags][width][.precision](f|d|n), optional text.
QString formatNumber(double value, const QString &format) {
    // Only the first %-spec in the format is used, and the text around it is kept as it stands. A
    // format with no spec falls back to decimalText.
    static const QRegularExpression formatPattern(QStringLiteral("%([-0]*)(\\d*)(?:\\.(\\d+))?([fdn])"));
    const QRegularExpressionMatch m = formatPattern.match(format);
    if (!m.hasMatch())
        return decimalText(value);
    const QString flags = m.captured(1);
    const int width = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
    const QChar conversion = m.captured(4).at(0);
    // With no precision, six decimals are used; 'd' forces zero, and the count is clamped to
    // 0..15.
    int decimals = m.captured(3).isEmpty() ? 6 : m.captured(3).toInt();
    if (conversion == QLatin1Char('d'))
        decimals = 0;
    decimals = qBound(0, decimals, 15);
    QString text = formatRounded(value, decimals);
    if (conversion == QLatin1Char('n'))
        text = groupThousands(text);
    // Padding applies only when the text is shorter than the width. '-' left-justifies with spaces
    // and takes precedence over '0'. With '0', a negative number is padded after its sign, so "-5"
    // at width 4 becomes "-005".
    if (text.size() < width) {
        if (flags.contains(QLatin1Char('-')))
            text = text.leftJustified(width);
        else if (flags.contains(QLatin1Char('0')) && text.startsWith(QLatin1Char('-')))
            text = QLatin1Char('-') + text.mid(1).rightJustified(width - 1, QLatin1Char('0'));
        else
            text = text.rightJustified(width, flags.contains(QLatin1Char('0')) ? QLatin1Char('0')
                                                                               : QLatin1Char(' '));
    }
    return format.left(m.capturedStart()) + text + format.mid(m.capturedEnd());
}

// A date becomes a date-time at midnight and text goes through DateTimeFromText. Other types give
// an invalid QDateTime, which makes the Date format fall back to plain text.
QDateTime toDateTime(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QString:
        return DateTimeFromText(value.toString());
    default:
        return {};
    }
}

// The fallback text for any value: floating values go through decimalText and dates print as
// year-month-day. A date-time drops its time when it is exactly midnight, and a bool becomes one
// of two fixed words.
QString plainText(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return decimalText(value.toDouble());
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    default:
        return value.toString();
    }
}

// A number is true when it is nonzero. Other values are true when their trimmed, lower-cased text
// is non-empty and not "false", so the text "0.0" is false through the numeric path while "no" is
// true.
bool truthValue(const QVariant &value) {
    double number = 0;
    if (toNumber(value, &number))
        return number != 0;
    const QString text = value.toString().trimmed().toLower();
    return !text.isEmpty() && text != QLatin1String("false");
}

} // namespace

// A null or invalid value shows as empty text for every kind. When the value does not fit the
// kind, plainText is used: non-numeric values for Numeric, unparseable dates for Date, and a
// Boolean format without exactly two comma-separated texts.
QString formatDisplayValue(const QVariant &value, const DisplayFormat &format) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (format.kind) {
    case DisplayFormat::Kind::Numeric: {
        double number = 0;
        if (toNumber(value, &number))
            return formatNumber(number, format.format);
        break;
    }
    case DisplayFormat::Kind::Date: {
        const QDateTime dt = toDateTime(value);
        if (dt.isValid())
            return dt.toString(format.format.isEmpty() ? QStringLiteral("yyyy-MM-dd") : format.format);
        break;
    }
    case DisplayFormat::Kind::Boolean: {
        // The false text comes first in the format and the true text second; index 1 is chosen
        // when the value is true.
        const QStringList texts = format.format.split(QLatin1Char(','));
        const bool truth = truthValue(value);
        if (texts.size() == 2)
            return texts.at(truth ? 1 : 0);
        break;
    }
    case DisplayFormat::Kind::Text:
        break;
    }
    return plainText(value);
}

// Takes the decimal count from the global settings: "SL" and "JE" each select their own setting
// and any other kind uses DJXSD. Three decimals give "%2.3f", fixed decimals with a minimum width
// of two.
void ReportNumberFormat(ReportMemo &memo, const QString &kind) {
    const TGSSSInfo &settings = GSSSInfo();
    int decimals = settings.DJXSD;
    if (kind == QLatin1String("SL"))
        decimals = settings.SLXSD;
    else if (kind == QLatin1String("JE"))
        decimals = settings.JEXSD;
    memo.displayFormat.kind = DisplayFormat::Kind::Numeric;
    memo.displayFormat.format = QStringLiteral("%2.") + QString::number(decimals) + QLatin1Char('f');
}

// ---------------------------------------------------------------------------------------------
// Prepared pages

const PreparedItem *PreparedPage::find(const QString &memoName) const {
    for (const PreparedItem &item : items)
        if (item.kind == PreparedItem::Kind::Text && item.name.compare(memoName, Qt::CaseInsensitive) == 0)
            return &item;
    return nullptr;
}

// Collects the text of every item with that name in page order, for example each copy of a memo
// that a data band repeated on the page.
QStringList PreparedPage::texts(const QString &memoName) const {
    QStringList out;
    for (const PreparedItem &item : items)
        if (item.kind == PreparedItem::Kind::Text && item.name.compare(memoName, Qt::CaseInsensitive) == 0)
            out << item.text;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Preparation

namespace {

// Stands for the page count until every page is known.
const QChar kTotalPagesMark(0xFDD0);

enum class Aggregate { Sum, Count, Avg, Min, Max };

// One running aggregate for a SUM, COUNT, AVG, MIN or MAX expression. resetOwner ties it to the
// band, group or page scope whose start clears it, so a page-header SUM restarts on each page
// while a summary SUM, in report scope, is never cleared.
struct AggregateSlot {
    int dataSet = -1; // index into the bound data sets, -1 when not bound
    int column = -1;
    Aggregate function = Aggregate::Sum;
    const void *resetOwner = nullptr; // data band, group or the page; nullptr: whole report
    double sum = 0;
    int count = 0;
    double min = 0, max = 0;

    void reset() {
        sum = 0;
        count = 0;
        min = max = 0;
    }
    // COUNT counts every row, including null values. The other functions skip null and non-numeric
    // values, and the first numeric value seeds min and max.
    void add(const QVariant &value) {
        double number = 0;
        if (function == Aggregate::Count) {
            ++count;
            return;
        }
        if (!value.isValid() || value.isNull() || !toNumber(value, &number))
            return;
        min = count == 0 ? number : std::min(min, number);
        max = count == 0 ? number : std::max(max, number);
        sum += number;
        ++count;
    }
    // Sum and Count give 0 when there are no values, while Avg, Min and Max give an invalid value
    // that displays as empty. Example: rows 2, null and 4 give SUM 6, AVG 3 and COUNT 3.
    QVariant result() const {
        switch (function) {
        case Aggregate::Sum:
            return sum;
        case Aggregate::Count:
            return count;
        case Aggregate::Avg:
            return count ? QVariant(sum / count) : QVariant();
        case Aggregate::Min:
            return count ? QVariant(min) : QVariant();
        case Aggregate::Max:
            return count ? QVariant(max) : QVariant();
        }
        return {};
    }
};

// One piece of a compiled memo text: literal text, a field (data set and column), an aggregate
// slot index, or a built-in value. column stays -1 when the field is unknown, which later displays
// as empty.
struct Segment {
    enum class Kind { Literal, Field, Aggregate, Page, TotalPages, Date, Time, Line, Nothing };
    Kind kind = Kind::Literal;
    QString literal;
    int dataSet = -1;
    int column = -1;
    int slot = -1;
};

// usesTotalPages lets emitBand record only the items whose text must be patched once the page
// count is known.
struct CompiledText {
    std::vector<Segment> segments;
    bool usesTotalPages = false;
};

// A unique non-null address that marks page-scoped slots, distinct from every band or group
// address and from nullptr (report scope).
const void *const kPageScope = &kPageScope;

// row is the data set's current row during preparation. Field segments read through it, so moving
// it changes what every memo bound to the set shows.
struct BoundDataSet {
    QString name;
    const ReportDataSource *source = nullptr;
    int row = 0;
};

class Preparer {
public:
    // Data sets are copied into a vector in the map's order. Compiled segments store indexes into
    // that vector, so it must not change after compileTemplate. The body ends where the page
    // footer begins, measured up from the bottom margin.
    Preparer(const ReportTemplate &t, const std::map<QString, std::shared_ptr<const ReportDataSource>> &sets)
        : m_t(t) {
        for (const auto &[name, source] : sets)
            m_sets.push_back({name, source.get(), 0});
        m_out.page = t.page;
        const QSizeF size = t.page.sizeMm();
        m_pageHeight = size.height();
        m_left = t.page.margins.left();
        m_top = t.page.margins.top();
        const double footer = t.pageFooter ? t.pageFooter->height : 0;
        m_bodyBottom = m_pageHeight - t.page.margins.bottom() - footer;
        compileTemplate();
    }

    // An empty template gives a report with no pages. Otherwise startPage places the title and
    // headers, the summary follows the body, and the last page gets its footer before the
    // total-page marks are replaced.
    PreparedReport run() {
        if (m_t.isEmpty())
            return std::move(m_out);
        startPage();
        runItems(m_t.body);
        if (m_t.summary)
            placeBand(*m_t.summary);
        endPage();
        resolveTotalPages();
        return std::move(m_out);
    }

private:
    // --- compilation -----------------------------------------------------------------------

    int dataSetIndex(const QString &name) const {
        for (size_t i = 0; i < m_sets.size(); ++i)
            if (m_sets[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    }

    // "frDBMaster."Name"", "<frDBMaster."Name">" or "frDBMaster.Name".
    bool parseFieldRef(QString ref, int *dataSet, int *column) const {
        ref = ref.trimmed();
        if (ref.startsWith(QLatin1Char('<')) && ref.endsWith(QLatin1Char('>')))
            ref = ref.mid(1, ref.size() - 2).trimmed();
        const int dot = ref.indexOf(QLatin1Char('.'));
        const QString set = dot < 0 ? ref : ref.left(dot).trimmed();
        QString field = dot < 0 ? QString() : ref.mid(dot + 1).trimmed();
        if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) && field.endsWith(QLatin1Char('"')))
            field = field.mid(1, field.size() - 2);
        *dataSet = dataSetIndex(set);
        *column = -1;
        if (*dataSet >= 0 && m_sets[*dataSet].source && !field.isEmpty())
            *column = m_sets[*dataSet].source->fieldIndex(field);
        return !set.isEmpty();
    }

    // Checks names in this order: page, totalpages and line (each with or without '#'), then date
    // and time, case-insensitively; then aggregate calls; then any dotted name as a field.
    // Anything else shows nothing. Each aggregate occurrence gets its own slot, even when two
    // memos use the same expression.
    Segment compileExpression(const QString &expression, const void *scope) {
        static const QRegularExpression function(QStringLiteral("^(SUM|COUNT|AVG|MIN|MAX)\\s*\\((.*)\\)$"),
                                                 QRegularExpression::CaseInsensitiveOption);
        QString e = expression.trimmed();
        if (e.startsWith(QLatin1Char('<')) && e.endsWith(QLatin1Char('>')))
            e = e.mid(1, e.size() - 2).trimmed();
        const QString key = e.toLower();
        Segment s;
        if (key == QLatin1String("page#") || key == QLatin1String("page")) {
            s.kind = Segment::Kind::Page;
        } else if (key == QLatin1String("totalpages#") || key == QLatin1String("totalpages")) {
            s.kind = Segment::Kind::TotalPages;
        } else if (key == QLatin1String("date")) {
            s.kind = Segment::Kind::Date;
        } else if (key == QLatin1String("time")) {
            s.kind = Segment::Kind::Time;
        } else if (key == QLatin1String("line#") || key == QLatin1String("line")) {
            s.kind = Segment::Kind::Line;
        } else if (const QRegularExpressionMatch m = function.match(e); m.hasMatch()) {
            static const std::pair<const char *, Aggregate> names[] = {{"sum", Aggregate::Sum},
                                                                       {"count", Aggregate::Count},
                                                                       {"avg", Aggregate::Avg},
                                                                       {"min", Aggregate::Min},
                                                                       {"max", Aggregate::Max}};
            AggregateSlot slot;
            for (const auto &[name, fn] : names)
                if (m.captured(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    slot.function = fn;
            // A reference that names only a data set leaves column at -1; accumulate then feeds
            // the constant 1 for each row, so SUM over just the set counts its rows.
            parseFieldRef(m.captured(2), &slot.dataSet, &slot.column);
            slot.resetOwner = scope;
            s.kind = Segment::Kind::Aggregate;
            s.slot = static_cast<int>(m_slots.size());
            m_slots.push_back(slot);
        } else if (e.contains(QLatin1Char('.'))) {
            s.kind = Segment::Kind::Field;
            parseFieldRef(e, &s.dataSet, &s.column);
        } else {
            s.kind = Segment::Kind::Nothing; // an unknown name shows nothing
        }
        return s;
    }

    // Splits text into literals and bracketed expressions. "[[" gives one literal '[', and an
    // unclosed '[' keeps the rest of the text as a literal. Example: "Total [[ [SUM(frDBList.Qty)]
    // ]" gives the literal "Total [ ", an aggregate, and the literal " ]".
    CompiledText compileText(const QString &text, const void *scope) {
        CompiledText out;
        int pos = 0;
        QString literal;
        while (pos < text.size()) {
            const int open = text.indexOf(QLatin1Char('['), pos);
            // escaped is tested first so that "[[" is never searched for a closing bracket.
            const bool escaped = open >= 0 && open + 1 < text.size() && text.at(open + 1) == QLatin1Char('[');
            const int close = open < 0 || escaped ? -1 : text.indexOf(QLatin1Char(']'), open + 1);
            if (open < 0 || (close < 0 && !escaped)) {
                literal += text.mid(pos);
                break;
            }
            literal += text.mid(pos, open - pos);
            if (open + 1 < text.size() && text.at(open + 1) == QLatin1Char('[')) {
                literal += QLatin1Char('['); // "[[" is a literal bracket
                pos = open + 2;
                continue;
            }
            if (!literal.isEmpty()) {
                out.segments.push_back({Segment::Kind::Literal, literal});
                literal.clear();
            }
            Segment s = compileExpression(text.mid(open + 1, close - open - 1), scope);
            out.usesTotalPages |= s.kind == Segment::Kind::TotalPages;
            out.segments.push_back(std::move(s));
            pos = close + 1;
        }
        if (!literal.isEmpty())
            out.segments.push_back({Segment::Kind::Literal, literal});
        return out;
    }

    // Compiled texts and line styles are keyed by the address of the template's memos and lines,
    // so the template must not move while the Preparer exists. Each line gets a style made from
    // its width and colour.
    void compileBand(const ReportBand *band, const void *scope) {
        if (!band)
            return;
        for (const ReportMemo &memo : band->memos) {
            m_texts.emplace(&memo, compileText(memo.text, scope));
            keepStyle(memo.style);
        }
        for (const ReportLine &line : band->lines) {
            auto style = std::make_shared<MemoStyle>();
            style->frameWidth = line.width;
            style->frameColor = line.color;
            m_lineStyles.emplace(&line, style);
            keepStyle(style);
        }
    }

    // Header, row and footer aggregates reset with the data band, and group header and footer
    // aggregates reset with their group. Group conditions are compiled in report scope, so an
    // aggregate inside a condition is never reset.
    void compileData(const ReportDataBand &data) {
        compileBand(data.header.get(), &data);
        compileBand(&data.row, &data);
        compileBand(data.footer.get(), &data);
        for (const ReportGroup &group : data.groups) {
            m_conditions.emplace(&group, compileText(group.condition, nullptr));
            compileBand(group.header.get(), &group);
            compileBand(group.footer.get(), &group);
        }
        compileItems(data.children);
    }

    // Plain body bands are compiled in report scope, so their aggregates keep running over the
    // whole report.
    void compileItems(const std::vector<ReportBodyItem> &items) {
        for (const ReportBodyItem &item : items) {
            compileBand(item.band.get(), nullptr);
            if (item.data)
                compileData(*item.data);
        }
    }

    void compileTemplate() {
        compileBand(m_t.reportTitle.get(), nullptr);
        compileBand(m_t.pageHeader.get(), kPageScope);
        compileBand(m_t.pageFooter.get(), kPageScope);
        compileBand(m_t.summary.get(), nullptr);
        compileItems(m_t.body);
    }

    // Deduplicates by pointer, so a style shared by many memos is added to the output's styles
    // only once.
    void keepStyle(const std::shared_ptr<const MemoStyle> &style) {
        if (style && m_keptStyles.emplace(style.get(), true).second)
            m_out.styles.push_back(style);
    }

    // --- evaluation ------------------------------------------------------------------------

    QVariant fieldValue(int dataSet, int column) const {
        if (dataSet < 0 || column < 0)
            return {};
        const BoundDataSet &set = m_sets[dataSet];
        return set.source ? set.source->value(set.row, column) : QVariant();
    }

    // Every field and aggregate in a memo uses that memo's display format. Page is the number of
    // pages started so far, which is the current page. Total pages write the mark. Line is the
    // innermost running data band's 1-based row, or 0 outside any data band.
    QString evaluate(const CompiledText &text, const DisplayFormat &format) const {
        QString out;
        for (const Segment &s : text.segments) {
            switch (s.kind) {
            case Segment::Kind::Literal:
                out += s.literal;
                break;
            case Segment::Kind::Field:
                out += formatDisplayValue(fieldValue(s.dataSet, s.column), format);
                break;
            case Segment::Kind::Aggregate:
                out += formatDisplayValue(m_slots[s.slot].result(), format);
                break;
            case Segment::Kind::Page:
                out += QString::number(m_out.pages.size());
                break;
            case Segment::Kind::TotalPages:
                out += kTotalPagesMark;
                break;
            case Segment::Kind::Date:
                out += QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
                break;
            case Segment::Kind::Time:
                out += QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
                break;
            case Segment::Kind::Line:
                out += QString::number(m_lines.empty() ? 0 : m_lines.back());
                break;
            case Segment::Kind::Nothing:
                break;
            }
        }
        return out;
    }

    // Clears the slots bound to one scope: the data band at its start, a group when it opens, and
    // the page scope on each new page.
    void resetSlots(const void *owner) {
        for (AggregateSlot &slot : m_slots)
            if (slot.resetOwner == owner)
                slot.reset();
    }

    // Runs once per row before the row band is placed, so aggregates in the row band already
    // include the current row.
    void accumulate(int dataSet) {
        for (AggregateSlot &slot : m_slots)
            if (slot.dataSet == dataSet)
                slot.add(slot.column >= 0 ? fieldValue(dataSet, slot.column) : QVariant(1));
    }

    // --- layout ----------------------------------------------------------------------------

    struct BandText {
        const ReportMemo *memo;
        QString text;
    };

    std::vector<BandText> bandTexts(const ReportBand &band) const {
        std::vector<BandText> texts;
        texts.reserve(band.memos.size());
        for (const ReportMemo &memo : band.memos)
            texts.push_back({&memo, evaluate(m_texts.at(&memo), memo.displayFormat)});
        return texts;
    }

    // A stretching band grows to fit its tallest word-wrapped memo: the memo's top plus its
    // measured text height plus 0.6 mm. Non-stretching bands and non-wrapping memos keep the
    // designed height.
    static double bandHeight(const ReportBand &band, const std::vector<BandText> &texts) {
        double height = band.height;
        if (!band.stretch)
            return height;
        for (const BandText &t : texts) {
            const MemoStyle &style = *t.memo->style;
            if (!style.wordWrap || t.text.isEmpty())
                continue;
            const double needed =
                measureTextHeightMm(style, t.text, t.memo->rect.width() - 2 * style.padding);
            height = std::max(height, t.memo->rect.top() + needed + 0.6);
        }
        return height;
    }

    // Memos that reach the band's bottom edge (within 0.01 mm) grow by the same amount as the
    // band, so their boxes stay aligned with it. Positions are offset by the left margin and the
    // cursor, and the cursor then moves down by the band's height.
    void emitBand(const ReportBand &band, const std::vector<BandText> &texts, double height) {
        PreparedPage &page = m_out.pages.back();
        const double grow = height - band.height;
        for (const BandText &t : texts) {
            QRectF rect = t.memo->rect.translated(m_left, m_y);
            if (grow > 0 && t.memo->rect.bottom() >= band.height - 0.01)
                rect.setHeight(rect.height() + grow);
            // Records the page and item indexes rather than a pointer, since both lists keep
            // growing.
            if (m_texts.at(t.memo).usesTotalPages)
                m_pendingTotals.push_back({m_out.pages.size() - 1, page.items.size()});
            page.items.push_back({PreparedItem::Kind::Text, rect, t.memo->name, t.text, t.memo->style.get()});
        }
        for (const ReportLine &line : band.lines) {
            const QRectF rect(line.from + QPointF(m_left, m_y), line.to + QPointF(m_left, m_y));
            page.items.push_back(
                {PreparedItem::Kind::Line, rect, QString(), QString(), m_lineStyles.at(&line).get()});
        }
        m_y += height;
    }

    // Places a band at the cursor, on a new page when it does not fit; `keepWith` is the height of
    // what must follow it on the same page (the first row after a heading).
    void placeBand(const ReportBand &band, double keepWith = 0) {
        const std::vector<BandText> texts = bandTexts(band);
        const double height = bandHeight(band, texts);
        // A band at the very top of the body is always placed, even when it is too tall or marked
        // startNewPage, so no run of empty pages can occur.
        const bool bodyStarted = m_y > m_bodyTop + 0.001;
        if (bodyStarted && (band.startNewPage || m_y + height + keepWith > m_bodyBottom + 0.001)) {
            endPage();
            startPage();
            // The recursive call starts with an empty body, so it always places the band.
            placeBand(band, keepWith); // texts may show the new page number
            return;
        }
        emitBand(band, texts, height);
    }

    // Order matters here. The title goes only on the first page, above the page header. The page
    // header is left off the first page unless printOnFirstPage is set. Then come the headers of
    // running data bands marked repeatOnEveryPage, outermost first. m_bodyTop records where the
    // body begins, which placeBand uses to detect an empty body.
    void startPage() {
        m_out.pages.emplace_back();
        m_y = m_top;
        resetSlots(kPageScope);
        const bool first = m_out.pages.size() == 1;
        if (first && m_t.reportTitle) {
            const std::vector<BandText> texts = bandTexts(*m_t.reportTitle);
            emitBand(*m_t.reportTitle, texts, bandHeight(*m_t.reportTitle, texts));
        }
        if (m_t.pageHeader && (!first || m_t.pageHeader->printOnFirstPage))
            emitBand(*m_t.pageHeader, bandTexts(*m_t.pageHeader), m_t.pageHeader->height);
        for (const ReportDataBand *data : m_running)
            if (data->header && data->header->repeatOnEveryPage)
                emitBand(*data->header, bandTexts(*data->header), data->header->height);
        m_bodyTop = m_y;
    }

    // The footer is pinned to the bottom of the body area rather than placed at the cursor.
    void endPage() {
        if (!m_t.pageFooter || m_out.pages.empty())
            return;
        m_y = m_bodyBottom;
        emitBand(*m_t.pageFooter, bandTexts(*m_t.pageFooter), m_t.pageFooter->height);
    }

    void runItems(const std::vector<ReportBodyItem> &items) {
        for (const ReportBodyItem &item : items) {
            if (item.band)
                placeBand(*item.band);
            if (item.data)
                runData(*item.data);
        }
    }

    // Evaluates each group's condition as plain text for the current row; groups are compared by
    // that text.
    std::vector<QString> groupValues(const ReportDataBand &data) const {
        std::vector<QString> values;
        for (const ReportGroup &group : data.groups)
            values.push_back(evaluate(m_conditions.at(&group), DisplayFormat()));
        return values;
    }

    // Places group footers from the innermost group out to index from, so from 0 closes every
    // group.
    void closeGroups(const ReportDataBand &data, size_t from) {
        for (size_t g = data.groups.size(); g-- > from;)
            if (data.groups[g].footer)
                placeBand(*data.groups[g].footer);
    }

    // A data band with an unbound or empty data set produces nothing, not even its header or
    // footer. m_lines gets a new counter so nested bands keep their own line numbers, and the
    // header is kept with the first row's designed height.
    void runData(const ReportDataBand &data) {
        const int set = dataSetIndex(data.dataset);
        const int rows = set >= 0 && m_sets[set].source ? m_sets[set].source->rowCount() : 0;
        if (rows == 0)
            return;
        BoundDataSet &bound = m_sets[set];
        resetSlots(&data);
        bound.row = 0;
        m_lines.push_back(1);
        const double firstRow = data.row.height;
        if (data.header)
            placeBand(*data.header, firstRow);
        m_running.push_back(&data);

        std::vector<QString> current;
        for (int r = 0; r < rows; ++r) {
            bound.row = r;
            m_lines.back() = r + 1;
            const std::vector<QString> values = groupValues(data);
            // changed is the index of the outermost group whose value differs from the previous
            // row, and values.size() means no change. Example: with groups (warehouse, item) and
            // rows (A,x), (A,y), (B,y), row 1 changes at 1 and reopens only the item group, while
            // row 2 changes at 0 and reopens both.
            size_t changed = values.size();
            if (r == 0) {
                changed = 0;
            } else {
                for (size_t g = 0; g < values.size(); ++g)
                    if (values[g] != current[g]) {
                        changed = g;
                        break;
                    }
            }
            if (changed < values.size()) {
                if (r > 0) {
                    bound.row = r - 1; // the closing footers show the group that ends
                    m_lines.back() = r;
                    closeGroups(data, changed);
                    bound.row = r;
                    m_lines.back() = r + 1;
                }
                // Every group from the changed one inward opens again: its aggregates reset and
                // its header is placed, kept with the next row.
                for (size_t g = changed; g < values.size(); ++g) {
                    resetSlots(&data.groups[g]);
                    if (data.groups[g].header)
                        placeBand(*data.groups[g].header, firstRow);
                }
                current = values;
            }
            accumulate(set);
            placeBand(data.row);
            // Nested items run once per row, after this band's row band, while this data set stays
            // on the current row.
            runItems(data.children);
            bound.row = r; // children may have moved other data sets only
        }
        // After the last row every group closes with the data set still on its last row. The band
        // leaves the running list before its footer is placed, so a page break caused by the
        // footer does not repeat its header.
        closeGroups(data, 0);
        m_running.pop_back();
        if (data.footer)
            placeBand(*data.footer);
        m_lines.pop_back();
    }

    // Runs only after every page exists, and replaces each mark in the recorded items with the
    // final count.
    void resolveTotalPages() {
        const QString total = QString::number(m_out.pages.size());
        for (const auto &[page, item] : m_pendingTotals)
            m_out.pages[page].items[item].text.replace(kTotalPagesMark, total);
    }

    const ReportTemplate &m_t;
    std::vector<BoundDataSet> m_sets;
    std::vector<AggregateSlot> m_slots;
    std::unordered_map<const ReportMemo *, CompiledText> m_texts;
    std::unordered_map<const ReportGroup *, CompiledText> m_conditions;
    std::unordered_map<const void *, bool> m_keptStyles;
    std::unordered_map<const ReportLine *, std::shared_ptr<const MemoStyle>> m_lineStyles;
    std::vector<const ReportDataBand *> m_running;
    std::vector<int> m_lines;
    std::vector<std::pair<size_t, size_t>> m_pendingTotals;
    PreparedReport m_out;
    double m_pageHeight = 0, m_left = 0, m_top = 0, m_bodyBottom = 0, m_bodyTop = 0, m_y = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Report

Report::Report() = default;
Report::~Report() = default;
Report::Report(Report &&) noexcept = default;
Report &Report::operator=(Report &&) noexcept = default;

// m_loaded follows the last load result, so a failed load leaves the report not loaded.
bool Report::loadFromFile(const QString &path, QString *error) {
    m_loaded = m_template.load(path, error);
    return m_loaded;
}

void Report::clear() {
    m_template.clear();
    m_loaded = false;
}

// Copies the source at once, so the caller's adapter only has to live during this call; a null
// source removes the binding.
void Report::setDataSet(const QString &name, const ReportDataSource *source) {
    setDataSet(name,
               source ? std::shared_ptr<const ReportDataSource>(ReportTable::snapshot(*source)) : nullptr);
}

// Names are stored lower-cased, so binding ignores case and a later binding under the same name
// replaces the earlier one.
void Report::setDataSet(const QString &name, std::shared_ptr<const ReportDataSource> source) {
    if (source)
        m_dataSets[name.toLower()] = std::move(source);
    else
        m_dataSets.erase(name.toLower());
}

const ReportDataSource *Report::dataSet(const QString &name) const {
    const auto it = m_dataSets.find(name.toLower());
    return it == m_dataSets.end() ? nullptr : it->second.get();
}

bool Report::setMemoText(const QString &memoName, const QString &text) {
    ReportMemo *memo = findMemo(memoName);
    if (!memo)
        return false;
    // Brackets are doubled so the compiler reads the text as literal text, not as expressions.
    memo->text = QString(text).replace(QLatin1Char('['), QStringLiteral("[["));
    return true;
}

bool Report::setNumberFormat(const QString &memoName, const QString &kind) {
    ReportMemo *memo = findMemo(memoName);
    if (!memo)
        return false;
    ReportNumberFormat(*memo, kind);
    return true;
}

// Each call builds a new Preparer, so aggregates, page numbers and data-set rows all start from
// the beginning.
PreparedReport Report::prepare() const {
    return Preparer(m_template, m_dataSets).run();
}
