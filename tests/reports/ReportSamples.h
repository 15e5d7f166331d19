/*
 * Builds field lists shaped like the data sets the report screens bind, and fills a ReportTable
 * with generated rows for the report tests. Each list function returns its names in a fixed order,
 * and most of them end with the four audit fields. sampleValue maps a field name and a row index
 * to a value by checking lowercase name patterns in a fixed order. table joins the two, calling
 * sampleValue for every field of every row. The only shared state is the static list of item names
 * inside sampleValue.
 */
#pragma once

// Sample rows shaped like the data sets the printing screens bind, and small helpers for the
// report tests.

#include "untReportData.h"
#include "untReportEngine.h"

#include <QDate>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace samples {

// Most list builders append these four names last; categories spells its own audit names inline,
// and inOutSummary and movements carry none.
inline QStringList audit() {
    return {"Creator", "Creatime", "Mender", "ModifyTime"};
}

// Fields of the data sets the screens bind, by the screen's table and its look-up fields.
inline QStringList warehouses() {
    // The QStringList on the left forces list concatenation, so the audit names always follow the
    // screen's own fields.
    return QStringList{"ID", "Name", "Add", "Owner", "Tel", "Default", "Note", "PYJM", "WBJM"} + audit();
}
inline QStringList categories() {
    return {"Code", "ID",      "Name",       "Parent", "Note",      "PYJM",
            "WBJM", "Creator", "CreateTime", "Mender", "ModifyTime"};
}
inline QStringList items() {
    return QStringList{"ID",   "Name", "Specs", "Unit", "LbID",   "CkID",   "Ckjj",   "Sgjj",
                       "Cksj", "Sdsj", "Kczx",  "Kcxx", "Sjrksj", "Sjrkdj", "Sjcksj", "Sjckdj",
                       "PYJM", "WBJM", "Note",  "Stop", "Pick",   "LbName", "CkName"} +
           audit();
}
inline QStringList partners() {
    return QStringList{"ID",       "Type",     "Name",       "FullName", "Linkman", "Tel",  "Mp",
                       "Fax",      "Add",      "Postalcode", "EMail",    "URL",     "FRDB", "QYDM",
                       "BankName", "Accounts", "TaxNo",      "QYJE",     "QCJE",    "QCLB", "PYJM",
                       "WBJM",     "Note",     "Stop",       "Pick"} +
           audit();
}
inline QStringList employees() {
    return QStringList{"ID",     "Name",    "Sex",       "Birthday", "IDCard",  "Nation", "Edu",
                       "InDate", "OutDate", "Telephone", "MailCode", "Address", "DeptID", "JobID",
                       "Bank",   "Account", "PYJM",      "WBJM",     "Note",    "Stop",   "Pick"} +
           audit();
}
// Receipt (partner "Supplier") and issue (partner "Client") headers with the list look-ups.
inline QStringList documentHeaders(const QString &partner) {
    // The partner name is spliced into two fields: "Supplier" gives "SupplierID" and
    // "SupplierName", and "Client" gives "ClientID" and "ClientName".
    return QStringList{
               "No",     "ID",    "Code", "Date",          "WarehouseID",    partner + "ID", "Linkman",
               "Tel",    "Add",   "Hth",  "JbrID",         "Amount",         "Money",        "Note",
               "Cancel", "Audit", "Pick", "WarehouseName", partner + "Name", "JbrName"} +
           audit();
}
inline QStringList documentLines(const QString &partner) {
    return QStringList{"No",           "ID",        "StuffID", "StuffName", "Unit", "Specs",
                       "Amount",       "UnitPrice", "Money",   "Date",      "Code", "WarehouseID",
                       partner + "ID", "JbrID",     "Cancel",  "Audit",     "Note"} +
           audit();
}
inline QStringList transferHeaders() {
    return QStringList{
               "No",   "ID",     "Date",  "OutWarehouseID",   "InWarehouseID",   "JbrID",  "Amount", "Money",
               "Note", "Cancel", "Audit", "OutWarehouseName", "InWarehouseName", "JbrName"} +
           audit();
}
inline QStringList transferLines() {
    return QStringList{"No",     "ID",        "StuffID", "StuffName", "Unit",           "Specs",
                       "Amount", "UnitPrice", "Money",   "Date",      "OutWarehouseID", "InWarehouseID",
                       "JbrID",  "Cancel",    "Audit",   "Note"} +
           audit();
}
inline QStringList assemblyHeaders() {
    return QStringList{"No",       "ID",      "Kind",          "Date",    "WarehouseID", "JbrID",
                       "ZzAmount", "ZzMoney", "CxAmount",      "CxMoney", "Note",        "Cancel",
                       "Audit",    "Pick",    "WarehouseName", "JbrName"} +
           audit();
}
inline QStringList assemblyLines() {
    return QStringList{"No",          "ID",    "Kind",   "Code",      "StuffID", "StuffName",
                       "Unit",        "Specs", "Amount", "UnitPrice", "Money",   "Date",
                       "WarehouseID", "JbrID", "Cancel", "Audit",     "Note"} +
           audit();
}
inline QStringList stockOnHand() {
    return QStringList{"ID",    "WarehouseID",   "StuffID", "StuffName", "Unit",
                       "Specs", "UnitPrice",     "Amount",  "Money",     "LbID",
                       "Note",  "WarehouseName", "LbName",  "Sjrk",      "Sjck"} +
           audit();
}
inline QStringList shortage() {
    return QStringList{"ID",     "WarehouseID", "StuffID", "StuffName", "Unit",          "Specs", "UnitPrice",
                       "Amount", "Money",       "LbID",    "Note",      "WarehouseName", "Kczx",  "Kcxx"} +
           audit();
}
inline QStringList inOutDetail() {
    QStringList f{"ID",        "WarehouseID", "WarehouseName", "LbID",      "LbName",      "StuffID",
                  "StuffName", "Unit",        "Specs",         "UnitPrice", "BeginAmount", "BeginMoney"};
    // Each code is zero-padded to three digits, so code 7 gives "*007Amount". The list holds 12
    // fixed fields, 10 amount columns, 10 money columns and the 2 end fields, 34 in all.
    for (int code = 1; code <= 10; ++code)
        f << QStringLiteral("*%1Amount").arg(code, 3, 10, QLatin1Char('0'));
    for (int code = 1; code <= 10; ++code)
        f << QStringLiteral("*%1Money").arg(code, 3, 10, QLatin1Char('0'));
    return f << "EndAmount"
             << "EndMoney";
}
inline QStringList inOutSummary() {
    return {"ID",        "WarehouseID", "WarehouseName", "LbID",        "LbName",     "StuffID",
            "StuffName", "Unit",        "Specs",         "BeginAmount", "BeginMoney", "BeginUnitPrice",
            "InAmount",  "InMoney",     "InUnitPrice",   "OutAmount",   "OutMoney",   "OutUnitPrice",
            "EndAmount", "EndMoney",    "EndUnitPrice"};
}
inline QStringList movements() {
    return {"ID",           "StuffID",   "StuffName", "Unit",        "Specs",     "X1",
            "X2",           "InAmount",  "InMoney",   "InUnitPrice", "OutAmount", "OutMoney",
            "OutUnitPrice", "EndAmount", "EndMoney",  "EndUnitPrice"};
}

