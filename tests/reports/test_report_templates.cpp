// Every default template: it loads, carries the memos and data-set names its printout needs, refers
// only to fields its screen's data set has, stays inside its page, and paints a first page.

#include "ReportSamples.h"
#include "untPrint.h"
#include "untRecords.h"
#include "untReportPreview.h"
#include "untReportRender.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

struct Printout {
    const char *name;
    QStringList master;
    QStringList list;
    QStringList list2;
    QStringList textMemos; // memos the screens set as text besides mmoCorpName
    ReportFormats formats;
};

std::vector<Printout> printouts() {
    using namespace samples;
    const QStringList title{"mmoTitleName"};
    const QStringList info{"mmoInfo"};
    const QStringList grouped{"mmoInfo", "mmoFieldCaption"};
    return {
        {"ckk", warehouses(), {}, {}, {}, {}},
        {"wp", items(), {}, {}, {}, {}},
        {"wp2", categories(), {}, {}, {}, {}},
        {"dw", partners(), {}, {}, {}, {}},
        {"yg", employees(), {}, {}, {}, {}},
        {"rk", documentHeaders("Supplier"), {}, {}, title, DocumentListNumberFormats()},
        {"rk2", documentHeaders("Supplier"), documentLines("Supplier"), {}, title, DocumentNumberFormats()},
        {"ck", documentHeaders("Client"), {}, {}, title, DocumentListNumberFormats()},
        {"ck2", documentHeaders("Client"), documentLines("Client"), {}, title, DocumentNumberFormats()},
        {"tp", transferHeaders(), {}, {}, {}, DocumentListNumberFormats()},
        {"tp2", transferHeaders(), transferLines(), {}, {}, DocumentNumberFormats()},
        {"Zzcx", assemblyHeaders(), {}, {}, {}, AssemblyListNumberFormats()},
        {"Zzcx2", assemblyHeaders(), assemblyLines(), assemblyLines(), title,
         AssemblyDocumentNumberFormats()},
        {"kcb", stockOnHand(), {}, {}, {}, DocumentNumberFormats()},
        {"kcdqb", shortage(), {}, {}, {}, ShortageNumberFormats()},
        {"crc", inOutDetail(), {}, {}, info, InOutDetailNumberFormats()},
        {"crc2", inOutSummary(), {}, {}, info, InOutSummaryNumberFormats()},
        {"rk3", movements(), {}, {}, info, MovementNumberFormats()},
        {"rk4", movements(), {}, {}, grouped, MovementNumberFormats()},
        {"ck3", movements(), {}, {}, info, MovementNumberFormats()},
        {"ck4", movements(), {}, {}, grouped, MovementNumberFormats()},
        {"tp3", movements(), {}, {}, info, TransferReportNumberFormats()},
        {"tp4", movements(), {}, {}, grouped, TransferReportNumberFormats()},
        {"zzcx3", movements(), {}, {}, info, AssemblyReportNumberFormats()},
        {"zzcx4", movements(), {}, {}, grouped, AssemblyReportNumberFormats()},
    };
}

// Every text of the template that may hold expressions: memo texts and group conditions.
void collectTexts(const std::vector<ReportBodyItem> &items, QStringList &out);

void collectBandTexts(const ReportBand *band, QStringList &out) {
    if (band)
        for (const ReportMemo &memo : band->memos)
            out << memo.text;
}

void collectTexts(const std::vector<ReportBodyItem> &items, QStringList &out) {
    for (const ReportBodyItem &item : items) {
        collectBandTexts(item.band.get(), out);
        if (!item.data)
            continue;
        const ReportDataBand &d = *item.data;
        collectBandTexts(d.header.get(), out);
        collectBandTexts(&d.row, out);
        collectBandTexts(d.footer.get(), out);
        for (const ReportGroup &g : d.groups) {
            out << g.condition;
            collectBandTexts(g.header.get(), out);
            collectBandTexts(g.footer.get(), out);
        }
        collectTexts(d.children, out);
    }
}

QStringList templateTexts(const ReportTemplate &t) {
    QStringList out;
    for (const ReportBand *band :
         {t.reportTitle.get(), t.pageHeader.get(), t.pageFooter.get(), t.summary.get()})
        collectBandTexts(band, out);
    collectTexts(t.body, out);
    return out;
}

QString pngDirectory(QTemporaryDir &fallback) {
    const QString dir = qEnvironmentVariable("WARV_REPORT_PNG_DIR");
    if (dir.isEmpty())
        return fallback.path();
    QDir().mkpath(dir);
    return dir;
}

void PrintTo(const Printout &p, std::ostream *os) {
    *os << p.name;
}

class DefaultTemplates : public ::testing::TestWithParam<Printout> {
protected:
    void SetUp() override {
        RunInfo().ProgramDir = QStringLiteral(WARV_PROGRAM_DIR);
        CorpInfo().CorpName = QStringLiteral("示例公司");
        GSSSInfo() = TGSSSInfo();
    }
};

