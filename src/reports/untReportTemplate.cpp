/*
 * Turns template XML into the ReportTemplate model and answers queries over the model. A private
 * TemplateParser walks a QXmlStreamReader and fills the target template in place: page setup,
 * default font, the four page bands and the body items. Each reader method consumes its element
 * through its end tag, so the calling loop resumes at the next sibling. The first error is kept
 * and also raised on the stream, which stops every later read. parse() clears the template before
 * parsing and again after a failure. allBands() flattens the band tree in a fixed order that
 * findMemo and memoNames follow.
 */
#include "untReportTemplate.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <functional>

// clear() uses this family for every fresh template, so memos without a font-family attribute end
// up with it unless a <font> element changes the default.
QString defaultReportFontFamily() {
    return QStringLiteral("WenQuanYi Zen Hei");
}

// Standard paper sizes are defined in portrait, so landscape swaps width and height: A4 210 × 297
// becomes 297 × 210.
QSizeF ReportPageSetup::sizeMm() const {
    const QSizeF portrait = pageSize.size(QPageSize::Millimeter);
    return orientation == QPageLayout::Landscape ? portrait.transposed() : portrait;
}

QPageLayout ReportPageSetup::layout() const {
    return QPageLayout(pageSize, orientation, margins, QPageLayout::Millimeter);
}

// This is the inverse of layout(). The margins are read back in millimetres, whatever units the
// given layout uses.
void ReportPageSetup::setLayout(const QPageLayout &layout) {
    pageSize = layout.pageSize();
    orientation = layout.orientation();
    margins = layout.margins(QPageLayout::Millimeter);
}

namespace {

// Reads the template XML into the model; the first error ends the parse.
class TemplateParser {
public:
    // The parser writes straight into target; nothing is staged, so a failed run leaves whatever
    // was read so far until parse() clears it.
    TemplateParser(const QByteArray &xml, ReportTemplate &target) : m_xml(xml), m_t(target) {}

    // When fail() has run, its message is reported. Otherwise the stream's own error string is
    // reported, which covers malformed XML that no reader method noticed.
    bool run(QString *error) {
        if (!m_xml.readNextStartElement() || m_xml.name() != QLatin1String("report")) {
            fail(QStringLiteral("the root element must be <report>"));
        } else {
            readReport();
        }
        if (!m_error.isEmpty() || m_xml.hasError()) {
            if (error)
                *error = m_error.isEmpty() ? m_xml.errorString() : m_error;
            return false;
        }
        return true;
    }

private:
    void fail(const QString &message) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("line %1: %2").arg(m_xml.lineNumber()).arg(message);
        m_xml.raiseError(m_error);
    }

    // A missing attribute gives the fallback, but an attribute that is present with an empty value
    // gives the empty string.
    QString attr(const char *name, const QString &fallback = {}) const {
        const QXmlStreamAttributes a = m_xml.attributes();
        const QString key = QString::fromLatin1(name);
        return a.hasAttribute(key) ? a.value(key).toString() : fallback;
    }

