/*
 * Finds template files and shows a prepared report as a scrollable, zoomable stack of pages, with
 * printing, page setup and PDF export. ReportPageView only lays the pages out one below the other
 * and paints the ones that are exposed through paintReportPage. TfrmReportPreview owns the Report,
 * the PreparedReport that the view points at, and a QPrinter that is created on first use. The
 * current page is 1-based, or 0 when there are no pages. showPage scrolls the view to a page, and
 * scrolled maps the scroll position back to a page; m_scrolling keeps the two from feeding each
 * other. Page setup writes the dialog's layout into the template and prepares the pages again.
 */
#include "untReportPreview.h"

#include "untLog.h"
#include "untMessages.h"
#include "untRecords.h"
#include "untReportRender.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The gap lies above the first page, between pages and below the last page, so page i starts at
// kPageGap + i * (page height + kPageGap).
constexpr int kPageGap = 12; // pixels around and between pages
constexpr double kMmPerInch = 25.4;

// zoomChosen reads the factor back from the item text, so every item must be a number followed by
// '%'.
const int kZoomPercents[] = {25, 50, 75, 100, 150, 200};

// Ends with '/' in every case, so callers can append "Report/" directly. When RunInfo gives no
// program directory, the executable's directory is used instead.
QString programDir() {
    QString dir = RunInfo().ProgramDir;
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace

namespace {
// The file of that name in the directory, matching the name without regard to case.
QString findTemplateIn(const QString &dir, const QString &fileName) {
    // The exact name is tried first so the usual case needs no directory listing; the listing then
    // catches names that differ only in case. Returns an empty string when nothing matches.
    if (QFileInfo::exists(dir + fileName))
        return dir + fileName;
    const QStringList entries = QDir(dir).entryList(QDir::Files);
    for (const QString &entry : entries)
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir + entry;
    return {};
}
} // namespace

QString InstalledReportDir() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Report/");
}

// Searches the program directory first, then the installed directory; the first match wins.
QString ReportTemplatePath(const QString &templateName, const QString &installedDir) {
    const QString dir = programDir() + QStringLiteral("Report/");
    const QString fileName = templateName + QStringLiteral(".rpt");
    for (const QString &candidate : {dir, installedDir})
        if (const QString found = findTemplateIn(candidate, fileName); !found.isEmpty())
            return found;
    // When neither directory has the file, the program directory's path is returned anyway, so
    // loadFromFile fails on it and loadTemplate returns false.
    AppendLog(QStringLiteral("报表模板不存在: %1 (安装目录 %2 中也没有)")
                  .arg(QDir::toNativeSeparators(dir + fileName), QDir::toNativeSeparators(installedDir)));
    return dir + fileName;
}

// ---------------------------------------------------------------------------------------------

ReportPageView::ReportPageView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pvReport"));
    setAutoFillBackground(false);
}

// Only the pointer is kept; the report must outlive the view. The preview passes its own
// m_prepared member.
void ReportPageView::setReport(const PreparedReport *report) {
    m_report = report;
    updateSize();
    update();
}

void ReportPageView::setZoom(double zoom) {
    // A zero or negative factor falls back to 1.0, so the page size in pixels stays positive.
    m_zoom = zoom > 0 ? zoom : 1.0;
    updateSize();
    update();
}

QSize ReportPageView::pageSizePixels() const {
    if (!m_report)
        return {};
    const QSizeF mm = m_report->page.sizeMm();
    // Converts mm to pixels as mm * dpi / 25.4 * zoom. For example, 210 mm at 96 dpi and zoom 1
    // gives 793.7, which rounds to 794 px.
    return QSize(qRound(mm.width() * logicalDpiX() / kMmPerInch * m_zoom),
                 qRound(mm.height() * logicalDpiY() / kMmPerInch * m_zoom));
}

int ReportPageView::pageTop(int index) const {
    // With a page height of 1123 and a gap of 12, index 2 starts at 12 + 2 * 1135 = 2282.
    return kPageGap + index * (pageSizePixels().height() + kPageGap);
}

int ReportPageView::pageAt(int y) const {
    const int step = pageSizePixels().height() + kPageGap;
    if (!m_report || m_report->isEmpty() || step <= 0)
        return -1;
    // This is the inverse of pageTop, shifted by half a gap so the lower half of each gap counts
    // toward the next page. With step 1135, y = 1141 gives page 1. Heights past the last page are
    // clamped to it. The method returns -1 when there is no page.
    return std::clamp((y - kPageGap / 2) / step, 0, m_report->pageCount() - 1);
}

