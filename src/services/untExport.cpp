/*
 * Writes a table of column titles and row texts either as an xlsx workbook through libxlsxwriter
 * or as a UTF-8 HTML page. ExportTable derives the path with ExportFileName and calls
 * writeReplacing. writeReplacing picks the writer by kind, writes into a temporary file in the
 * target's folder and renames it over the target. ExportTable then reports success or failure in a
 * message box. Each writer returns false and, when given an error string, fills it with the
 * reason.
 */
#include "untExport.h"

#include "untMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

// Column width in character units: wide (CJK) characters count twice.
double displayWidth(const QString &text) {
    // Every UTF-16 unit from U+1100 up counts 2, all others 1: "ab中" gives 1 + 1 + 2 = 4.
    double width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

// A worksheet cell holds at most this many characters.
constexpr qsizetype kMaxCellCharacters = 32767;

// The limit counts UTF-16 units, so the text is cut before it is converted to UTF-8.
QByteArray cellText(const QString &text) {
    return text.left(kMaxCellCharacters).toUtf8();
}

// Deleter for the workbook, so each early return still closes and frees the workbook;
// libxlsxwriter writes the file itself in workbook_close.
struct WorkbookCloser {
    void operator()(lxw_workbook *wb) const {
        if (wb)
            workbook_close(wb);
    }
};

// Escapes first and only then inserts <br>, so the inserted tag is not escaped itself.
QString htmlCell(const QString &text) {
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

} // namespace

bool WriteXlsxTable(const QString &path, const QStringList &titles, const QList<QStringList> &rows,
                    QString *error) {
    // One is added to the row count because the title row takes sheet row 0 and data starts at row
    // 1.
    if (rows.size() + 1 > LXW_ROW_MAX || titles.size() > LXW_COL_MAX) {
        setError(error, QStringLiteral("表格超出工作表的行数或列数"));
        return false;
    }
    const QByteArray file = QFile::encodeName(path);
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new(file.constData()));
    if (!workbook) {
        setError(error, QStringLiteral("无法创建工作簿"));
        return false;
    }
    // A null name gives the sheet libxlsxwriter's default name.
    lxw_worksheet *sheet = workbook_add_worksheet(workbook.get(), nullptr);
    lxw_format *bold = workbook_add_format(workbook.get());
    format_set_bold(bold);

    // Every column starts at width 8, the narrowest it can be before the padding of 2 is added.
    std::vector<double> widths(size_t(titles.size()), 8.0);
    lxw_error status = LXW_NO_ERROR;
    // Each loop stops at the first failing call; the status is kept so it can be reported after
    // closing.
    for (int c = 0; c < titles.size() && status == LXW_NO_ERROR; ++c) {
        status = worksheet_write_string(sheet, 0, lxw_col_t(c), cellText(titles.at(c)).constData(), bold);
        widths[size_t(c)] = std::max(widths[size_t(c)], displayWidth(titles.at(c)));
    }
    for (int r = 0; r < rows.size() && status == LXW_NO_ERROR; ++r) {
        const QStringList &row = rows.at(r);
        // Cells beyond the title count are dropped, and empty cells are skipped, so they stay
        // blank instead of holding an empty string.
        for (int c = 0; c < row.size() && c < titles.size() && status == LXW_NO_ERROR; ++c) {
            if (row.at(c).isEmpty())
                continue;
            status = worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                            cellText(row.at(c)).constData(), nullptr);
            widths[size_t(c)] = std::max(widths[size_t(c)], displayWidth(row.at(c)));
        }
    }
    // Width is the widest text plus 2, capped at 80: a title "名称" (width 4) keeps the minimum 8
    // and gets 10; a 100-character cell gives 102, cut to 80.
    for (int c = 0; c < titles.size() && status == LXW_NO_ERROR; ++c)
        status = worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c),
                                      std::min(widths[size_t(c)] + 2, 80.0), nullptr);
    // Freezes the title row so it stays in view while scrolling.
    if (status == LXW_NO_ERROR)
        worksheet_freeze_panes(sheet, 1, 0);

    // Released before closing so the deleter does not close it a second time. Closing is what
    // writes the file, so its error counts too, but an earlier error takes precedence.
    const lxw_error closed = workbook_close(workbook.release());
    if (status == LXW_NO_ERROR)
        status = closed;
    if (status != LXW_NO_ERROR) {
        setError(error, QString::fromUtf8(lxw_strerror(status)));
        return false;
    }
    return true;
}

