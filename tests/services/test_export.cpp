/*
 * Checks ExportTable, which writes titles and rows of texts to an .xlsx workbook or an HTML table
 * and reports the outcome as a message. Workbooks are read back with libzip and HTML as plain
 * text, each test writing into its own temporary directory while the scripted message recorder
 * keeps what was shown.
 */
#include "ScriptedMessages.h"
#include "untExport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

namespace {

// One member of a zip archive, empty when it is missing.
QByteArray zipMember(const QString &archive, const char *member) {
    // Also returns an empty array when the archive cannot be opened or fewer bytes than the
    // member's stated size are read.
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return {};
    QByteArray data;
    zip_stat_t st;
    if (zip_stat(zip, member, 0, &st) == 0) {
        if (zip_file_t *f = zip_fopen(zip, member, 0)) {
            data.resize(qsizetype(st.size));
            if (zip_fread(f, data.data(), st.size) != zip_int64_t(st.size))
                data.clear();
            zip_fclose(f);
        }
    }
    zip_close(zip);
    return data;
}

QByteArray fileContents(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ExportTest : public ::testing::Test {
protected:
    QString base(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
    const QStringList titles{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("数量")};
    // The first row's name holds <, >, & and quotes to test escaping, and the second row has an
    // empty name to test empty cells.
    const QList<QStringList> rows{
        {QStringLiteral("001"), QStringLiteral("螺丝 <M6> & \"垫圈\""), QStringLiteral("1.50")},
        {QStringLiteral("002"), QString(), QStringLiteral("-3")}};
};

TEST_F(ExportTest, WorkbookHoldsTitlesAndDisplayedTexts) {
    ASSERT_TRUE(ExportTable(base("stock"), int(ExportKind::Excel), titles, rows));
    const QString path = base("stock.xlsx");
    const QString strings = QString::fromUtf8(zipMember(path, "xl/sharedStrings.xml"));
    // In the shared strings <, > and & are escaped while the double quotes stay as they are; the
    // HTML test expects them as &quot;.
    for (const char *text :
         {"编号", "名称", "数量", "001", "螺丝 &lt;M6&gt; &amp; \"垫圈\"", "1.50", "002", "-3"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(text))) << text << " in " << strings.toStdString();
    const QString sheet = QString::fromUtf8(zipMember(path, "xl/worksheets/sheet1.xml"));
    // A title row plus two data rows fill rows 1 to 3, so a row 4 would mean an extra row was
    // written.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<row r=\"3\""))) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains(QStringLiteral("<row r=\"4\"")));

    EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::WriteOwner); // an ordinary file
    ASSERT_EQ(testMessages().shown().size(), 1);
    const MessageRequest &m = testMessages().shown().first();
    EXPECT_EQ(m.caption, QStringLiteral("导出"));
    EXPECT_EQ(m.icon, MsgIcon::Information);
    // The success text ends with the file's directory and a trailing slash.
    EXPECT_EQ(m.text, QStringLiteral("导出文件成功\r文件保存在:") + m_dir.path() + QLatin1Char('/'));
}

TEST_F(ExportTest, HtmlTableHoldsEscapedTexts) {
    ASSERT_TRUE(ExportTable(base("stock"), int(ExportKind::Html), titles, rows));
    const QString html = QString::fromUtf8(fileContents(base("stock.html")));
    EXPECT_TRUE(html.contains(QStringLiteral("<th>编号</th><th>名称</th><th>数量</th>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(
        QStringLiteral("<td>001</td><td>螺丝 &lt;M6&gt; &amp; &quot;垫圈&quot;</td><td>1.50</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>002</td><td></td><td>-3</td>")));
    EXPECT_TRUE(QFileInfo(base("stock.html")).permissions() & QFileDevice::WriteOwner);
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("导出"));
}

TEST_F(ExportTest, ExistingFileIsReplacedEvenWhenLeftReadOnly) {
    for (int kind : {int(ExportKind::Excel), int(ExportKind::Html)}) {
        testMessages().clear();
        ASSERT_TRUE(ExportTable(base("again"), kind, titles, rows));
        const QString path = ExportFileName(base("again"), kind);
        const QByteArray first = fileContents(path);
        // Making the file owner-read-only checks that a second export still replaces it and leaves
        // it writable again.
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner)); // as earlier exports left them

        EXPECT_TRUE(ExportTable(base("again"), kind, titles, {{QStringLiteral("换行后的新内容")}}));
        EXPECT_EQ(testMessages().shown().last().icon, MsgIcon::Information)
            << testMessages().lastText().toStdString();
        EXPECT_NE(fileContents(path), first);
        EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
        // Hidden files count too, so a leftover temporary file would show: after the Excel pass
        // only again.xlsx is there, after the HTML pass again.html joins it, giving 2.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), kind == 1 ? 1 : 2);
    }
}

TEST_F(ExportTest, RefusalsSayWhyAndLeaveWhatIsThere) {
    const struct {
        const char *name;
        const char *reason;
    } cases[] = {{"missing/dir/stock", "文件夹不存在"}, {"taken", "同名的文件夹已存在"}};
    // Directories named like the output files make the taken case refuse both kinds; afterwards
    // those directories remain and no file was created.
    QDir(m_dir.path()).mkpath(QStringLiteral("taken.html"));
    QDir(m_dir.path()).mkpath(QStringLiteral("taken.xlsx"));
    for (const auto &c : cases)
        for (int kind : {int(ExportKind::Excel), int(ExportKind::Html)}) {
            SCOPED_TRACE(c.name);
            EXPECT_FALSE(ExportTable(base(c.name), kind, titles, rows));
            const MessageRequest &m = testMessages().shown().last();
            EXPECT_EQ(m.caption, QStringLiteral("导出"));
            EXPECT_EQ(m.icon, MsgIcon::Error);
            EXPECT_TRUE(m.text.startsWith(QStringLiteral("导出文件失败\r") + QString::fromUtf8(c.reason)))
                << m.text.toStdString();
        }
    EXPECT_TRUE(QFileInfo(base("taken.html")).isDir());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(ExportFileNames, ExtensionFollowsTheKind) {
    // Kind 1 gives .xlsx and kinds 2 and 0 give .html; a name already ending in .XLSX is kept as
    // it is.
    EXPECT_EQ(ExportFileName(QStringLiteral("/t/a"), 1), QStringLiteral("/t/a.xlsx"));
    EXPECT_EQ(ExportFileName(QStringLiteral("/t/a"), 2), QStringLiteral("/t/a.html"));
    EXPECT_EQ(ExportFileName(QStringLiteral("/t/a"), 0), QStringLiteral("/t/a.html"));
    EXPECT_EQ(ExportFileName(QStringLiteral("/t/a.XLSX"), 1), QStringLiteral("/t/a.XLSX"));
}

} // namespace