QSize ReportPageView::sizeHint() const {
    const int pages = m_report ? m_report->pageCount() : 0;
    const QSize page = pageSizePixels();
    // The width is one page plus a gap on each side. The height is pages * (height + gap) + gap;
    // for two pages of 1123 px that is 2282.
    return QSize(page.width() + 2 * kPageGap, pages * (page.height() + kPageGap) + kPageGap);
}

void ReportPageView::updateSize() {
    // The view grows to at least its parent's size, so the dark background fills the whole
    // viewport even when the pages are smaller. The minimum size keeps the full stack of pages
    // scrollable.
    resize(sizeHint().expandedTo(parentWidget() ? parentWidget()->size() : QSize()));
    setMinimumSize(sizeHint());
}

void ReportPageView::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    // The exposed area is filled first, so the gaps and the space beside the pages show the dark
    // background.
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    if (!m_report || m_report->isEmpty())
        return;
    const QSize page = pageSizePixels();
    // Pages are centred across the width, but stay at least one gap from the left edge when the
    // widget is narrower than a page.
    const int left = std::max(kPageGap, (width() - page.width()) / 2);
    // Only the pages that overlap the exposed rectangle are painted.
    const int first = pageAt(event->rect().top());
    const int last = pageAt(event->rect().bottom());
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = first; i <= last; ++i) {
        const QRect rect(QPoint(left, pageTop(i)), page);
        // A translucent shadow, offset 3 px, is drawn before the white page so only its bottom and
        // right edges show.
        painter.fillRect(rect.translated(3, 3), QColor(0, 0, 0, 70));
        painter.fillRect(rect, Qt::white);
        paintReportPage(painter, *m_report, i, rect);
    }
}

// ---------------------------------------------------------------------------------------------

TfrmReportPreview::TfrmReportPreview(QWidget *owner) : TfrmBase(nullptr) {
    setObjectName(QStringLiteral("frmReportPreview"));
    // Only an owner that is a TfrmBase becomes the owner screen. The destroyed connection below
    // applies to any owner.
    if (auto *screen = qobject_cast<TfrmBase *>(owner))
        setOwnerScreen(screen);
    if (owner)
        connect(owner, &QObject::destroyed, this, &TfrmBase::closeScreen);

    QVBoxLayout *layout = contentLayout();
    buildToolBar();
    layout->addWidget(m_toolBar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("frxPreview"));
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_view = new ReportPageView;
    // The view is bound to m_prepared right away; it stays empty until prepareReport fills it.
    m_view->setReport(&m_prepared);
    m_scroll->setWidget(m_view);
    layout->addWidget(m_scroll, 1);
    // Keeps the page label in step with the page the user has scrolled to.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TfrmReportPreview::scrolled);

    // The page label is the status bar's one panel.
    m_pageLabel = StatusBar1->panel(0);
    m_pageLabel->setObjectName(QStringLiteral("lbPage"));
    // Before any preparation the label reads page 0 of 0.
    updatePageLabel();
}

TfrmReportPreview::~TfrmReportPreview() = default;