TEST_P(DefaultTemplates, LoadsAndHoldsTheMemosOfItsPrintout) {
    const Printout &p = GetParam();
    Report report;
    QString error;
    ASSERT_TRUE(report.loadFromFile(ReportTemplatePath(QString::fromLatin1(p.name)), &error))
        << error.toStdString();

    QStringList required = p.textMemos;
    required << QStringLiteral("mmoCorpName");
    for (const ReportMemoFormat &f : p.formats)
        required << f.memo;
    for (const QString &memo : required)
        EXPECT_NE(report.findMemo(memo), nullptr) << p.name << " lacks " << memo.toStdString();

    QStringList bound{QString::fromLatin1(kMasterDataSet)};
    if (!p.list.isEmpty())
        bound << QString::fromLatin1(kListDataSet);
    if (!p.list2.isEmpty())
        bound << QString::fromLatin1(kList2DataSet);
    EXPECT_EQ(report.reportTemplate().dataSetNames(), bound) << p.name;
}

TEST_P(DefaultTemplates, RefersOnlyToFieldsOfTheBoundDataSets) {
    const Printout &p = GetParam();
    Report report;
    ASSERT_TRUE(report.loadFromFile(ReportTemplatePath(QString::fromLatin1(p.name))));
    static const QRegularExpression reference(QStringLiteral("(frDB\\w+)\\s*\\.\\s*\"?([^\"\\]\\)>]+)\"?"));
    const QMap<QString, QStringList> fields{
        {kMasterDataSet, p.master}, {kListDataSet, p.list}, {kList2DataSet, p.list2}};
    int references = 0;
    for (const QString &text : templateTexts(report.reportTemplate())) {
        for (auto it = reference.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            ++references;
            ASSERT_TRUE(fields.contains(m.captured(1))) << p.name << ": " << m.captured(0).toStdString();
            EXPECT_TRUE(fields.value(m.captured(1)).contains(m.captured(2).trimmed(), Qt::CaseInsensitive))
                << p.name << " refers to the unknown field " << m.captured(0).toStdString();
        }
    }
    EXPECT_GT(references, 3) << p.name;
}

TEST_P(DefaultTemplates, PreparesInsideThePageAndPaintsItsFirstPage) {
    const Printout &p = GetParam();
    Report report;
    ASSERT_TRUE(report.loadFromFile(ReportTemplatePath(QString::fromLatin1(p.name))));
    const auto master = samples::table(p.master, p.list.isEmpty() ? 4 : 1);
    report.setDataSet(kMasterDataSet, master);
    if (!p.list.isEmpty())
        report.setDataSet(kListDataSet, samples::table(p.list, 4));
    if (!p.list2.isEmpty())
        report.setDataSet(kList2DataSet, samples::table(p.list2, 3));
    report.setMemoText(QStringLiteral("mmoCorpName"), CorpInfo().CorpName);
    const QMap<QString, QString> texts{{"mmoTitleName", "单据标题"},
                                       {"mmoFieldCaption", "供应商"},
                                       {"mmoInfo", "日期:2024-03-01/2024-03-31 仓库:<--全部仓库-->"}};
    for (const QString &memo : p.textMemos)
        report.setMemoText(memo, texts.value(memo));
    for (const ReportMemoFormat &f : p.formats)
        report.setNumberFormat(f.memo, f.kind);

    const PreparedReport prepared = report.prepare();
    ASSERT_GE(prepared.pageCount(), 1) << p.name;
    const QSizeF page = prepared.page.sizeMm();
    const QMarginsF margins = prepared.page.margins;
    const QRectF printable(margins.left() - 0.01, margins.top() - 0.01,
                           page.width() - margins.left() - margins.right() + 0.02,
                           page.height() - margins.top() - margins.bottom() + 0.02);
    QStringList shown;
    for (const PreparedItem &item : prepared.pages.front().items) {
        const QRectF r = item.rect.normalized();
        EXPECT_TRUE(printable.contains(r.topLeft()) && printable.contains(r.bottomRight()))
            << p.name << ": " << item.name.toStdString() << " \"" << item.text.toStdString()
            << "\" leaves the page";
        shown << item.text;
    }
    const QString all = shown.join(QLatin1Char('|'));
    EXPECT_TRUE(shown.contains(QStringLiteral("示例公司"))) << p.name;
    EXPECT_TRUE(all.contains(QStringLiteral("第 1 页 共 "))) << p.name;
    // The item or record of the first data row shows on the first page.
    const QString key = p.list.isEmpty() ? QStringLiteral("X1|StuffID|ID") : QStringLiteral("ID");
    bool firstRowShown = false;
    for (const QString &field : key.split(QLatin1Char('|'))) {
        const QString value = master->value(0, field).toString();
        firstRowShown |= !value.isEmpty() && all.contains(value);
    }
    EXPECT_TRUE(firstRowShown) << p.name << " does not show its first row";

    QTemporaryDir tmp;
    const QImage image = renderReportPage(prepared, 0, 110);
    const QString png =
        QDir(pngDirectory(tmp)).filePath(QString::fromLatin1(p.name) + QStringLiteral(".png"));
    ASSERT_TRUE(image.save(png)) << png.toStdString();
    int inked = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            inked += qGray(image.pixel(x, y)) < 160;
    EXPECT_GT(inked, 500) << p.name << " paints an almost blank page";
}

INSTANTIATE_TEST_SUITE_P(Report, DefaultTemplates, ::testing::ValuesIn(printouts()),
                         [](const ::testing::TestParamInfo<Printout> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
