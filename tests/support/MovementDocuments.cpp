/*
 * Writes test movement documents straight into the database: each call stores one line row and one
 * header row that share the id D<number>. The line's table name picks one of three branches,
 * transfers, assembly documents, or receipts and issues, which differ in their extra columns and
 * header table. The ten fields shared by all line tables are bound in one fixed order ahead of
 * each branch's own values.
 */
#include "MovementDocuments.h"

#include "untDb.h"

void AddDocumentLine(Database &db, const DocumentLine &l, int number) {
    // Number 7 gives id "D7" for both rows, so calling twice with the same number writes a second
    // line and a second header with that id.
    const QString id = QStringLiteral("D%1").arg(number);
    // The order must match the column list below; cancel is stored as 1 or 0.
    const QVariantList common{id,    l.stuff,          l.amount,  l.money, l.date,
                              l.jbr, l.cancel ? 1 : 0, l.creator, l.unit,  l.specs};
    const QString columns =
        QStringLiteral("ID, StuffID, [Amount], [Money], [Date], JbrID, [Cancel], Creator, Unit, Specs");
    const QString marks = QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?, ?, ?");
    // For a transfer, warehouse is stored as the out-warehouse and partner as the in-warehouse;
    // neither of its rows gets a Code column.
    if (l.table == QLatin1String("WltpList")) {
        db.exec(QStringLiteral("insert into WltpList (%1, OutWarehouseID, InWarehouseID) values (%2, ?, ?)")
                    .arg(columns, marks),
                common + QVariantList{l.warehouse, l.partner});
        db.exec(QStringLiteral("insert into WltpMaster (ID, [Date], OutWarehouseID, InWarehouseID, JbrID, "
                               "[Cancel]) values (?, ?, ?, ?, ?, ?)"),
                {id, l.date, l.warehouse, l.partner, l.jbr, l.cancel ? 1 : 0});
    } else if (l.table == QLatin1String("ZzcxList")) {
        // Codes *007 and *008 get the first kind label and every other code the second; the same
        // label goes into both the line and the header.
        const QString kind = l.code == QLatin1String("*007") || l.code == QLatin1String("*008")
                                 ? QStringLiteral("组装单")
                                 : QStringLiteral("拆卸单");
        db.exec(QStringLiteral("insert into ZzcxList (%1, [Code], WarehouseID, [Kind]) values (%2, ?, ?, ?)")
                    .arg(columns, marks),
                common + QVariantList{l.code, l.warehouse, kind});
        db.exec(QStringLiteral("insert into ZzcxMaster (ID, [Date], WarehouseID, JbrID, [Kind], [Cancel]) "
                               "values (?, ?, ?, ?, ?, ?)"),
                {id, l.date, l.warehouse, l.jbr, kind, l.cancel ? 1 : 0});
    } else {
        // Every table other than the two above counts as a receipt only when it is WlrkList; any
        // other name is written as an issue, with ClientID and a WlckMaster header.
        const bool receipt = l.table == QLatin1String("WlrkList");
        const QString partner = receipt ? QStringLiteral("SupplierID") : QStringLiteral("ClientID");
        db.exec(QStringLiteral("insert into %1 (%2, [Code], WarehouseID, %3) values (%4, ?, ?, ?)")
                    .arg(l.table, columns, partner, marks),
                common + QVariantList{l.code, l.warehouse, l.partner});
        db.exec(QStringLiteral("insert into %1 (ID, [Code], [Date], WarehouseID, %2, JbrID, [Cancel]) "
                               "values (?, ?, ?, ?, ?, ?, ?)")
                    .arg(receipt ? QStringLiteral("WlrkMaster") : QStringLiteral("WlckMaster"), partner),
                {id, l.code, l.date, l.warehouse, l.partner, l.jbr, l.cancel ? 1 : 0});
    }
}
