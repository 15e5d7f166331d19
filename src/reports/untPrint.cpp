/*
 * Builds print previews from a PrintRequest and supplies the lists of memo number formats that the
 * printouts use. PrintReport first settles the master data, running masterQuery on the shared
 * connection when one is given. It returns early when an empty printout should be skipped, and
 * reuses an open window that has the same caption. Otherwise it creates a preview, binds the three
 * data sets, loads the template, then applies memo texts and formats before preparing and showing
 * the preview. PrintList is a small request builder over PrintReport, and DataSetReportSource
 * exposes a TDataSet's rows to a report while hiding an unposted new row.
 */
#include "untPrint.h"

#include "untDataSet.h"
#include "untDb.h"
#include "untGlobalUI.h"
#include "untRecords.h"
#include "untReportPreview.h"

#include <QMdiSubWindow>

#include <initializer_list>
#include <utility>

namespace {

// The preview of an open window: the window itself or the widget of its MDI frame.
TfrmReportPreview *previewOf(QWidget *window) {
    // An MDI frame wraps the screen, so its inner widget is the candidate; a top-level window is
    // cast as it is, and anything that is not a preview yields nullptr.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window))
        window = sub->widget();
    return qobject_cast<TfrmReportPreview *>(window);
}

} // namespace

TfrmReportPreview *PrintReport(const PrintRequest &request) {
    // Holds the table built from masterQuery for the length of this call.
    std::shared_ptr<ReportTable> ownMaster;
    // masterQuery runs only when a shared connection is set; otherwise the request's own master
    // pointer is used.
    if (!request.masterQuery.isEmpty() && Database::shared()) {
        try {
            ownMaster = ReportTable::fromDatabase(*Database::shared(), request.masterQuery);
        } catch (const DbError &) {
            ownMaster.reset(); // a query that fails leaves the report without master rows
        }
    }
    // A table built from the query takes precedence over request.master; when the query was empty
    // or failed, request.master is used, and it may be null.
    const ReportDataSource *master = ownMaster ? ownMaster.get() : request.master;
    // A null master counts as empty, so with skipWhenEmpty (the default) a request without any
    // master data returns nullptr before any window lookup.
    if (request.skipWhenEmpty && (!master || master->rowCount() == 0))
        return nullptr;

    // At most one window per caption: an open one comes to the front unchanged.
    if (FindOpenScreen(request.caption, true) >= 0)
        return previewOf(OpenScreenByCaption(request.caption));

    auto *preview = new TfrmReportPreview(request.owner);
    preview->setWindowTitle(request.caption);
    Report &report = preview->report();
    // All three names are bound even when the list pointers are null.
    report.setDataSet(QString::fromLatin1(kMasterDataSet), master);
    report.setDataSet(QString::fromLatin1(kListDataSet), request.list);
    report.setDataSet(QString::fromLatin1(kList2DataSet), request.list2);

    // When the template fails to load, memo texts, formats and preparation are all skipped, yet
    // the empty preview is still shown and returned.
    if (preview->loadTemplate(request.templateName)) {
        // The company name is set before the request's texts, so a memoTexts entry for mmoCorpName
        // would replace it.
        report.setMemoText(QStringLiteral("mmoCorpName"), CorpInfo().CorpName);
        for (const auto &[memo, text] : request.memoTexts)
            report.setMemoText(memo, text);
        for (const ReportMemoFormat &format : request.numberFormats)
            report.setNumberFormat(format.memo, format.kind);
        preview->prepareReport();
    }
    preview->showScreen();
    return preview;
}

// Only the master is set and skipWhenEmpty keeps its default, so an empty list prints nothing and
// returns nullptr.
TfrmReportPreview *PrintList(QWidget *owner, const QString &caption, const QString &templateName,
                             const ReportDataSource &list) {
    PrintRequest request;
    request.owner = owner;
    request.caption = caption;
    request.templateName = templateName;
    request.master = &list;
    return PrintReport(request);
}

namespace {

// Turns Latin-1 memo/kind pairs into entries, keeping the given order.
ReportFormats formats(std::initializer_list<std::pair<const char *, const char *>> list) {
    ReportFormats out;
    for (const auto &[memo, kind] : list)
        out.push_back({QString::fromLatin1(memo), QString::fromLatin1(kind)});
    return out;
}

// "mmo" + prefix + the three figures of a side, with or without the totals.
void addSide(ReportFormats &out, const QString &side, bool unitPrice, bool totals) {
    // For example, side "End" with unitPrice and totals gives mmoEndAmount SL, mmoEndUnitPrice DJ,
    // mmoEndMoney JE, mmoSumEndAmount SL and mmoSumEndMoney JE; the totals put "Sum" before the
    // side.
    out.push_back({QStringLiteral("mmo") + side + QStringLiteral("Amount"), QStringLiteral("SL")});
    if (unitPrice)
        out.push_back({QStringLiteral("mmo") + side + QStringLiteral("UnitPrice"), QStringLiteral("DJ")});
    out.push_back({QStringLiteral("mmo") + side + QStringLiteral("Money"), QStringLiteral("JE")});
    if (totals) {
        out.push_back({QStringLiteral("mmoSum") + side + QStringLiteral("Amount"), QStringLiteral("SL")});
        out.push_back({QStringLiteral("mmoSum") + side + QStringLiteral("Money"), QStringLiteral("JE")});
    }
}

} // namespace

