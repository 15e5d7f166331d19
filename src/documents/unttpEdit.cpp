/*
 * Defines the transfer document kind and its editor. The kind starts from the issue kind and swaps
 * in the transfer tables, the *005 code, the out and in warehouse fields and texts, and the
 * templates. The editor keeps each line that names a stuff and sets a missing quantity to 0. It
 * turns each line into an out move and an in move, and it builds an item hint from the stuff's
 * limits and the header's two warehouses.
 */
#include "unttpEdit.h"

#include "untCkEdit.h"
#include "untDb.h"
#include "untNumbers.h"
#include "untRecords.h"

// The issue without partner and price rules, between two warehouses.
const DocumentKind &TransferKind() {
    // The lambda runs once, on the first call, and every later call returns the same object, so
    // the edits below are made only once.
    static const DocumentKind kind = [] {
        DocumentKind k = IssueKind();
        k.title = QStringLiteral("调拨单");
        k.headerTable = QStringLiteral("WltpMaster");
        k.lineTable = QStringLiteral("WltpList");
        k.code = QStringLiteral("*005");
        k.headerHasCode = false;
        k.dropPartner();
        k.warehouseField = QStringLiteral("OutWarehouseID");
        k.warehouseNameField = QStringLiteral("OutWarehouseName");
        k.warehouseLabel = QStringLiteral("调出:");
        k.warehouseColumn = QStringLiteral("调出仓库");
        k.warehouseMissing = QStringLiteral("调出仓库不能为空!");
        k.pickWarehouseFirst = QStringLiteral("请先选择调出仓库!");
        k.secondWarehouseField = QStringLiteral("InWarehouseID");
        k.secondWarehouseNameField = QStringLiteral("InWarehouseName");
        k.secondWarehouseLabel = QStringLiteral("调入:");
        k.secondWarehouseColumn = QStringLiteral("调入仓库");
        k.secondWarehouseMissing = QStringLiteral("调入仓库不能为空!");
        k.employeeLabel = QStringLiteral("经办人:");
        k.employeeColumn = QStringLiteral("经办人");
        k.listDateLabel = QStringLiteral("调拨日期从");
        // Transfers skip the price check but still check stock. A shortage message names the
        // warehouse, and lines do not update the items.
        k.priceCheck = PriceCheck::None;
        k.stockCheck = true;
        k.shortageNamesWarehouse = true;
        k.updatesItems = false;
        k.addRowCaption = QStringLiteral("选择物料");
        k.documentTemplate = QStringLiteral("tp2");
        k.listTemplate = QStringLiteral("tp");
        k.documentTitle.clear(); // the templates carry their titles
        k.listTitle.clear();
        return k;
    }();
    return kind;
}

TfrmTpEdit::TfrmTpEdit(QWidget *parent) : TfrmDocEdit(TransferKind(), parent) {
    setObjectName(QStringLiteral("frmTpEdit"));
}

// A line without a stuff name is dropped. A null Amount is written as 0 in edit mode, so the line
// is saved with a real number rather than a null.
bool TfrmTpEdit::KeepLine(TDataSet &line) const {
    if (line.value(QStringLiteral("StuffName")).toString().isEmpty())
        return false;
    if (line.value(QStringLiteral("Amount")).isNull()) {
        line.edit();
        line.setValue(QStringLiteral("Amount"), 0);
    }
    return true;
}

// The moves are returned out first, then in. For example, 5 units of stuff 0012 moving from
// warehouse 001 to 002 give (001, *005, 0012, 5) and (002, *006, 0012, 5), both with the line's
// money and date.
QVector<StockMove> TfrmTpEdit::MovesOfLine(const std::function<QVariant(const QString &)> &field) const {
    StockMove out;
    out.warehouseId = field(QStringLiteral("OutWarehouseID")).toString();
    out.code = QStringLiteral("*005");
    out.stuffId = field(QStringLiteral("StuffID")).toString();
    out.amount = field(QStringLiteral("Amount")).toDouble();
    out.money = field(QStringLiteral("Money")).toDouble();
    out.date = field(QStringLiteral("Date")).toDateTime();
    // The in move is a copy of the out move, so only its warehouse and code differ.
    StockMove in = out;
    in.warehouseId = field(QStringLiteral("InWarehouseID")).toString();
    in.code = QStringLiteral("*006");
    return {out, in};
}

QString TfrmTpEdit::ItemHint(const QVariantMap &item, const ItemSide &) const {
    const TGSSSInfo &settings = GSSSInfo();
    Database &db = AQryMaster->database();
    QString stuffId, name;
    // Keys are matched without regard to case, so "stuffid" is found too. A missing key leaves the
    // value empty, so the query below finds no stuff.
    for (auto it = item.cbegin(); it != item.cend(); ++it) {
        if (it.key().compare(QStringLiteral("StuffID"), Qt::CaseInsensitive) == 0)
            stuffId = it.value().toString();
        if (it.key().compare(QStringLiteral("StuffName"), Qt::CaseInsensitive) == 0)
            name = it.value().toString();
    }
    QSqlQuery limits = db.exec(QStringLiteral("select Kczx, Kcxx from Stuff where ID = ?"), {stuffId});
    // If no Stuff row matches, value() returns invalid variants and both limits show as 0.
    limits.next();
    QString hint = name + QStringLiteral(" 库存上限:") +
                   formatRounded(limits.value(0).toDouble(), settings.SLXSD) + QStringLiteral(" 库存下限:") +
                   formatRounded(limits.value(1).toDouble(), settings.SLXSD);
    // The out warehouse is taken first and then the in warehouse, and each id and name is read
    // from the current header row. Each balance is appended straight after the text before it.
    for (const auto &[idField, nameField] :
         {std::make_pair(Kind.warehouseField, Kind.warehouseNameField),
          std::make_pair(Kind.secondWarehouseField, Kind.secondWarehouseNameField)}) {
        const QVariant balance =
            db.scalar(QStringLiteral("select [Amount] from WlKcl where WarehouseID = ? and StuffID = ?"),
                      {AQryMaster->value(idField).toString(), stuffId});
        hint += AQryMaster->value(nameField).toString() + QStringLiteral("  剩余库存:") +
                formatRounded(balance.toDouble(), settings.SLXSD);
    }
    return hint;
}