bool WriteHtmlTable(const QString &path, const QStringList &titles, const QList<QStringList> &rows,
                    QString *error) {
    QString html;
    // The page title is the file name without its last extension: "a.b.html" gives "a.b".
    html += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") +
            QFileInfo(path).completeBaseName().toHtmlEscaped() +
            QStringLiteral(
                "</title>\n</head>\n<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n<tr>");
    for (const QString &title : titles)
        html += QStringLiteral("<th>") + htmlCell(title) + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n");
    for (const QStringList &row : rows) {
        html += QStringLiteral("<tr>");
        // Every row gets exactly one cell per title: short rows are padded with empty cells and
        // extra cells are dropped.
        for (int c = 0; c < titles.size(); ++c)
            html += QStringLiteral("<td>") + (c < row.size() ? htmlCell(row.at(c)) : QString()) +
                    QStringLiteral("</td>");
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n</body>\n</html>\n");

    QFile f(path);
    // Truncate keeps a longer earlier file from leaving a tail after the new content.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, f.errorString());
        return false;
    }
    const QByteArray bytes = html.toUtf8();
    // A short write and a failed flush both count as failure.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        setError(error, f.errorString());
        return false;
    }
    return true;
}

// Kind 1 gives ".xlsx", any other kind ".html"; the extension check ignores case. "Sales" becomes
// "Sales.xlsx" and "Sales.XLSX" stays as is. "Sales.html" with kind 1 becomes "Sales.html.xlsx".
QString ExportFileName(const QString &fileNameWithoutExtension, int kind) {
    const QString extension =
        kind == int(ExportKind::Excel) ? QStringLiteral(".xlsx") : QStringLiteral(".html");
    if (fileNameWithoutExtension.endsWith(extension, Qt::CaseInsensitive))
        return fileNameWithoutExtension;
    return fileNameWithoutExtension + extension;
}

namespace {

// Writes the export into a temporary file beside the target and renames it over the target: the
// user has already agreed to replace an existing file, and a failed export leaves it as it was.
// The result is an ordinary file that its owner may change. False with the reason when it fails.
bool writeReplacing(const QString &path, int kind, const QStringList &titles, const QList<QStringList> &rows,
                    QString *reason) {
    const QFileInfo target(path);
    const QString dir = QDir::toNativeSeparators(target.absolutePath());
    // Checked first so a missing folder gets its own message rather than a temporary-file error.
    if (!target.absoluteDir().exists()) {
        *reason = QStringLiteral("文件夹不存在: ") + dir;
        return false;
    }
    if (target.isDir()) {
        *reason = QStringLiteral("同名的文件夹已存在: ") + QDir::toNativeSeparators(path);
        return false;
    }
    // A dot-prefixed name in the target's own folder keeps the later rename within one file
    // system; QTemporaryFile replaces the XXXXXX with unique characters.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        *reason = QStringLiteral("文件夹不可写: %1 (%2)").arg(dir, temp.errorString());
        return false;
    }
    // Closed so the writer can open it by path. The QTemporaryFile object still removes the file
    // when it goes out of scope, which cleans up after a failed export. After a successful rename
    // nothing is left at that path.
    temp.close();
    const QString tempPath = temp.fileName();
    const bool written = kind == int(ExportKind::Excel) ? WriteXlsxTable(tempPath, titles, rows, reason)
                                                        : WriteHtmlTable(tempPath, titles, rows, reason);
    if (!written)
        return false;
    // QTemporaryFile creates the file readable and writable by its owner only; this widens it to
    // owner read/write and read for group and others.
    QFile::setPermissions(tempPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                        QFileDevice::WriteUser | QFileDevice::ReadGroup |
                                        QFileDevice::ReadOther);
    // rename replaces an existing target in one step. It needs write access to the folder, not to
    // the file, so a read-only target is replaced as well. errno is read straight after the
    // failing call.
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(path).constData()) != 0) {
        *reason = QStringLiteral("无法替换 %1 (%2)")
                      .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

} // namespace

bool ExportTable(const QString &fileNameWithoutExtension, int kind, const QStringList &titles,
                 const QList<QStringList> &rows) {
    const QString path = ExportFileName(fileNameWithoutExtension, kind);
    QString reason;
    const QString caption = QStringLiteral("导出");
    if (!writeReplacing(path, kind, titles, rows, &reason)) {
        MessageBox(QStringLiteral("导出文件失败\r") + reason, caption, MsgIcon::Error, mbOK, mbOK);
        return false;
    }
    // The message shows the folder, with a trailing separator, rather than the file name.
    const QString directory = QFileInfo(path).absolutePath() + QLatin1Char('/');
    MessageBox(QStringLiteral("导出文件成功\r文件保存在:") + QDir::toNativeSeparators(directory), caption,
               MsgIcon::Information, mbOK, mbOK);
    return true;
}
