#pragma once

#include "untReportEngine.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;
class QPrinter;

// The one paint path of prepared pages: the preview, the printer and PDF all go through
// paintReportPage().

// The font of a memo at the given point size.
QFont reportFont(const MemoStyle &style, double pointSize);

// Height in mm that the word-wrapped text needs at the given width in mm.
double measureTextHeightMm(const MemoStyle &style, const QString &text, double widthMm);

// Paints page `index` (0-based) so that the whole page fills `target`, given in the painter's
// device coordinates.
void paintReportPage(QPainter &painter, const PreparedReport &report, int index, const QRectF &target);

// The page as an image at `dpi` dots per inch, white background.
QImage renderReportPage(const PreparedReport &report, int index, double dpi = 96);

// Writes every page to a PDF file with the fonts embedded; false with the reason in *error.
bool exportReportToPdf(const PreparedReport &report, const QString &path, const QString &title = {},
                       QString *error = nullptr);

// Prints pages `fromPage` to `toPage` (1-based, 0 = from the first / to the last). The printer's
// paper is used as it is; each page is fitted to it keeping its proportions.
bool printReport(QPrinter &printer, const PreparedReport &report, int fromPage = 0, int toPage = 0);
