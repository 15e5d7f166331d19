// The preview window and the printing protocol: paging, zoom, the page label, Esc, one preview per
// caption, ownership, a missing template, PDF output with an embedded CJK font, and the category
// printout that runs its own query on both back-ends.

#include "ReportSamples.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "untPrint.h"
#include "untRecords.h"
#include "untReportPreview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {

// 27 rows over three pages (see the engine tests for the arithmetic).
const char *kThreePages = R"(<report>
  <page width="100" height="100" margin="10"/>
  <reportTitle height="10"><memo name="mmoCorpName" width="80"/></reportTitle>
  <pageFooter height="5"><memo name="mmoPage" width="80">第 [Page#] 页 共 [TotalPages#] 页</memo></pageFooter>
  <data dataset="frDBMaster" height="5">
    <header height="5"><memo width="80">名称</memo></header>
    <memo name="mmoName" width="40">[frDBMaster."Name"]</memo>
    <memo name="mmoAmount" left="40" width="20">[frDBMaster."Amount"]</memo>
  </data>
</report>)";

// Flushes deferred deletes, runs the event loop, then flushes again, so a deleteLater queued while
// events are processed is also carried out; the QPointer checks below go null only after this.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts live preview windows with the given title, walking every widget in the application; a
// preview that is closing but not yet deleted is left out, so a just-closed window never counts as
// open.
int previewsCaptioned(const QString &caption) {
    int count = 0;
    for (QWidget *w : QApplication::allWidgets())
        if (auto *p = qobject_cast<TfrmReportPreview *>(w);
            p && p->windowTitle() == caption && !p->isClosing())
            ++count;
    return count;
}