void TfrmReportPreview::buildToolBar() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The caption doubles as the tooltip when no hint is given. The button widget gets the same
    // object name as the action, so it can also be found by name.
    auto addButton = [this](const char *name, const QString &caption, const QString &hint, auto slot) {
        QAction *action = m_toolBar->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint.isEmpty() ? caption : hint);
        connect(action, &QAction::triggered, this, slot);
        m_toolBar->widgetForAction(action)->setObjectName(QString::fromLatin1(name));
        return action;
    };
    addButton("btnClose", QStringLiteral("关闭"), QStringLiteral("关闭 Esc"), &TfrmBase::closeScreen);
    QAction *print = addButton("btnPrint", QStringLiteral("打印"), QStringLiteral("打印 Ctrl+P"),
                               &TfrmReportPreview::printWithDialog);
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // With this context, and the action added to the form, Ctrl+P works while the focus is
    // anywhere inside the preview.
    print->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(print);
    addButton("btnPageSetup", QStringLiteral("页面设置"), {}, &TfrmReportPreview::pageSetup);
    addButton("btnPrintSetup", QStringLiteral("打印设置"), {}, &TfrmReportPreview::printerSetup);
    m_toolBar->addSeparator();
    addButton("btnFirst", QStringLiteral("首页"), {}, &TfrmReportPreview::firstPage);
    addButton("btnPrior", QStringLiteral("上一页"), {}, &TfrmReportPreview::priorPage);
    addButton("btnNext", QStringLiteral("下一页"), {}, &TfrmReportPreview::nextPage);
    addButton("btnLast", QStringLiteral("尾页"), {}, &TfrmReportPreview::lastPage);
    m_toolBar->addSeparator();
    auto *zoomLabel = new QLabel(QStringLiteral("缩放"), m_toolBar);
    zoomLabel->setObjectName(QStringLiteral("lbZoom"));
    zoomLabel->setContentsMargins(4, 0, 4, 0);
    m_toolBar->addWidget(zoomLabel);
    m_zoom = new QComboBox(m_toolBar);
    m_zoom->setObjectName(QStringLiteral("cbbZoom"));
    for (int percent : kZoomPercents)
        m_zoom->addItem(QString::number(percent) + QLatin1Char('%'));
    // Set before the signal is connected, so choosing the initial "100%" does not call zoomChosen;
    // the view's default zoom of 1.0 already matches it.
    m_zoom->setCurrentText(QStringLiteral("100%"));
    connect(m_zoom, qOverload<int>(&QComboBox::currentIndexChanged), this, &TfrmReportPreview::zoomChosen);
    m_toolBar->addWidget(m_zoom);
    m_toolBar->addSeparator();
    addButton("btnExportPdf", QStringLiteral("导出PDF"), QStringLiteral("把报表保存为PDF文件"),
              &TfrmReportPreview::exportPdfWithDialog);
}

// The path may point to a missing file (see ReportTemplatePath), and then this returns false.
bool TfrmReportPreview::loadTemplate(const QString &templateName) {
    return m_report.loadFromFile(ReportTemplatePath(templateName));
}

void TfrmReportPreview::prepareReport() {
    // The old pages are replaced. The view is bound again so it recomputes its size and repaints,
    // then the preview scrolls to page 1, or to 0 when the report has no pages.
    m_prepared = m_report.prepare();
    m_view->setReport(&m_prepared);
    m_currentPage = 0;
    showPage(m_prepared.isEmpty() ? 0 : 1);
}

void TfrmReportPreview::setCurrentPage(int page) {
    // The range is [1, pageCount] when there are pages and [0, 0] when there are none. On page 5
    // of 5, nextPage asks for 6 and stays on 5.
    showPage(std::clamp(page, m_prepared.isEmpty() ? 0 : 1, pageCount()));
}

void TfrmReportPreview::firstPage() {
    setCurrentPage(1);
}

void TfrmReportPreview::priorPage() {
    setCurrentPage(m_currentPage - 1);
}

void TfrmReportPreview::nextPage() {
    setCurrentPage(m_currentPage + 1);
}

void TfrmReportPreview::lastPage() {
    setCurrentPage(pageCount());
}

void TfrmReportPreview::showPage(int page) {
    m_currentPage = page;
    // Scrolls so the page's top sits half a gap below the top of the viewport. m_scrolling stops
    // scrolled() from recomputing the page from this value; near the end, the last pages may not
    // be able to reach the top.
    if (page > 0) {
        m_scrolling = true;
        m_scroll->verticalScrollBar()->setValue(m_view->pageTop(page - 1) - kPageGap / 2);
        m_scrolling = false;
    }
    updatePageLabel();
}

void TfrmReportPreview::scrolled(int value) {
    if (m_scrolling || m_prepared.isEmpty())
        return;
    // The page found a third of the way down the viewport counts as current, so a page becomes
    // current once it fills most of the view. The +1 converts the 0-based index to the 1-based
    // page number.
    const int page = m_view->pageAt(value + m_scroll->viewport()->height() / 3) + 1;
    if (page != m_currentPage) {
        m_currentPage = page;
        updatePageLabel();
    }
}

QString TfrmReportPreview::pageLabelText() const {
    return QStringLiteral("第 ") + QString::number(m_currentPage) + QStringLiteral(" 页 共 ") +
           QString::number(pageCount()) + QStringLiteral(" 页");
}