// A plausible value for a field of row `row`.
inline QVariant sampleValue(const QString &field, int row) {
    // The list is built once and shared by every call; names cycle by row modulo 5.
    static const QStringList names = {"十字螺丝刀", "活动扳手（加长型，镀铬）", "电工胶带", "六角螺栓M8",
                                      "尼龙扎带"};
    // Matching ignores case, and the first branch that matches wins. For example, "Sjrkdj" misses
    // the date branch and lands in the price branch through its "dj" ending. "CreateTime" ends in
    // "time", so it becomes a date.
    const QString f = field.toLower();
    if (f == "stop" || f == "default" || f == "cancel" || f == "audit" || f == "pick")
        return row % 3 == 2 ? 1 : 0;
    if (f.contains("date") || f == "birthday" || f == "sjrk" || f == "sjck" || f == "sjrksj" ||
        f == "sjcksj" || f.endsWith("time"))
        return QDate(2024, 3, 1).addDays(row * 7);
    if (f.endsWith("amount") || f == "kczx" || f == "kcxx")
        return 10.0 + row * 2.5;
    if (f.endsWith("money"))
        return 123.456 + row * 1000.5;
    if (f.endsWith("unitprice") || f == "ckjj" || f == "sgjj" || f == "cksj" || f == "sdsj" ||
        f.endsWith("dj"))
        return 12.345 + row;
    if (f == "id" || f == "no")
        return QStringLiteral("%1").arg(row + 1, 4, 10, QLatin1Char('0'));
    if (f == "name" || f == "stuffname")
        return names.at(row % names.size());
    if (f.endsWith("warehousename") || f == "ckname" || f == "x1" || f == "x2")
        return QStringLiteral("%1号仓库").arg(row % 3 + 1);
    if (f == "type")
        return row < 2 ? QStringLiteral("供应商") : QStringLiteral("客户");
    if (f == "note")
        return row == 1 ? QStringLiteral("这是一条较长的备注，用来检查表格行会随文字自动增高而不是被截断")
                        : QString();
    // The fallback keeps the field's original case, so "Tel" on row 0 gives "Tel1".
    return field + QString::number(row + 1);
}

// Columns follow the order of fields, and each row's values are appended in that same order. A row
// count of 0 gives a table with columns but no rows.
inline std::shared_ptr<ReportTable> table(const QStringList &fields, int rows) {
    auto t = std::make_shared<ReportTable>(fields);
    for (int r = 0; r < rows; ++r) {
        QVector<QVariant> values;
        for (const QString &f : fields)
            values << sampleValue(f, r);
        t->appendRow(values);
    }
    return t;
}

} // namespace samples