    double number(const char *name, double fallback) {
        const QString text = attr(name);
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("attribute %1 is not a number: %2").arg(QLatin1String(name), text));
        return value;
    }

    // Case and surrounding spaces are ignored, so " Yes " is true. Anything outside the six
    // accepted words records an error and returns the fallback.
    bool flag(const char *name, bool fallback) {
        const QString text = attr(name).trimmed().toLower();
        if (text.isEmpty())
            return fallback;
        if (text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0") || text == QLatin1String("no"))
            return false;
        fail(QStringLiteral("attribute %1 is not true or false: %2").arg(QLatin1String(name), text));
        return fallback;
    }

    // The text is accepted in any form QColor::fromString understands, such as #rrggbb or a colour
    // name. An invalid colour records an error and is still returned.
    QColor color(const char *name, const QColor &fallback) {
        const QString text = attr(name);
        if (text.isEmpty())
            return fallback;
        const QColor c = QColor::fromString(text);
        if (!c.isValid())
            fail(QStringLiteral("attribute %1 is not a colour: %2").arg(QLatin1String(name), text));
        return c;
    }

    // Top-level children may come in any order. A repeated page band replaces the earlier one,
    // while each band and data element is appended to body in document order.
    void readReport() {
        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("page"))
                readPage();
            else if (name == QLatin1String("font"))
                readDefaultFont();
            else if (name == QLatin1String("reportTitle"))
                m_t.reportTitle = readBand(BandKind::ReportTitle);
            else if (name == QLatin1String("pageHeader"))
                m_t.pageHeader = readBand(BandKind::PageHeader);
            else if (name == QLatin1String("pageFooter"))
                m_t.pageFooter = readBand(BandKind::PageFooter);
            else if (name == QLatin1String("summary"))
                m_t.summary = readBand(BandKind::Summary);
            else if (name == QLatin1String("band"))
                m_t.body.push_back({readBand(BandKind::Child), nullptr});
            else if (name == QLatin1String("data"))
                m_t.body.push_back({nullptr, readData()});
            else
                fail(QStringLiteral("unknown element <%1> in <report>").arg(name.toString()));
            if (!m_error.isEmpty())
                return;
        }
    }

    // An explicit width and height, both greater than 0, win over the paper name. Paper names
    // match without regard to case, so "Letter" works like "letter".
    void readPage() {
        const QString paper = attr("paper", QStringLiteral("A4")).trimmed();
        static const QHash<QString, QPageSize::PageSizeId> papers = {
            {QStringLiteral("a3"), QPageSize::A3},         {QStringLiteral("a4"), QPageSize::A4},
            {QStringLiteral("a5"), QPageSize::A5},         {QStringLiteral("b5"), QPageSize::B5},
            {QStringLiteral("letter"), QPageSize::Letter}, {QStringLiteral("legal"), QPageSize::Legal}};
        const double width = number("width", 0);
        const double height = number("height", 0);
        if (width > 0 && height > 0) {
            m_t.page.pageSize = QPageSize(QSizeF(width, height), QPageSize::Millimeter);
        } else if (papers.contains(paper.toLower())) {
            m_t.page.pageSize = QPageSize(papers.value(paper.toLower()));
        } else {
            fail(QStringLiteral("unknown paper %1").arg(paper));
        }
        const QString orientation = attr("orientation", QStringLiteral("portrait")).toLower();
        if (orientation == QLatin1String("landscape"))
            m_t.page.orientation = QPageLayout::Landscape;
        else if (orientation == QLatin1String("portrait"))
            m_t.page.orientation = QPageLayout::Portrait;
        else
            fail(QStringLiteral("unknown orientation %1").arg(orientation));
        // margin sets all four sides and defaults to 10. Each side attribute overrides it:
        // margin="5" margin-top="20" gives left 5, top 20, right 5, bottom 5.
        const double all = number("margin", 10);
        m_t.page.margins = QMarginsF(number("margin-left", all), number("margin-top", all),
                                     number("margin-right", all), number("margin-bottom", all));
        // Any children are ignored. Skipping to the end tag keeps readReport's loop on the next
        // sibling.
        m_xml.skipCurrentElement();
    }

    // readMemo copies these defaults when it runs, so only memos read after this element use the
    // new family and size.
    void readDefaultFont() {
        m_t.defaultFontFamily = attr("family", m_t.defaultFontFamily);
        m_t.defaultFontSize = number("size", m_t.defaultFontSize);
        m_xml.skipCurrentElement();
    }

    // repeat defaults to true only for data headers, so column headings come back on each page
    // unless repeat="false" is given.
    void readBandAttributes(ReportBand &band) {
        band.height = number("height", 0);
        band.stretch = flag("stretch", false);
        band.repeatOnEveryPage = flag("repeat", band.kind == BandKind::Header);
        band.printOnFirstPage = flag("print-on-first-page", true);
        band.startNewPage = flag("new-page", false);
        if (band.height < 0)
            fail(QStringLiteral("a band height cannot be negative"));
    }

    // Reads the memos and lines of a band; other elements are handed to `other`.
    void readBandContent(ReportBand &band, const std::function<bool()> &other = {}) {
        // Each unknown child is offered to other first. Its returning true means it consumed the
        // element; without a callback, or on false, the element is an error.
        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("memo"))
                band.memos.push_back(readMemo(band));
            else if (name == QLatin1String("line"))
                band.lines.push_back(readLine());
            else if (!other || !other())
                fail(QStringLiteral("unknown element <%1> in a band").arg(name.toString()));
            if (!m_error.isEmpty())
                return;
        }
    }

    std::unique_ptr<ReportBand> readBand(BandKind kind) {
        auto band = std::make_unique<ReportBand>(kind);
        readBandAttributes(*band);
        readBandContent(*band);
        return band;
    }

    // The attributes, memos and lines of <data> belong to its row band; the header, footer, group,
    // nested data and band children go through the callback. Nested data and band elements go to
    // this band's children, not to the outer body.
    std::unique_ptr<ReportDataBand> readData() {
        auto data = std::make_unique<ReportDataBand>();
        data->dataset = attr("dataset").trimmed();
        if (data->dataset.isEmpty())
            fail(QStringLiteral("<data> needs a dataset"));
        readBandAttributes(data->row);
        readBandContent(data->row, [&] {
            const auto name = m_xml.name();
            if (name == QLatin1String("header"))
                data->header = readBand(BandKind::Header);
            else if (name == QLatin1String("footer"))
                data->footer = readBand(BandKind::Footer);
            else if (name == QLatin1String("group"))
                data->groups.push_back(readGroup());
            else if (name == QLatin1String("data"))
                data->children.push_back({nullptr, readData()});
            else if (name == QLatin1String("band"))
                data->children.push_back({readBand(BandKind::Child), nullptr});
            else
                return false;
            return true;
        });
        return data;
    }

    // Groups are appended in document order. A second header or footer replaces the first, and
    // memos placed directly in <group> are an error.
    ReportGroup readGroup() {
        ReportGroup group;
        group.condition = attr("condition");
        if (group.condition.isEmpty())
            fail(QStringLiteral("<group> needs a condition"));
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("header"))
                group.header = readBand(BandKind::GroupHeader);
            else if (m_xml.name() == QLatin1String("footer"))
                group.footer = readBand(BandKind::GroupFooter);
            else
                fail(QStringLiteral("unknown element <%1> in <group>").arg(m_xml.name().toString()));
            if (!m_error.isEmpty())
                break;
        }
        return group;
    }

    // Both words are lower-cased, so align="Right" valign="bottom" gives AlignRight | AlignBottom.
    // An unknown word records an error and returns the default left and vertically centred
    // alignment.
    Qt::Alignment alignment() {
        static const QHash<QString, Qt::Alignment> horizontal = {
            {QStringLiteral("left"), Qt::AlignLeft},
            {QStringLiteral("center"), Qt::AlignHCenter},
            {QStringLiteral("right"), Qt::AlignRight},
            {QStringLiteral("justify"), Qt::AlignJustify}};
        static const QHash<QString, Qt::Alignment> vertical = {{QStringLiteral("top"), Qt::AlignTop},
                                                               {QStringLiteral("center"), Qt::AlignVCenter},
                                                               {QStringLiteral("bottom"), Qt::AlignBottom}};
        const QString h = attr("align", QStringLiteral("left")).toLower();
        const QString v = attr("valign", QStringLiteral("center")).toLower();
        if (!horizontal.contains(h) || !vertical.contains(v)) {
            fail(QStringLiteral("unknown alignment %1 / %2").arg(h, v));
            return Qt::AlignLeft | Qt::AlignVCenter;
        }
        return horizontal.value(h) | vertical.value(v);
    }

    // The comma-separated sides are ORed: "left, bottom" gives 1 | 8 = 9, "all" gives 15, and
    // "none" adds nothing. Empty parts are dropped, so "left,,top" is read as left and top.
    int frameSides() {
        const QString text = attr("frame", QStringLiteral("none")).toLower();
        static const QHash<QString, int> sides = {
            {QStringLiteral("none"), FrameNone},   {QStringLiteral("all"), FrameAll},
            {QStringLiteral("left"), FrameLeft},   {QStringLiteral("top"), FrameTop},
            {QStringLiteral("right"), FrameRight}, {QStringLiteral("bottom"), FrameBottom}};
        int result = FrameNone;
        for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString side = part.trimmed();
            if (!sides.contains(side)) {
                fail(QStringLiteral("unknown frame side %1").arg(side));
                return FrameNone;
            }
            result |= sides.value(side);
        }
        return result;
    }

    DisplayFormat displayFormat() {
        static const QHash<QString, DisplayFormat::Kind> kinds = {
            {QStringLiteral("text"), DisplayFormat::Kind::Text},
            {QStringLiteral("numeric"), DisplayFormat::Kind::Numeric},
            {QStringLiteral("date"), DisplayFormat::Kind::Date},
            {QStringLiteral("boolean"), DisplayFormat::Kind::Boolean}};
        DisplayFormat format;
        format.format = attr("format");
        // Without format-kind, the presence of a format string implies numeric and its absence
        // implies text, so format="%2.2f" alone is numeric.
        const QString kind =
            attr("format-kind", format.format.isEmpty() ? QStringLiteral("text") : QStringLiteral("numeric"))
                .toLower();
        if (!kinds.contains(kind))
            fail(QStringLiteral("unknown format-kind %1").arg(kind));
        // For an unknown kind the failed lookup returns the first enumerator, Text, while the
        // error is recorded.
        format.kind = kinds.value(kind);
        return format;
    }

    // left and top default to 0. A missing height reaches from top down to the band's bottom, e.g.
    // top 2 in a 10 mm band gives 8. Width has no default, so a memo without one fails the size
    // check.
    ReportMemo readMemo(const ReportBand &band) {
        ReportMemo memo;
        memo.name = attr("name");
        const double left = number("left", 0);
        const double top = number("top", 0);
        memo.rect = QRectF(left, top, number("width", 0), number("height", band.height - top));
        memo.displayFormat = displayFormat();
        // Each memo gets its own style object here; the shared pointer only lets later prepared
        // copies share it.
        auto style = std::make_shared<MemoStyle>();
        style->fontFamily = attr("font-family", m_t.defaultFontFamily);
        style->fontSize = number("font-size", m_t.defaultFontSize);
        style->bold = flag("bold", false);
        style->italic = flag("italic", false);
        style->underline = flag("underline", false);
        style->alignment = alignment();
        style->wordWrap = flag("wrap", true);
        style->frameSides = frameSides();
        style->frameWidth = number("frame-width", style->frameWidth);
        style->frameColor = color("frame-color", style->frameColor);
        style->textColor = color("color", style->textColor);
        style->fillColor = color("fill", QColor());
        style->padding = number("padding", style->padding);
        memo.style = std::move(style);
        // This must come after every attribute read, because attributes() belongs to the current
        // token and readElementText moves past it to the end tag. A child element inside a memo is
        // an error.
        memo.text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (memo.rect.width() <= 0 || memo.rect.height() <= 0)
            fail(QStringLiteral("memo %1 has no size").arg(memo.name));
        return memo;
    }

    // The coordinates default to 0, so a line without x2 and y2 runs from its start to the band's
    // top-left corner.
    ReportLine readLine() {
        ReportLine line;
        line.from = QPointF(number("x1", 0), number("y1", 0));
        line.to = QPointF(number("x2", 0), number("y2", 0));
        line.width = number("width", line.width);
        line.color = color("color", line.color);
        m_xml.skipCurrentElement();
        return line;
    }

    QXmlStreamReader m_xml;
    // This is the template being filled; ReportTemplate::parse clears it before the run and after
    // a failed one.
    ReportTemplate &m_t;
    // Holds the first error message; it stays empty until fail() runs, and each reading loop stops
    // as soon as it is set.
    QString m_error;
};

