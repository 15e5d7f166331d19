#pragma once

#include "untBase.h"
#include "untReportEngine.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QPrinter;
class QScrollArea;
class QToolBar;

// The pages of a prepared report, one below the other, at a zoom factor.
class ReportPageView : public QWidget {
    Q_OBJECT
public:
    explicit ReportPageView(QWidget *parent = nullptr);

    void setReport(const PreparedReport *report);
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    // Size of one page on the screen at the current zoom.
    QSize pageSizePixels() const;
    // Top of page `index` (0-based) within this widget.
    int pageTop(int index) const;
    // The page shown at height `y` of this widget.
    int pageAt(int y) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateSize();

    const PreparedReport *m_report = nullptr;
    double m_zoom = 1.0;
};

// The report preview: a prepared report with paging, zoom, page setup, printer setup, printing and
// PDF export, shown as a child screen of the main window. A screen opens it through PrintReport
// (untPrint.h), which follows the printing protocol; it may also be driven directly (load a
// template, bind data sets, set memos, prepare, showScreen()).
class TfrmReportPreview : public TfrmBase {
    Q_OBJECT
public:
    // The preview belongs to `owner` (closed with it when the owner is a screen, and destroyed with
    // it in any case); closing the preview frees it.
    explicit TfrmReportPreview(QWidget *owner = nullptr);
    ~TfrmReportPreview() override;

    Report &report() { return m_report; }

    // Loads Report/<name>.rpt from the program directory; false when it is missing or unreadable.
    bool loadTemplate(const QString &templateName);
    // Prepares the report and shows its pages, replacing the pages prepared before.
    void prepareReport();
    const PreparedReport &preparedReport() const { return m_prepared; }

    int pageCount() const { return m_prepared.pageCount(); }
    int currentPage() const { return m_currentPage; } // 1-based; 0 when there are no pages
    void setCurrentPage(int page);
    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();
    QString pageLabelText() const;

    double zoom() const;
    void setZoom(double zoom);
    ReportPageView *pageView() const { return m_view; }

    // Writes the prepared pages to a PDF file; false with the reason in *error.
    bool exportPdf(const QString &path, QString *error = nullptr) const;
    // Prints the prepared pages on a printer that is already set up (no dialog).
    bool printTo(QPrinter &printer, int fromPage = 0, int toPage = 0) const;

    QSize sizeHint() const override;

protected:
    // Esc closes the preview; Page Up / Page Down turn the pages; Enter moves the focus (base).
    bool FormKeyDown(QKeyEvent *event) override;

private slots:
    void printWithDialog();
    void pageSetup();
    void printerSetup();
    void exportPdfWithDialog();
    void zoomChosen(int index);
    void scrolled(int value);

private:
    void buildToolBar();
    QPrinter &printer();
    void showPage(int page);
    void updatePageLabel();

    Report m_report;
    PreparedReport m_prepared;
    std::unique_ptr<QPrinter> m_printer;
    QToolBar *m_toolBar = nullptr;
    QComboBox *m_zoom = nullptr;
    QScrollArea *m_scroll = nullptr;
    ReportPageView *m_view = nullptr;
    QLabel *m_pageLabel = nullptr;
    int m_currentPage = 0;
    bool m_scrolling = false;
};

// The templates that come with the installation: "Report/" beside the executable.
QString InstalledReportDir();

// Path of a template: program directory + "Report/" + name + ".rpt" when it is there, else the
// template of that name in the installed directory (so a program directory of its own, --home,
// needs no copy). On this case-sensitive file system a file whose name differs only in case is
// found as well. When neither has it the missing path is logged and the program directory's path
// returned (the preview then stays empty).
QString ReportTemplatePath(const QString &templateName, const QString &installedDir = InstalledReportDir());
