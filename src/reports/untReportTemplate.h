#pragma once

#include <QColor>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The model of a report template (Report/<name>.rpt), as read from its XML. The format is
// described in docs/report-format.md. All lengths are millimetres; font sizes are points.

// How a memo shows the values of its [expressions].
struct DisplayFormat {
    enum class Kind { Text, Numeric, Date, Boolean };
    Kind kind = Kind::Text;
    // Numeric: printf-like "%2.2f" (also d, n); Date: a Qt date-time pattern ("yyyy-MM-dd");
    // Boolean: "text for false,text for true".
    QString format;
};

enum FrameSide { FrameNone = 0, FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

// The look of a memo, shared by every prepared copy of it.
struct MemoStyle {
    QString fontFamily;
    double fontSize = 9; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = true;
    int frameSides = FrameNone;
    double frameWidth = 0.5; // points
    QColor frameColor = Qt::black;
    QColor textColor = Qt::black;
    QColor fillColor;     // invalid: no fill
    double padding = 0.8; // mm, left and right inside the frame
};

// A named text object: literal text with [expressions], a display format and a style.
struct ReportMemo {
    QString name;
    QRectF rect; // relative to the top left of its band
    QString text;
    struct DisplayFormat displayFormat; // "struct": a settings function shares the name
    std::shared_ptr<MemoStyle> style;
};

struct ReportLine {
    QPointF from, to;   // relative to the band
    double width = 0.5; // points
    QColor color = Qt::black;
};

enum class BandKind {
    ReportTitle,
    PageHeader,
    PageFooter,
    Summary,
    Child, // a static band in the body or after a data row
    Header,
    Footer,
    GroupHeader,
    GroupFooter,
    Data
};

struct ReportBand {
    explicit ReportBand(BandKind k) : kind(k) {}
    BandKind kind;
    double height = 0;
    // The band grows to fit the word-wrapped text of its memos; framed memos grow with it.
    bool stretch = false;
    // Header of a data band: printed again at the top of every page the band continues on.
    bool repeatOnEveryPage = false;
    // Page header: printed on the first page too.
    bool printOnFirstPage = true;
    // Starts on a new page (not used for page header and footer).
    bool startNewPage = false;
    std::vector<ReportMemo> memos;
    std::vector<ReportLine> lines;
};

struct ReportDataBand;

// One element of a sequence of bands: a static band or a data band with its sub-bands.
struct ReportBodyItem {
    std::unique_ptr<ReportBand> band;
    std::unique_ptr<ReportDataBand> data;
};

struct ReportGroup {
    QString condition; // text with [expressions]; a new group starts whenever its value changes
    std::unique_ptr<ReportBand> header;
    std::unique_ptr<ReportBand> footer;
};

// A band printed once per row of a data set, with the bands around it.
struct ReportDataBand {
    QString dataset;
    ReportBand row{BandKind::Data};
    std::unique_ptr<ReportBand> header;   // column headings
    std::unique_ptr<ReportBand> footer;   // totals
    std::vector<ReportGroup> groups;      // outermost first
    std::vector<ReportBodyItem> children; // printed after each row (details, child bands)
};

struct ReportPageSetup {
    QPageSize pageSize{QPageSize::A4};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{10, 10, 10, 10};

    QSizeF sizeMm() const; // oriented
    QPageLayout layout() const;
    void setLayout(const QPageLayout &layout);
};

class ReportTemplate {
public:
    ReportTemplate();

    // Reads a template file; false (with the reason in *error) when it cannot be read or parsed.
    bool load(const QString &path, QString *error = nullptr);
    bool parse(const QByteArray &xml, QString *error = nullptr);
    void clear();
    bool isEmpty() const;

    ReportPageSetup page;
    QString defaultFontFamily;
    double defaultFontSize = 9;

    std::unique_ptr<ReportBand> reportTitle;
    std::unique_ptr<ReportBand> pageHeader;
    std::unique_ptr<ReportBand> pageFooter;
    std::unique_ptr<ReportBand> summary;
    std::vector<ReportBodyItem> body;

    // The memo of that name (case is ignored, as template object names are), or nullptr.
    ReportMemo *findMemo(const QString &name);
    QStringList memoNames() const;
    // Data-set names the data bands use, in template order.
    QStringList dataSetNames() const;
    // Every band of the template (page bands, body bands and their sub-bands).
    std::vector<ReportBand *> allBands();
    std::vector<const ReportBand *> allBands() const;
};

// The default report font: WenQuanYi Zen Hei, whose glyphs keep their Unicode values in PDF text.
QString defaultReportFontFamily();