ReportFormats DocumentNumberFormats() {
    return formats({{"mmoAmount", "SL"},
                    {"mmoUnitPrice", "DJ"},
                    {"mmoMoney", "JE"},
                    {"mmoSumAmount", "SL"},
                    {"mmoSumMoney", "JE"}});
}

ReportFormats DocumentListNumberFormats() {
    return formats({{"mmoAmount", "SL"}, {"mmoMoney", "JE"}, {"mmoSumAmount", "SL"}, {"mmoSumMoney", "JE"}});
}

ReportFormats AssemblyDocumentNumberFormats() {
    return formats({{"mmoOutAmount", "SL"},
                    {"mmoOutUnitPrice", "DJ"},
                    {"mmoOutMoney", "JE"},
                    {"mmoOutSumAmount", "SL"},
                    {"mmoOutSumMoney", "JE"},
                    {"mmoInAmount", "SL"},
                    {"mmoInUnitPrice", "DJ"},
                    {"mmoInMoney", "JE"},
                    {"mmoInSumAmount", "SL"},
                    {"mmoInSumMoney", "JE"}});
}

ReportFormats AssemblyListNumberFormats() {
    return formats({{"mmoZzAmount", "SL"},
                    {"mmoZzMoney", "JE"},
                    {"mmoCxAmount", "SL"},
                    {"mmoCxMoney", "JE"},
                    {"mmoSumZzAmount", "SL"},
                    {"mmoSumZzMoney", "JE"},
                    {"mmoSumCxAmount", "SL"},
                    {"mmoSumCxMoney", "JE"}});
}

ReportFormats ShortageNumberFormats() {
    return formats({{"mmoAmount", "SL"}, {"mmoSumAmount", "SL"}, {"mmoKczx", "SL"}, {"mmoKcxx", "SL"}});
}

ReportFormats InOutDetailNumberFormats() {
    ReportFormats out;
    // Each column gets four memos, for example mmo4SL, mmo4JE, mmo4SL2 and mmo4JE2, so the twelve
    // columns give 48 entries.
    const char *columns[] = {"Begin", "1", "4", "6", "8", "10", "3", "2", "5", "7", "9", "End"};
    for (const char *column : columns)
        for (const char *suffix : {"", "2"}) {
            const QString base = QStringLiteral("mmo") + QLatin1String(column);
            out.push_back({base + QStringLiteral("SL") + QLatin1String(suffix), QStringLiteral("SL")});
            out.push_back({base + QStringLiteral("JE") + QLatin1String(suffix), QStringLiteral("JE")});
        }
    return out;
}

ReportFormats InOutSummaryNumberFormats() {
    ReportFormats out;
    // Four sides of five entries each give 20 formats.
    for (const char *side : {"Begin", "In", "Out", "End"})
        addSide(out, QLatin1String(side), true, true);
    return out;
}

ReportFormats MovementNumberFormats() {
    ReportFormats out;
    // In and Out have no unit price (four entries each), and End has one (five), for 13 in all.
    addSide(out, QStringLiteral("In"), false, true);
    addSide(out, QStringLiteral("Out"), false, true);
    addSide(out, QStringLiteral("End"), true, true);
    return out;
}

ReportFormats TransferReportNumberFormats() {
    ReportFormats out;
    addSide(out, QStringLiteral("End"), true, true);
    return out;
}

ReportFormats AssemblyReportNumberFormats() {
    ReportFormats out;
    addSide(out, QStringLiteral("In"), true, true);
    addSide(out, QStringLiteral("Out"), true, true);
    return out;
}

// The flag is fixed at construction: when an active data set holds more rows than records, the
// extra row is taken as an unposted new row. The flag is not recomputed if the data set changes
// afterwards.
DataSetReportSource::DataSetReportSource(const TDataSet &ds)
    : m_ds(ds), m_skipsNewRow(ds.active() && ds.rowCount() > ds.recordCount()) {}

int DataSetReportSource::rowCount() const {
    // An inactive data set reads as empty, so skipWhenEmpty treats it as having nothing to print.
    return m_ds.active() ? m_ds.recordCount() : 0;
}

QStringList DataSetReportSource::fields() const {
    return m_ds.fieldNames();
}

QVariant DataSetReportSource::value(int row, int column) const {
    // A new row not yet posted sits at the cursor; the rows after it move up by one.
    if (m_skipsNewRow && row >= m_ds.recNo())
        ++row;
    // Rows before the cursor are read unchanged; from the cursor on, each report row reads the
    // next data row, so recordCount rows cover every row except the new one.
    return m_ds.rowValue(row, column);
}
