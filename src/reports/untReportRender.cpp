/*
 * Paints prepared report pages on any QPainter device (screen widget, image, PDF or printer) by
 * scaling page millimetres to a target rectangle. Text heights are measured in mm on a fixed
 * 1200-dpi image, so the layout does not depend on the screen. paintReportPage is the shared core:
 * renderReportPage, exportReportToPdf and printReport each set up a device and call it once per
 * page. Every font comes from reportFont with hinting turned off, so lines break the same way when
 * measured and when painted.
 */
#include "untReportRender.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;

int textFlags(const MemoStyle &style) {
    return static_cast<int>(style.alignment) | (style.wordWrap ? Qt::TextWordWrap : 0);
}

// A device for measuring text independent of any screen: 1200 dots per inch.
const QImage &measuringDevice() {
    // Built once, on the first call. 1200 / 0.0254 gives about 47244 dots per metre.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(1200 / 0.0254));
        image.setDotsPerMeterY(qRound(1200 / 0.0254));
        return image;
    }();
    return device;
}

// A full frame is drawn as one rectangle. Single sides use square caps so that neighbouring sides
// meet at the corners.
void drawFrame(QPainter &p, const QRectF &r, const MemoStyle &style, double penWidth) {
    if (style.frameSides == FrameNone)
        return;
    QPen pen(style.frameColor, penWidth);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    if (style.frameSides == FrameAll) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        return;
    }
    if (style.frameSides & FrameLeft)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (style.frameSides & FrameTop)
        p.drawLine(r.topLeft(), r.topRight());
    if (style.frameSides & FrameRight)
        p.drawLine(r.topRight(), r.bottomRight());
    if (style.frameSides & FrameBottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

} // namespace

QFont reportFont(const MemoStyle &style, double pointSize) {
    QFont font(style.fontFamily.isEmpty() ? defaultReportFontFamily() : style.fontFamily);
    // QFont ignores sizes that are not positive, so sizes are held at 0.1 or more.
    font.setPointSizeF(std::max(pointSize, 0.1));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    // Unhinted outlines scale linearly, so a page breaks its lines alike at every zoom and on paper.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

double measureTextHeightMm(const MemoStyle &style, const QString &text, double widthMm) {
    const QImage &device = measuringDevice();
    const double dpi = device.logicalDpiX();
    const QFontMetricsF metrics(reportFont(style, style.fontSize), &device);
    // The width is converted to device dots, with widths under 1 mm treated as 1 mm; the height is
    // effectively unlimited, so the bounding rectangle gives the wrapped height. For example, 50
    // mm is about 2362 dots, and a height of 600 dots comes back as 12.7 mm.
    const QRectF bounds(0, 0, std::max(widthMm, 1.0) * dpi / kMmPerInch, 1e7);
    return metrics.boundingRect(bounds, textFlags(style), text).height() * kMmPerInch / dpi;
}

void paintReportPage(QPainter &p, const PreparedReport &report, int index, const QRectF &target) {
    if (index < 0 || index >= report.pageCount())
        return;
    // The scale comes from the width alone, for example 794 px / 210 mm ≈ 3.78. Targets are
    // expected to keep the page's proportions.
    const double scale = target.width() / report.page.sizeMm().width(); // device units per mm
    const double dpiY = p.device() ? p.device()->logicalDpiY() : 96;
    // A point size that gives text the size of the page's scale on this device.
    const double fontFactor = scale * kMmPerInch / dpiY;
    // Frame widths are in points (1 pt = 25.4/72 mm). At 3.78 px/mm, 1 pt comes to about 1.33 px.
    const double penPerPoint = scale * kMmPerInch / kPointsPerInch;
    auto toDevice = [&](const QRectF &mm) {
        return QRectF(target.left() + mm.left() * scale, target.top() + mm.top() * scale, mm.width() * scale,
                      mm.height() * scale);
    };

    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    // Fonts are cached per style for this page only, so each style's font is built once.
    QHash<const MemoStyle *, QFont> fonts;
    for (const PreparedItem &item : report.pages[index].items) {
        const MemoStyle &style = *item.style;
        if (item.kind == PreparedItem::Kind::Line) {
            p.setPen(QPen(style.frameColor, style.frameWidth * penPerPoint));
            p.drawLine(toDevice(item.rect).topLeft(), toDevice(item.rect).bottomRight());
            continue;
        }
        const QRectF rect = toDevice(item.rect);
        // The fill comes first, so the text and the frame are drawn over it.
        if (style.fillColor.isValid())
            p.fillRect(rect, style.fillColor);
        if (!item.text.isEmpty()) {
            auto font = fonts.find(&style);
            if (font == fonts.end())
                font = fonts.insert(&style, reportFont(style, style.fontSize * fontFactor));
            p.setFont(*font);
            p.setPen(style.textColor);
            // Padding narrows the text on the left and right only.
            const double pad = style.padding * scale;
            p.drawText(rect.adjusted(pad, 0, -pad, 0), textFlags(style), item.text);
        }
        drawFrame(p, rect, style, style.frameWidth * penPerPoint);
    }
    p.restore();
}

QImage renderReportPage(const PreparedReport &report, int index, double dpi) {
    const QSizeF mm = report.page.sizeMm();
    QImage image(qRound(mm.width() * dpi / kMmPerInch), qRound(mm.height() * dpi / kMmPerInch),
                 QImage::Format_RGB32);
    // The dots per metre match dpi, so paintReportPage reads this dpi back and sizes the fonts to
    // the page. For example, A4 at 150 dpi is 1240 px wide.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintReportPage(painter, report, index, QRectF(QPointF(0, 0), image.size()));
    return image;
}

bool exportReportToPdf(const PreparedReport &report, const QString &path, const QString &title,
                       QString *error) {
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("Tesmar仓库管理系统"));
    writer.setTitle(title);
    writer.setResolution(600);
    QPageLayout layout = report.page.layout();
    // With no margins, writer.width() and writer.height() span the whole sheet, which matches the
    // page's mm coordinates.
    layout.setMinimumMargins(QMarginsF());
    layout.setMargins(QMarginsF());
    writer.setPageLayout(layout);
    QPainter painter;
    // begin fails, for example, when the file cannot be opened for writing.
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    for (int i = 0; i < report.pageCount(); ++i) {
        if (i > 0)
            writer.newPage();
        paintReportPage(painter, report, i, QRectF(0, 0, writer.width(), writer.height()));
    }
    // The result of end() is returned as success or failure.
    return painter.end();
}

bool printReport(QPrinter &printer, const PreparedReport &report, int fromPage, int toPage) {
    // An empty report prints nothing and counts as success.
    if (report.isEmpty())
        return true;
    // A 0 for either end means the first or last page; toPage is also held to the page count.
    const int first = fromPage > 0 ? fromPage : 1;
    const int last = toPage > 0 ? std::min(toPage, report.pageCount()) : report.pageCount();
    // With full page on, paperRect covers the whole sheet and the printer's margins are not
    // applied.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QSizeF page = report.page.sizeMm();
    for (int i = first; i <= last; ++i) {
        if (i > first)
            printer.newPage();
        // Fit the page to the paper, keeping its proportions, aligned to the top left.
        const QRectF fitted(paper.topLeft(), page.scaled(paper.size(), Qt::KeepAspectRatio));
        paintReportPage(painter, report, i - 1, fitted);
    }
    return painter.end();
}