// Declared ahead because collectData and collectBands call each other to walk nested data bands.
void collectBands(std::vector<ReportBodyItem> &items, std::vector<ReportBand *> &out);

// The order is the header, then each group's header and footer, the row, the children
// (recursively) and finally the footer.
void collectData(ReportDataBand &data, std::vector<ReportBand *> &out) {
    if (data.header)
        out.push_back(data.header.get());
    for (ReportGroup &g : data.groups) {
        if (g.header)
            out.push_back(g.header.get());
        if (g.footer)
            out.push_back(g.footer.get());
    }
    out.push_back(&data.row);
    collectBands(data.children, out);
    if (data.footer)
        out.push_back(data.footer.get());
}

void collectBands(std::vector<ReportBodyItem> &items, std::vector<ReportBand *> &out) {
    for (ReportBodyItem &item : items) {
        if (item.band)
            out.push_back(item.band.get());
        if (item.data)
            collectData(*item.data, out);
    }
}

// Duplicates that differ only in case are dropped, keeping the first spelling. Nested data is
// visited depth-first right after its parent, so the names stay in template order.
void collectDataSets(const std::vector<ReportBodyItem> &items, QStringList &out) {
    for (const ReportBodyItem &item : items) {
        if (!item.data)
            continue;
        if (!out.contains(item.data->dataset, Qt::CaseInsensitive))
            out << item.data->dataset;
        collectDataSets(item.data->children, out);
    }
}

} // namespace

