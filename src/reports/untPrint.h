#pragma once

#include "untReportData.h"

#include <QList>
#include <QPair>
#include <QString>
#include <memory>

class QWidget;
class TDataSet;
class TfrmReportPreview;

// A data set's rows (the new row being entered left out) as the master data of a printout.
class DataSetReportSource final : public ReportDataSource {
public:
    explicit DataSetReportSource(const TDataSet &ds);
    int rowCount() const override;
    QStringList fields() const override;
    QVariant value(int row, int column) const override;

private:
    const TDataSet &m_ds;
    bool m_skipsNewRow;
};

// A number format for a memo: kind "SL" (quantity), "JE" (money) or "DJ" (unit price).
struct ReportMemoFormat {
    QString memo;
    QString kind;
};

// Everything a print action hands to the printing protocol.
struct PrintRequest {
    QWidget *owner = nullptr; // the printing screen; the preview belongs to it
    QString caption;          // the preview's caption, e.g. "仓库信息打印预览"
    QString templateName;     // Report/<templateName>.rpt, e.g. "ckk"

    // Data sets bound to frDBMaster, frDBList and frDBList2 (read during the call only).
    const ReportDataSource *master = nullptr;
    const ReportDataSource *list = nullptr;
    const ReportDataSource *list2 = nullptr;
    // Instead of `master`: a statement the preview runs itself on the shared connection
    // (the category printouts).
    QString masterQuery;

    // Do nothing when the master data set has no rows.
    bool skipWhenEmpty = true;

    // Memos set besides mmoCorpName (mmoTitleName, mmoInfo, mmoFieldCaption), as plain text.
    QList<QPair<QString, QString>> memoTexts;
    // Number formats of numeric memos; applied in order after the texts.
    QList<ReportMemoFormat> numberFormats;
};

// The printing protocol every print action follows:
//  1. nothing happens when skipWhenEmpty and the master data set is empty (returns nullptr);
//  2. an open window with the same caption (open-screen lookup) is brought to the front unchanged;
//     the preview it holds is returned (nullptr when that window is no preview);
//  3. otherwise a preview owned by `owner` is created with the caption, the data sets are bound,
//     the template is loaded (a missing or unreadable one leaves the preview empty, silently),
//     mmoCorpName gets the company name, the listed memos their texts and number formats (a memo
//     the template lacks is skipped), the report is prepared and the preview is shown.
// The preview opens in the main window's work area when there is one.
TfrmReportPreview *PrintReport(const PrintRequest &request);

// The list printouts (warehouses, items, partners, employees): the list as master data, the
// company name and nothing else.
TfrmReportPreview *PrintList(QWidget *owner, const QString &caption, const QString &templateName,
                             const ReportDataSource &list);

// Number formats of the printouts, as the screens pass them.
using ReportFormats = QList<ReportMemoFormat>;
// Document printouts (rk2, ck2, tp2) and the stock on hand (kcb): quantity, price, money and totals.
ReportFormats DocumentNumberFormats();
// Document list printouts (rk, ck, tp): quantity, money and their totals.
ReportFormats DocumentListNumberFormats();
// Assembly and disassembly document (Zzcx2): both sides.
ReportFormats AssemblyDocumentNumberFormats();
// Assembly and disassembly list (Zzcx).
ReportFormats AssemblyListNumberFormats();
// Shortage list (kcdqb).
ReportFormats ShortageNumberFormats();
// In-out-balance detail (crc) and summary (crc2).
ReportFormats InOutDetailNumberFormats();
ReportFormats InOutSummaryNumberFormats();
// Receipt and issue detail and summary (rk3, rk4, ck3, ck4).
ReportFormats MovementNumberFormats();
// Transfer detail and summary (tp3, tp4).
ReportFormats TransferReportNumberFormats();
// Assembly detail and summary (zzcx3, zzcx4).
ReportFormats AssemblyReportNumberFormats();
