#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

class Database;

// One document line with the copies of its header's fields, as the document screens write them.
struct DocumentLine {
    QString table;
    QString code;
    QDateTime date;
    QString stuff;
    QVariant amount;
    QVariant money;
    QString warehouse; // receipts, issues, assembly; transfers: the out-warehouse
    QString partner;   // receipts: supplier, issues: client; transfers: the in-warehouse
    QString jbr = QStringLiteral("E1");
    bool cancel = false;
    QString creator = QStringLiteral("admin");
    QString unit = QStringLiteral("个");
    QString specs = QStringLiteral("S");
};

// Writes the line and a header for it (document "D<number>"), as the document screens would.
void AddDocumentLine(Database &db, const DocumentLine &line, int number);