// Runs an external tool for at most 30 seconds and returns its standard output; on a timeout or a
// non-zero exit it returns a marker holding the program name and its stderr instead, so the
// callers' text checks fail and print the reason.
QString runTool(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Each test runs against a fresh temporary program directory with its own Report folder, holding
// copies of the installed ckk and yg templates plus the generated three-page template, and with a
// new owner widget for the previews.
class ReportPreview : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        QDir(m_home.path()).mkpath(QStringLiteral("Report"));
        for (const char *name : {"ckk", "yg"})
            QFile::copy(QStringLiteral(WARV_PROGRAM_DIR "Report/%1.rpt").arg(QLatin1String(name)),
                        m_home.filePath(QStringLiteral("Report/%1.rpt").arg(QLatin1String(name))));
        writeTemplate(QStringLiteral("three"), kThreePages);
        // The global program directory is saved before it is pointed at the temporary home, and
        // TearDown puts it back.
        m_savedDir = RunInfo().ProgramDir;
        RunInfo().ProgramDir = m_home.path() + QLatin1Char('/');
        CorpInfo().CorpName = QStringLiteral("示例公司");
        // Resets this global to a default-constructed value, so no test sees settings left behind
        // by another.
        GSSSInfo() = TGSSSInfo();
        m_owner = std::make_unique<QWidget>();
    }
    void TearDown() override {
        // The owner goes first, because previews are deleted along with it (see
        // GoesWithTheScreenThatOpenedIt); settle then carries out the queued deletes before the
        // program directory is restored.
        m_owner.reset();
        settle();
        RunInfo().ProgramDir = m_savedDir;
    }

    // Writes the raw template bytes into the temporary Report folder; the file is flushed and
    // closed when the QFile goes out of scope.
    void writeTemplate(const QString &name, const QByteArray &xml) {
        QFile file(m_home.filePath(QStringLiteral("Report/") + name + QStringLiteral(".rpt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml);
    }

    // The 27-row table is kept in m_rows because the request only holds a raw pointer to it, and
    // the table must outlive the preview that renders it.
    TfrmReportPreview *printThreePages(const QString &caption = QStringLiteral("测试打印预览")) {
        m_rows = samples::table({"Name", "Amount"}, 27);
        PrintRequest request;
        request.owner = m_owner.get();
        request.caption = caption;
        request.templateName = QStringLiteral("three");
        request.master = m_rows.get();
        return PrintReport(request);
    }

    QTemporaryDir m_home;
    QString m_savedDir;
    std::unique_ptr<QWidget> m_owner;
    std::shared_ptr<ReportTable> m_rows;
};

// Three warehouse rows fit on one page of the ckk template; the corporation name comes from the
// CorpInfo value set in SetUp.
TEST_F(ReportPreview, ShowsTheWarehouseListWithItsToolbar) {
    const auto warehouses = samples::table(samples::warehouses(), 3);
    TfrmReportPreview *preview =
        PrintList(m_owner.get(), QStringLiteral("仓库信息打印预览"), QStringLiteral("ckk"), *warehouses);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("仓库信息打印预览"));
    ASSERT_EQ(preview->pageCount(), 1);
    const PreparedPage &page = preview->preparedReport().pages.front();
    EXPECT_EQ(page.texts("mmoCorpName"), QStringList{"示例公司"});
    EXPECT_TRUE(page.texts("").contains(QStringLiteral("0001")));

    // Separators and actions without text are skipped, so only the named buttons are compared, in
    // toolbar order.
    QStringList captions;
    for (QAction *action : preview->findChild<QToolBar *>()->actions())
        if (!action->isSeparator() && !action->text().isEmpty())
            captions << action->text();
    EXPECT_EQ(captions, (QStringList{"关闭", "打印", "页面设置", "打印设置", "首页", "上一页", "下一页",
                                     "尾页", "导出PDF"}));
    EXPECT_EQ(preview->findChild<QAction *>("btnClose")->toolTip(), QStringLiteral("关闭 Esc"));
    EXPECT_EQ(preview->findChild<QAction *>("btnPrint")->toolTip(), QStringLiteral("打印 Ctrl+P"));
    auto *zoom = preview->findChild<QComboBox *>("cbbZoom");
    ASSERT_NE(zoom, nullptr);
    QStringList zooms;
    // The zoom choices must be listed in this order, with 100% selected when the preview opens.
    for (int i = 0; i < zoom->count(); ++i)
        zooms << zoom->itemText(i);
    EXPECT_EQ(zooms, (QStringList{"25%", "50%", "75%", "100%", "150%", "200%"}));
    EXPECT_EQ(zoom->currentText(), QStringLiteral("100%"));
    EXPECT_EQ(preview->findChild<QLabel *>("lbPage")->text(), QStringLiteral("第 1 页 共 1 页"));
}

// The three-page template splits 27 rows into pages 1 to 3; the label tracks the current page
// against the total.
TEST_F(ReportPreview, PagesThroughAThreePageReportAndZooms) {
    TfrmReportPreview *preview = printThreePages();
    ASSERT_NE(preview, nullptr);
    auto *label = preview->findChild<QLabel *>("lbPage");
    ASSERT_EQ(preview->pageCount(), 3);
    EXPECT_EQ(label->text(), QStringLiteral("第 1 页 共 3 页"));

    // Next on the last page and Prior on the first page leave the page unchanged, so the label
    // repeats 3 of 3 and 1 of 3.
    const std::pair<const char *, const char *> steps[] = {
        {"btnNext", "第 2 页 共 3 页"},  {"btnLast", "第 3 页 共 3 页"},  {"btnNext", "第 3 页 共 3 页"},
        {"btnPrior", "第 2 页 共 3 页"}, {"btnFirst", "第 1 页 共 3 页"}, {"btnPrior", "第 1 页 共 3 页"}};
    for (const auto &[button, expected] : steps) {
        preview->findChild<QAction *>(button)->trigger();
        EXPECT_EQ(label->text(), QString::fromUtf8(expected)) << button;
    }

    // The page size at 100% is the baseline; at 50% each side halves and at 200% it doubles,
    // within one pixel for rounding.
    const QSize full = preview->pageView()->pageSizePixels();
    auto *zoom = preview->findChild<QComboBox *>("cbbZoom");
    zoom->setCurrentText(QStringLiteral("50%"));
    EXPECT_DOUBLE_EQ(preview->zoom(), 0.5);
    const QSize half = preview->pageView()->pageSizePixels();
    EXPECT_NEAR(half.width(), full.width() / 2.0, 1.0);
    EXPECT_NEAR(half.height(), full.height() / 2.0, 1.0);
    // Changing the zoom keeps the current page, which the steps above left at page 1.
    EXPECT_EQ(label->text(), QStringLiteral("第 1 页 共 3 页"));
    zoom->setCurrentText(QStringLiteral("200%"));
    EXPECT_NEAR(preview->pageView()->pageSizePixels().width(), full.width() * 2.0, 1.0);
}

// Esc is sent to the zoom box, as if focus were there, and the preview still closes and deletes
// itself; the QPointer turns null once the delete has run.
TEST_F(ReportPreview, EscClosesAndFreesThePreview) {
    QPointer<TfrmReportPreview> preview = printThreePages();
    ASSERT_TRUE(preview);
    QTest::keyClick(preview->findChild<QComboBox *>("cbbZoom"), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(preview.isNull());
}

// Destroying the owning screen also destroys its preview.
TEST_F(ReportPreview, GoesWithTheScreenThatOpenedIt) {
    QPointer<TfrmReportPreview> preview = printThreePages();
    ASSERT_TRUE(preview);
    m_owner.reset();
    settle();
    EXPECT_TRUE(preview.isNull());
}

// A second print with a caption that is already open returns that same window: it is restored from
// minimized, shown again, and keeps its page count and current page (3) rather than being rebuilt.
TEST_F(ReportPreview, PrintingTheSameCaptionAgainBringsTheOpenPreviewForward) {
    TfrmReportPreview *first = printThreePages();
    ASSERT_NE(first, nullptr);
    first->showMinimized();
    first->lastPage();

    // The screen's data changed since; the open preview keeps the report of the first print.
    TfrmReportPreview *again = printThreePages();
    EXPECT_EQ(again, first);
    EXPECT_EQ(previewsCaptioned(QStringLiteral("测试打印预览")), 1);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->pageCount(), 3);
    EXPECT_EQ(first->currentPage(), 3);

    // Another caption (another document) opens a preview of its own.
    TfrmReportPreview *other = printThreePages(QStringLiteral("入库单打印预览[RK20240301001]"));
    EXPECT_NE(other, first);
    EXPECT_EQ(previewsCaptioned(QStringLiteral("测试打印预览")), 1);
}

// Once an MDI area is registered, the preview opens inside a QMdiSubWindow of that area; printing
// the same caption again makes that sub-window active, even while another one holds focus.
TEST_F(ReportPreview, OpensInTheMainWindowWorkAreaAndComesForwardThere) {
    QWidget mainWindow;
    auto *area = new QMdiArea(&mainWindow);
    mainWindow.resize(1200, 900);
    area->resize(1200, 900);
    mainWindow.show();
    TfrmBase::setMdiArea(area);
    TfrmReportPreview *preview = printThreePages();
    ASSERT_NE(preview, nullptr);
    auto *sub = qobject_cast<QMdiSubWindow *>(preview->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->mdiArea(), area);

    QWidget *otherWidget = new QWidget;
    otherWidget->setWindowTitle(QStringLiteral("别的窗口"));
    QMdiSubWindow *other = area->addSubWindow(otherWidget);
    other->show();
    area->setActiveSubWindow(other);
    EXPECT_EQ(printThreePages(), preview);
    EXPECT_EQ(area->activeSubWindow(), sub);
    // The MDI area is a global setting, so it is cleared before the stack-owned main window is
    // destroyed; the owner and its preview are then removed and flushed while the area still
    // exists.
    TfrmBase::setMdiArea(nullptr);
    m_owner.reset();
    settle();
}

// With zero rows, PrintList opens nothing and returns nullptr.
TEST_F(ReportPreview, NothingHappensForAnEmptyList) {
    const auto empty = samples::table(samples::warehouses(), 0);
    EXPECT_EQ(PrintList(m_owner.get(), QStringLiteral("仓库信息打印预览"), QStringLiteral("ckk"), *empty),
              nullptr);
    EXPECT_EQ(previewsCaptioned(QStringLiteral("仓库信息打印预览")), 0);
}

// A template that is missing, or that breaks off in the middle of an attribute, still gives a
// visible preview with 0 pages and a 0 of 0 label; paging and zoom do nothing, and no message is
// shown.
TEST_F(ReportPreview, AMissingOrBrokenTemplateGivesAnEmptyPreviewWithoutAMessage) {
    writeTemplate(QStringLiteral("broken"), "<report><data dataset=");
    const auto rows = samples::table(samples::warehouses(), 2);
    for (const char *name : {"nosuch", "broken"}) {
        PrintRequest request;
        request.owner = m_owner.get();
        request.caption = QStringLiteral("预览 ") + QLatin1String(name);
        request.templateName = QLatin1String(name);
        request.master = rows.get();
        TfrmReportPreview *preview = PrintReport(request);
        ASSERT_NE(preview, nullptr) << name;
        EXPECT_TRUE(preview->isVisible()) << name;
        EXPECT_EQ(preview->pageCount(), 0) << name;
        EXPECT_EQ(preview->findChild<QLabel *>("lbPage")->text(), QStringLiteral("第 0 页 共 0 页"));
        preview->findChild<QAction *>("btnNext")->trigger(); // the toolbar still works
        preview->findChild<QComboBox *>("cbbZoom")->setCurrentText(QStringLiteral("75%"));
        EXPECT_EQ(preview->currentPage(), 0);
    }
    EXPECT_TRUE(testMessages().shown().isEmpty());
}

// Lookup tries the program directory first, then the installation: ckk was copied into the home,
// while KCB is found only as kcb.rpt in the installation, so the lookup lowercases the name.
TEST_F(ReportPreview, TemplatesComeFromTheProgramDirectoryElseFromTheInstallation) {
    const QString installed = QStringLiteral(WARV_PROGRAM_DIR "Report/");
    const QString own = m_home.filePath(QStringLiteral("Report/"));
    EXPECT_EQ(ReportTemplatePath(QStringLiteral("ckk"), installed), own + QStringLiteral("ckk.rpt"));
    EXPECT_EQ(ReportTemplatePath(QStringLiteral("KCB"), installed), installed + QStringLiteral("kcb.rpt"));
    // A template found in neither place resolves to the program directory path and is logged to
    // log.txt there; a template found in the installation is not logged.
    EXPECT_EQ(ReportTemplatePath(QStringLiteral("nosuch"), installed), own + QStringLiteral("nosuch.rpt"));
    QFile log(m_home.filePath(QStringLiteral("log.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("报表模板不存在: ") + own + QStringLiteral("nosuch.rpt")))
        << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("KCB")));
}

// Memo texts are applied only to memos the template has: mmoTitleName exists in ckk and takes the
// text, while mmoInfo is skipped without a message.
TEST_F(ReportPreview, SkipsMemosTheTemplateLacks) {
    const auto rows = samples::table(samples::warehouses(), 2);
    PrintRequest request;
    request.owner = m_owner.get();
    request.caption = QStringLiteral("仓库信息打印预览");
    request.templateName = QStringLiteral("ckk");
    request.master = rows.get();
    request.memoTexts = {{QStringLiteral("mmoInfo"), QStringLiteral("日期:")},
                         {QStringLiteral("mmoTitleName"), QStringLiteral("仓库清单")}};
    request.numberFormats = DocumentNumberFormats();
    TfrmReportPreview *preview = PrintReport(request);
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->pageCount(), 1);
    EXPECT_EQ(preview->preparedReport().pages[0].texts("mmoTitleName"), QStringList{"仓库清单"});
    EXPECT_EQ(preview->preparedReport().pages[0].find("mmoInfo"), nullptr);
    EXPECT_TRUE(testMessages().shown().isEmpty());
}

// Exports the employee list and checks with the poppler tools that the Chinese font is embedded
// and that the text extracts as the printed characters.
TEST_F(ReportPreview, SavesAPdfWithAnEmbeddedChineseFont) {
    const auto employees = samples::table(samples::employees(), 5);
    TfrmReportPreview *preview =
        PrintList(m_owner.get(), QStringLiteral("员工信息打印预览"), QStringLiteral("yg"), *employees);
    ASSERT_NE(preview, nullptr);
    const QString pdf = m_home.filePath(QStringLiteral("员工.pdf"));
    QString error;
    ASSERT_TRUE(preview->exportPdf(pdf, &error)) << error.toStdString();

    // pdffonts: a heading line, a rule, then one line per font with the "emb" column.
    const QStringList fonts = runTool(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'));
    // The position of the "emb" heading in the first line is used as the column offset in each
    // font line; for example, if "emb" starts at column 60, then characters 60 to 62 of a
    // WenQuanYi line must read "yes".
    const int embedded = fonts.value(0).indexOf(QStringLiteral("emb"));
    ASSERT_GE(embedded, 0) << fonts.join(QLatin1Char('\n')).toStdString();
    int cjkFonts = 0;
    for (const QString &line : fonts.mid(2)) {
        if (!line.contains(QStringLiteral("WenQuanYi")))
            continue;
        ++cjkFonts;
        EXPECT_EQ(line.mid(embedded, 3), QStringLiteral("yes")) << "not embedded: " << line.toStdString();
    }
    EXPECT_GE(cjkFonts, 1) << fonts.join(QLatin1Char('\n')).toStdString();
    // The text comes back as the characters printed, not as look-alike radicals.
    const QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("员工信息"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("示例公司"))) << text.toStdString();
    // Exporting into a directory that does not exist must return false.
    EXPECT_FALSE(preview->exportPdf(m_home.filePath(QStringLiteral("no/such/dir/x.pdf")), &error));
}

// Prints pages 2 to 3 inclusive into a PDF printer, so the file has 2 pages and carries only the
// footers of pages 2 and 3.
TEST_F(ReportPreview, PrintsTheChosenPagesOnAPrinter) {
    TfrmReportPreview *preview = printThreePages();
    ASSERT_NE(preview, nullptr);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString out = m_home.filePath(QStringLiteral("printed.pdf"));
    printer.setOutputFileName(out);
    ASSERT_TRUE(preview->printTo(printer, 2, 3));
    const QString info = runTool(QStringLiteral("pdfinfo"), {out});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    // pdftotext drops the blanks between Chinese characters.
    const QString text =
        runTool(QStringLiteral("pdftotext"), {out, QStringLiteral("-")}).remove(QLatin1Char(' '));
    EXPECT_TRUE(text.contains(QStringLiteral("第2页共3页"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("第3页共3页")));
    EXPECT_FALSE(text.contains(QStringLiteral("第1页共3页")));
}

// The category printout runs its own statement on the shared connection.
class CategoryPrintout : public BackendTest {};

// The rows are inserted with ID 02 before 01, so the ORDER BY in the printout's own query is what
// puts 五金工具 before 电工器材; the row with Code Other is filtered out, and brackets in a Note field
// print as literal text.
TEST_P(CategoryPrintout, ListsTheCategoriesFromItsOwnQuery) {
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("Report"));
    QFile::copy(QStringLiteral(WARV_PROGRAM_DIR "Report/wp2.rpt"),
                home.filePath(QStringLiteral("Report/wp2.rpt")));
    const QString savedDir = RunInfo().ProgramDir;
    RunInfo().ProgramDir = home.path() + QLatin1Char('/');
    const char *insert =
        "insert into CodeTree (Code, ID, Name, Parent, Note, CreateTime) values (?, ?, ?, ?, ?, ?)";
    db().exec(insert, {"Wllb", "02", "电工器材", "--", "", QDateTime(QDate(2024, 3, 1), QTime(9, 30))});
    db().exec(insert,
              {"Wllb", "01", "五金工具", "--", "含[进口]件", QDateTime(QDate(2024, 3, 1), QTime(9, 0))});
    db().exec(insert, {"Other", "03", "不是物品类别", "--", "", QVariant()});

    PrintRequest request;
    request.caption = QStringLiteral("物品类别打印预览");
    request.templateName = QStringLiteral("wp2");
    request.masterQuery = QStringLiteral(" select * from CodeTree where Code = 'Wllb' order by ID ");
    // skipWhenEmpty is turned off and no owner or master table is given, so the preview builds its
    // data only from masterQuery.
    request.skipWhenEmpty = false;
    QPointer<TfrmReportPreview> preview = PrintReport(request);
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->pageCount(), 1);
    const QStringList texts = preview->preparedReport().pages[0].texts("");
    const int first = texts.indexOf(QStringLiteral("五金工具"));
    EXPECT_GE(first, 0);
    EXPECT_GT(texts.indexOf(QStringLiteral("电工器材")), first);
    EXPECT_TRUE(texts.contains(QStringLiteral("含[进口]件")));
    EXPECT_FALSE(texts.contains(QStringLiteral("不是物品类别")));
    // The preview is closed and its delete carried out before the program directory is restored.
    preview->closeScreen();
    settle();
    RunInfo().ProgramDir = savedDir;
}

// Registers CategoryPrintout for every configured back-end.
WARV_INSTANTIATE_BACKENDS(CategoryPrintout);

} // namespace