ReportTemplate::ReportTemplate() {
    clear();
}

// Resets everything to the defaults: A4 portrait with 10 mm margins, the default family at 9
// points, and no bands.
void ReportTemplate::clear() {
    page = ReportPageSetup();
    defaultFontFamily = defaultReportFontFamily();
    defaultFontSize = 9;
    reportTitle.reset();
    pageHeader.reset();
    pageFooter.reset();
    summary.reset();
    body.clear();
}

// The page setup and the default font are not counted; only bands and body items make a template
// non-empty.
bool ReportTemplate::isEmpty() const {
    return !reportTitle && !pageHeader && !pageFooter && !summary && body.empty();
}

// An open failure also clears the template, so the template ends up empty on every failure path,
// as it does when parsing fails.
bool ReportTemplate::load(const QString &path, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        clear();
        if (error)
            *error = file.errorString();
        return false;
    }
    return parse(file.readAll(), error);
}

// Clearing first lets the parser start from the defaults. Clearing after a failure means a partly
// read template never remains.
bool ReportTemplate::parse(const QByteArray &xml, QString *error) {
    clear();
    TemplateParser parser(xml, *this);
    if (!parser.run(error)) {
        clear();
        return false;
    }
    return true;
}

// The order is the title, the page header, the body in depth-first order, the summary and finally
// the page footer.
std::vector<ReportBand *> ReportTemplate::allBands() {
    std::vector<ReportBand *> out;
    for (ReportBand *band : {reportTitle.get(), pageHeader.get()})
        if (band)
            out.push_back(band);
    collectBands(body, out);
    for (ReportBand *band : {summary.get(), pageFooter.get()})
        if (band)
            out.push_back(band);
    return out;
}

// Reuses the non-const walk and converts each pointer to const.
std::vector<const ReportBand *> ReportTemplate::allBands() const {
    const std::vector<ReportBand *> bands = const_cast<ReportTemplate *>(this)->allBands();
    return {bands.begin(), bands.end()};
}

// Returns the first match in allBands order. An empty name matches nothing, not even unnamed
// memos.
ReportMemo *ReportTemplate::findMemo(const QString &name) {
    if (name.isEmpty())
        return nullptr;
    for (ReportBand *band : allBands())
        for (ReportMemo &memo : band->memos)
            if (memo.name.compare(name, Qt::CaseInsensitive) == 0)
                return &memo;
    return nullptr;
}

// Unnamed memos are skipped; duplicate names are kept as they occur.
QStringList ReportTemplate::memoNames() const {
    QStringList names;
    for (const ReportBand *band : allBands())
        for (const ReportMemo &memo : band->memos)
            if (!memo.name.isEmpty())
                names << memo.name;
    return names;
}

QStringList ReportTemplate::dataSetNames() const {
    QStringList names;
    collectDataSets(body, names);
    return names;
}
