#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The writers behind the grid export: a table of column titles and the cells' displayed texts,
// written as an Office Open XML workbook or as an HTML table.

enum class ExportKind { Excel = 1, Html = 2 };

// Writes the table into one worksheet, the titles in the first row, every cell as text. Fails
// (false, with the reason in `error` when given) when the file cannot be written.
bool WriteXlsxTable(const QString &path, const QStringList &titles, const QList<QStringList> &rows,
                    QString *error = nullptr);
// Writes the table as an HTML page in UTF-8, the titles as header cells.
bool WriteHtmlTable(const QString &path, const QStringList &titles, const QList<QStringList> &rows,
                    QString *error = nullptr);

// The file an export writes: the name with ".xlsx" for kind 1 (Excel) or ".html" for any other kind;
// an extension already there is not doubled.
QString ExportFileName(const QString &fileNameWithoutExtension, int kind);

// Grid export: writes the file and tells the user: "导出文件成功\r文件保存在:" and the file's
// directory, or "导出文件失败" and the reason (caption "导出"). An existing file (the save dialog
// has asked) is replaced whole, also one an earlier version left read-only; a failure leaves it as it
// was. The file written is an ordinary one. Returns whether it was written. The caller shows the wait
// cursor.
bool ExportTable(const QString &fileNameWithoutExtension, int kind, const QStringList &titles,
                 const QList<QStringList> &rows);
