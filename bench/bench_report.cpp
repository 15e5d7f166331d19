// Report engine: prepares a 10,000-row list printout from the installed stock-on-hand template and
// renders every page to PDF. Prints the time of each step.

#include "untPrint.h"
#include "untRecords.h"
#include "untReportEngine.h"
#include "untReportPreview.h"
#include "untReportRender.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Rows in the generated list, independent of the template.
constexpr int kRows = 10000;

// Eleven columns, with every value derived from the row index so each run prints the same list;
// row 3 has amount 1 + 111 = 112, price 0.5 + 3 × 1.25 = 4.25, money 476.
std::shared_ptr<ReportTable> stockRows() {
    auto table =
        std::make_shared<ReportTable>(QStringList{"WarehouseName", "LbName", "StuffID", "StuffName", "Specs",
                                                  "Unit", "Amount", "UnitPrice", "Money", "Sjrk", "Sjck"});
    static const char *const names[] = {"十字螺丝刀", "活动扳手", "电工胶带",
                                        "六角螺栓M8", "尼龙扎带", "防水插座"};
    for (int i = 0; i < kRows; ++i) {
        // (i × 37) mod 500 keeps amounts between 1 and 500.
        const double amount = 1 + (i * 37) % 500;
        const double price = 0.5 + (i % 97) * 1.25;
        table->appendRow({QStringLiteral("%1号仓库").arg(i % 5 + 1), QStringLiteral("五金工具"),
                          QStringLiteral("01%1").arg(i, 5, 10, QLatin1Char('0')),
                          QString::fromUtf8(names[i % 6]), QStringLiteral("规格%1").arg(i % 13),
                          QStringLiteral("个"), amount, price, amount * price,
                          QDate(2024, 1, 1).addDays(i % 300), QDate(2024, 2, 1).addDays(i % 200)});
    }
    return table;
}

} // namespace

int main(int argc, char **argv) {
    // Set before QApplication exists so it runs without a display; a value already in the
    // environment is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RunInfo().ProgramDir = QStringLiteral(WARV_PROGRAM_DIR); // the templates the build installs
    CorpInfo().CorpName = QStringLiteral("示例公司");

    const auto rows = stockRows();
    Report report;
    QString error;
    // Fails with exit code 1 and the loader's message.
    if (!report.loadFromFile(ReportTemplatePath(QStringLiteral("kcb")), &error)) {
        std::fprintf(stderr, "cannot load Report/kcb.rpt: %s\n", qPrintable(error));
        return 1;
    }
    report.setDataSet(kMasterDataSet, rows);
    report.setMemoText(QStringLiteral("mmoCorpName"), CorpInfo().CorpName);
    // Each listed memo gets its number format before prepare.
    for (const ReportMemoFormat &f : DocumentNumberFormats())
        report.setNumberFormat(f.memo, f.kind);

    QElapsedTimer timer;
    timer.start();
    // Only prepare is timed; loading and data setup come before the timer.
    const PreparedReport prepared = report.prepare();
    const qint64 prepareMs = timer.elapsed();

    // The directory and the PDF are removed when dir goes out of scope at the end of main, so the
    // file size is read before return.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("kcb.pdf"));
    timer.restart();
    if (!exportReportToPdf(prepared, pdf, QStringLiteral("物品库存量"), &error)) {
        std::fprintf(stderr, "PDF export failed: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 pdfMs = timer.elapsed();

    std::printf("report: %d rows, %d pages (template kcb)\n", kRows, prepared.pageCount());
    std::printf("  prepare            %6lld ms\n", static_cast<long long>(prepareMs));
    std::printf("  render all to PDF  %6lld ms  (%.1f MB)\n", static_cast<long long>(pdfMs),
                QFileInfo(pdf).size() / 1048576.0);
    return 0;
}