void TfrmReportPreview::updatePageLabel() {
    m_pageLabel->setText(pageLabelText());
}

double TfrmReportPreview::zoom() const {
    return m_view->zoom();
}

void TfrmReportPreview::setZoom(double zoom) {
    // Resizing the view moves every page's top. The current page is remembered and scrolled back
    // into view afterwards.
    const int page = m_currentPage;
    m_view->setZoom(zoom);
    if (page > 0)
        showPage(page);
}

void TfrmReportPreview::zoomChosen(int index) {
    const QString text = m_zoom->itemText(index);
    // For example, "150%" is cut to "150" and gives 1.5.
    setZoom(text.left(text.indexOf(QLatin1Char('%'))).toDouble() / 100.0);
}

bool TfrmReportPreview::exportPdf(const QString &path, QString *error) const {
    return exportReportToPdf(m_prepared, path, windowTitle(), error);
}

bool TfrmReportPreview::printTo(QPrinter &printer, int fromPage, int toPage) const {
    // A page number of 0 means the first or last page (see printReport), so the defaults print
    // everything.
    return printReport(printer, m_prepared, fromPage, toPage);
}

QPrinter &TfrmReportPreview::printer() {
    // Created once at high resolution with the template's page layout. Later dialogs change this
    // same printer, so their choices carry over between prints.
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setPageLayout(m_report.reportTemplate().page.layout());
    }
    return *m_printer;
}

void TfrmReportPreview::printWithDialog() {
    QPrinter &p = printer();
    p.setDocName(windowTitle());
    QPrintDialog dialog(&p, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    // The allowed range is 1 to pageCount, or 0 to 0 when the report is empty.
    dialog.setMinMax(pageCount() > 0 ? 1 : 0, pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // 0 and 0 stand for all pages in printReport. A page range uses the dialog's numbers; "current
    // page" uses m_currentPage.
    int from = 0, to = 0;
    if (p.printRange() == QPrinter::PageRange) {
        from = p.fromPage();
        to = p.toPage();
    } else if (p.printRange() == QPrinter::CurrentPage) {
        from = to = m_currentPage;
    }
    if (!printTo(p, from, to))
        WarningBox(QStringLiteral("打印失败!"));
}

void TfrmReportPreview::pageSetup() {
    QPrinter &p = printer();
    // The printer takes the template's layout first, so the dialog opens with the report's own
    // page.
    p.setPageLayout(m_report.reportTemplate().page.layout());
    QPageSetupDialog dialog(&p, this);
    dialog.setWindowTitle(QStringLiteral("页面设置"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The page of the report follows the dialog; the pages are laid out again.
    m_report.reportTemplate().page.setLayout(p.pageLayout());
    // The new layout can change the number of pages, so the old page number is clamped again. For
    // example, page 7 becomes page 5 when only five pages remain.
    const int page = m_currentPage;
    prepareReport();
    setCurrentPage(page);
}

void TfrmReportPreview::printerSetup() {
    QPrintDialog dialog(&printer(), this);
    dialog.setWindowTitle(QStringLiteral("打印设置"));
    // No options are set, so the dialog offers no page-range choices. Its result is ignored; any
    // choice stays in m_printer.
    dialog.setOptions({});
    dialog.exec();
}

void TfrmReportPreview::exportPdfWithDialog() {
    // The suggested file is the window title plus ".pdf" in the program directory, or "report.pdf"
    // when there is no title.
    const QString suggested = QDir(programDir())
                                  .filePath(windowTitle().isEmpty() ? QStringLiteral("report.pdf")
                                                                    : windowTitle() + QStringLiteral(".pdf"));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出PDF"), suggested,
                                                      QStringLiteral("PDF文件 (*.pdf)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (!exportPdf(path, &error))
        WarningBox(QStringLiteral("导出PDF失败: ") + error);
}

QSize TfrmReportPreview::sizeHint() const {
    return QSize(960, 720);
}

// Returns true for keys handled here; any other key goes to the base class.
bool TfrmReportPreview::FormKeyDown(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        closeScreen();
        return true;
    case Qt::Key_PageDown:
        nextPage();
        return true;
    case Qt::Key_PageUp:
        priorPage();
        return true;
    default:
        return TfrmBase::FormKeyDown(event);
    }
}
