#include "untSchema.h"

#include "untDb.h"
#include "untPassword.h"

#include <QHash>
#include <QSet>

namespace schema {
namespace {

using T = ColType;

// A width above zero becomes a CHECK on the value's length in columnDefinition; the other helpers
// pass 0, so their columns get no length check.
Column text(const char *name, int width) {
    return {QString::fromLatin1(name), T::Text, width};
}
Column memo(const char *name) {
    return {QString::fromLatin1(name), T::LongText, 0};
}
Column number(const char *name) {
    return {QString::fromLatin1(name), T::Number, 0};
}
Column integer(const char *name) {
    return {QString::fromLatin1(name), T::Integer, 0};
}
Column boolean(const char *name) {
    return {QString::fromLatin1(name), T::Boolean, 0};
}
Column datetime(const char *name) {
    return {QString::fromLatin1(name), T::DateTime, 0};
}
Column blob(const char *name) {
    return {QString::fromLatin1(name), T::Blob, 0};
}
// Always named "No". Counter and RowKey yield the same column definition, an integer primary key
// the database fills in.
Column counter() {
    return {QStringLiteral("No"), T::Counter, 0};
}
// Named "ID"; stockTable puts this in place of a plain integer ID when the database should assign
// the key.
Column rowKey() {
    return {QStringLiteral("ID"), T::RowKey, 0};
}

// Widths the forms leave open: names of operators and units, category names, line numbers.
constexpr int kOperatorNameWidth = 50;
// Must stay equal to the IDLength of 13 that insertSeedRows writes for every number style; the
// document ID columns of the header and line tables use it.
constexpr int kDocumentIdWidth = 13;

// Appends four columns at the end, in this order: Creator, the creation time, Mender, ModifyTime.
// CodeTree passes "CreateTime"; every other caller keeps "Creatime".
void addAudit(std::vector<Column> &cols, const char *createdName = "Creatime") {
    cols.push_back(text("Creator", kOperatorNameWidth));
    cols.push_back(datetime(createdName));
    cols.push_back(text("Mender", kOperatorNameWidth));
    cols.push_back(datetime("ModifyTime"));
}

// Index names are the table and column names joined by underscores and lowered. For example,
// CodeTree with Code and ID gives "ux_codetree_code_id". Putting the table name first keeps equal
// column lists on different tables from colliding.
Index uniqueIndex(const QString &table, const QStringList &cols) {
    return {QStringLiteral("ux_%1_%2").arg(table.toLower(), cols.join(QLatin1Char('_')).toLower()), cols,
            true};
}
// Same naming as uniqueIndex with the prefix "ix_". For example, Stuff with LbID gives
// "ix_stuff_lbid".
Index plainIndex(const QString &table, const QStringList &cols) {
    return {QStringLiteral("ix_%1_%2").arg(table.toLower(), cols.join(QLatin1Char('_')).toLower()), cols,
            false};
}

// Seven text columns of width 255 and no index; insertSeedRows writes its single CorpName row.
Table corp() {
    Table t{QStringLiteral("Corp"), {}, {}};
    for (const char *c : {"CorpName", "Address", "Owner", "Telephone", "Fax", "EMail", "URL"})
        t.columns.push_back(text(c, 255));
    addAudit(t.columns);
    return t;
}

// ID is four characters wide, the same width as every WarehouseID, OutWarehouseID and
// InWarehouseID column below.
Table ck() {
    Table t{QStringLiteral("Ck"),
            {text("ID", 4), text("Name", 50), text("Add", 50), text("Owner", 50), text("Tel", 50),
             boolean("Default"), text("Note", 255), text("PYJM", 50), text("WBJM", 50)},
            {}};
    addAudit(t.columns);
    t.indexes = {uniqueIndex(t.name, {QStringLiteral("ID")})};
    return t;
}

// ID is unique only together with Code. The second index serves reads by Code and Parent.
Table codeTree() {
    Table t{QStringLiteral("CodeTree"),
            {text("Code", 10), text("ID", 10), text("Name", 255), text("Parent", 10), text("Note", 255),
             text("PYJM", 255), text("WBJM", 255)},
            {}};
    addAudit(t.columns, "CreateTime");
    t.indexes = {uniqueIndex(t.name, {QStringLiteral("Code"), QStringLiteral("ID")}),
                 plainIndex(t.name, {QStringLiteral("Code"), QStringLiteral("Parent")})};
    return t;
}

// LbID is ten characters wide, matching the LbID columns of the stock, ledger and report tables.
// Reads by LbID and by Name have their own indexes.
Table stuff() {
    Table t{QStringLiteral("Stuff"),
            {text("ID", 255),   text("Name", 255), text("Specs", 255), text("Unit", 50),  text("LbID", 10),
             text("CkID", 255), number("Ckjj"),    number("Sgjj"),     number("Cksj"),    number("Sdsj"),
             number("Kczx"),    number("Kcxx"),    datetime("Sjrksj"), number("Sjrkdj"),  datetime("Sjcksj"),
             number("Sjckdj"),  blob("Image"),     text("PYJM", 255),  text("WBJM", 255), text("Note", 255),
             boolean("Stop"),   boolean("Pick")},
            {}};
    addAudit(t.columns);
    t.indexes = {uniqueIndex(t.name, {QStringLiteral("ID")}), plainIndex(t.name, {QStringLiteral("LbID")}),
                 plainIndex(t.name, {QStringLiteral("Name")})};
    return t;
}

// ID is six characters wide, the width of the SupplierID and ClientID columns in the document
// tables.
Table client() {
    Table t{QStringLiteral("Client"),
            {text("ID", 6),       text("Type", 255),      text("Name", 255),     text("FullName", 255),
             text("Linkman", 50), text("Tel", 50),        text("Mp", 50),        text("Fax", 50),
             text("Add", 255),    text("Postalcode", 50), text("EMail", 50),     text("URL", 50),
             text("FRDB", 50),    text("QYDM", 50),       text("BankName", 255), text("Accounts", 50),
             text("TaxNo", 50),   number("QYJE"),         number("QCJE"),        text("QCLB", 50),
             text("PYJM", 255),   text("WBJM", 255),      memo("Note"),          boolean("Stop"),
             boolean("Pick")},
            {}};
    addAudit(t.columns);
    t.indexes = {uniqueIndex(t.name, {QStringLiteral("ID")}), plainIndex(t.name, {QStringLiteral("Name")})};
    return t;
}

Table employee() {
    Table t{QStringLiteral("Employee"),
            {text("ID", 15),      text("Name", 50),      text("Sex", 2),      datetime("Birthday"),
             text("IDCard", 18),  text("Nation", 50),    text("Edu", 50),     datetime("InDate"),
             datetime("OutDate"), text("Telephone", 50), text("MailCode", 6), text("Address", 50),
             text("DeptID", 3),   text("JobID", 30),     text("Bank", 255),   text("Account", 255),
             text("PYJM", 50),    text("WBJM", 50),      memo("Note"),        boolean("Stop"),
             boolean("Pick")},
            {}};
    addAudit(t.columns);
    t.indexes = {uniqueIndex(t.name, {QStringLiteral("ID")}), plainIndex(t.name, {QStringLiteral("Name")})};
    return t;
}

// Only OperatorID is unique. insertSeedRows writes the first row using kFirstAdminId.
Table operatorTable() {
    // PWD holds a salted hash, so it is wider than a typed password needs.
    Table t{QStringLiteral("Operator"),
            {text("OperatorID", 10), text("OperatorName", kOperatorNameWidth), text("PWD", 255),
             text("Popedom", 255), boolean("Administrator"), boolean("Stop"), text("IME", 50),
             text("StopColor", 50), blob("Background"), text("Note", 255)},
            {}};
    addAudit(t.columns);
    t.indexes = {uniqueIndex(t.name, {QStringLiteral("OperatorID")})};
    return t;
}

// Name and value pairs with no audit columns; SysName is unique, so a second row with the same
// name fails.
Table sys() {
    Table t{QStringLiteral("Sys"), {text("SysName", 50), text("SysValue", 255), text("SysNote", 255)}, {}};
    t.indexes = {uniqueIndex(t.name, {QStringLiteral("SysName")})};
    return t;
}

// One row per document kind (unique ID). insertSeedRows fills Front, Middle, Black, IDLength and
// Kind for seven kinds.
Table idStyle() {
    Table t{QStringLiteral("IDStyle"),
            {text("ID", 50), text("Front", 10), text("Middle", 20), text("Black", 20), integer("IDLength"),
             text("Kind", 20)},
            {}};
    t.indexes = {uniqueIndex(t.name, {QStringLiteral("ID")})};
    return t;
}

// Unique on the pair (ID, ChangeCode); the seed rows all use ID 'WL' with the ten codes from *001
// to *010.
Table changeCode() {
    Table t{QStringLiteral("ChangeCode"),
            {text("ID", 10), text("ChangeCode", 4), text("ChangeType", 50), text("ChangeName", 50)},
            {}};
    t.indexes = {uniqueIndex(t.name, {QStringLiteral("ID"), QStringLiteral("ChangeCode")})};
    return t;
}

// Receipt and issue headers share one shape; the partner column differs.
Table documentHeader(const char *name, const char *partnerColumn) {
    // The counter "No" is the primary key, while ID holds the document number and is unique across
    // headers. Partner IDs are six characters wide, like Client.ID.
    Table t{QString::fromLatin1(name),
            {counter(), text("ID", kDocumentIdWidth), text("Code", 4), datetime("Date"),
             text("WarehouseID", 4), text(partnerColumn, 6), text("Linkman", 50), text("Tel", 50),
             text("Add", 255), text("Hth", 50), text("JbrID", 50), number("Amount"), number("Money"),
             text("Note", 255), boolean("Cancel"), boolean("Audit"), boolean("Pick")},
            {}};
    addAudit(t.columns);
    t.indexes = {uniqueIndex(t.name, {QStringLiteral("ID")}), plainIndex(t.name, {QStringLiteral("Date")})};
    return t;
}

// ID is indexed but not unique here, because every line of a document repeats its number. Each
// line also carries its own Date, Code, WarehouseID and partner.
Table documentLines(const char *name, const char *partnerColumn) {
    Table t{QString::fromLatin1(name),
            {counter(), text("ID", kDocumentIdWidth), text("StuffID", 255), text("StuffName", 255),
             text("Unit", 50), text("Specs", 255), number("Amount"), number("UnitPrice"), number("Money"),
             datetime("Date"), text("Code", 4), text("WarehouseID", 4), text("JbrID", 50),
             text(partnerColumn, 6), boolean("Cancel"), boolean("Audit"), text("Note", 255)},
            {}};
    addAudit(t.columns);
    t.indexes = {plainIndex(t.name, {QStringLiteral("ID")}), plainIndex(t.name, {QStringLiteral("Date")}),
                 plainIndex(t.name, {QStringLiteral("StuffID")})};
    return t;
}

// Uses an out warehouse and an in warehouse in place of a single warehouse and a partner, and has
// no Code column.
Table transferHeader() {
    Table t{QStringLiteral("WltpMaster"),
            {counter(), text("ID", kDocumentIdWidth), datetime("Date"), text("OutWarehouseID", 4),
             text("InWarehouseID", 4), text("JbrID", 50), number("Amount"), number("Money"),
             text("Note", 255), boolean("Cancel"), boolean("Audit")},
            {}};
    addAudit(t.columns);
    t.indexes = {uniqueIndex(t.name, {QStringLiteral("ID")}), plainIndex(t.name, {QStringLiteral("Date")})};
    return t;
}

Table transferLines() {
    Table t{QStringLiteral("WltpList"),
            {counter(), text("ID", kDocumentIdWidth), text("StuffID", 255), text("StuffName", 255),
             text("Unit", 50), text("Specs", 255), number("Amount"), number("UnitPrice"), number("Money"),
             datetime("Date"), text("OutWarehouseID", 4), text("InWarehouseID", 4), text("JbrID", 50),
             boolean("Cancel"), boolean("Audit"), text("Note", 255)},
            {}};
    addAudit(t.columns);
    t.indexes = {plainIndex(t.name, {QStringLiteral("ID")}), plainIndex(t.name, {QStringLiteral("Date")}),
                 plainIndex(t.name, {QStringLiteral("StuffID")})};
    return t;
}

// Keeps the assembly (Zz) and disassembly (Cx) totals in separate amount and money columns; Kind
// is six characters wide.
Table assemblyHeader() {
    Table t{QStringLiteral("ZzcxMaster"),
            {counter(), text("ID", kDocumentIdWidth), text("Kind", 6), datetime("Date"),
             text("WarehouseID", 4), text("JbrID", 50), number("ZzAmount"), number("ZzMoney"),
             number("CxAmount"), number("CxMoney"), text("Note", 255), boolean("Cancel"), boolean("Audit"),
             boolean("Pick")},
            {}};
    addAudit(t.columns);
    t.indexes = {uniqueIndex(t.name, {QStringLiteral("ID")}), plainIndex(t.name, {QStringLiteral("Date")})};
    return t;
}

// Kind and Code sit on each line as well as on the header, so one document can hold lines with
// different codes.
Table assemblyLines() {
    Table t{QStringLiteral("ZzcxList"),
            {counter(), text("ID", kDocumentIdWidth), text("Kind", 6), text("Code", 4), text("StuffID", 255),
             text("StuffName", 255), text("Unit", 50), text("Specs", 255), number("Amount"),
             number("UnitPrice"), number("Money"), datetime("Date"), text("WarehouseID", 4),
             text("JbrID", 50), boolean("Cancel"), boolean("Audit"), text("Note", 255)},
            {}};
    addAudit(t.columns);
    t.indexes = {plainIndex(t.name, {QStringLiteral("ID")}), plainIndex(t.name, {QStringLiteral("Date")}),
                 plainIndex(t.name, {QStringLiteral("StuffID")})};
    return t;
}

// Opening stock and stock balance share their columns; the balance's key comes from the database.
Table stockTable(const char *name, bool keyFromDatabase) {
    // With keyFromDatabase the first column is the identity key "ID"; otherwise it is a plain
    // integer ID that gets a unique index below.
    Table t{QString::fromLatin1(name),
            {keyFromDatabase ? rowKey() : integer("ID"), text("WarehouseID", 4), text("StuffID", 255),
             text("StuffName", 255), text("Unit", 50), text("Specs", 255), text("LbID", 10),
             number("UnitPrice"), number("Amount"), number("Money"), text("Note", 255)},
            {}};
    addAudit(t.columns);
    if (!keyFromDatabase)
        t.indexes.push_back(uniqueIndex(t.name, {QStringLiteral("ID")}));
    return t;
}

// The unique index allows at most one row for each warehouse, movement code, date and item;
// inserting a second row with the same four values fails.
Table ledger() {
    Table t{QStringLiteral("WlAnalyzer"),
            {rowKey(), text("WarehouseID", 4), text("Code", 4), datetime("Date"), text("StuffID", 255),
             number("Amount"), number("Money"), text("LbID", 10)},
            {}};
    t.indexes = {uniqueIndex(t.name, {QStringLiteral("WarehouseID"), QStringLiteral("Code"),
                                      QStringLiteral("Date"), QStringLiteral("StuffID")}),
                 plainIndex(t.name, {QStringLiteral("Date")}),
                 plainIndex(t.name, {QStringLiteral("StuffID")})};
    return t;
}

// Monthly closings of the stock ledger per warehouse, item and the category the ledger rows carry,
// with the month's movements and the opening stock; see untPeriodBalances.h.
Table periodBalances() {
    std::vector<Column> cols{
        text("WarehouseID", 4), text("StuffID", 255), text("LbID", 10),      integer("MonthNo"),
        number("Amount"),       number("Money"),      number("BeginAmount"), number("BeginMoney"),
        number("OpenAmount"),   number("OpenMoney"),  integer("Opening"),    datetime("FirstDate"),
        number("InAmount"),     number("InMoney"),    number("OutAmount"),   number("OutMoney")};
    // Adds twenty columns, Amount001 to Amount010 and then Money001 to Money010. For example, what
    // "Amount" and code 7 give "Amount007". The suffixes match the ten codes *001 to *010 seeded
    // in ChangeCode.
    for (const char *what : {"Amount", "Money"})
        for (int code = 1; code <= 10; ++code)
            cols.push_back(
                {QStringLiteral("%1%2").arg(QLatin1String(what)).arg(code, 3, 10, QLatin1Char('0')),
                 T::Number, 0});
    Table t{QStringLiteral("WlQmye"), cols, {}};
    // One closing per warehouse, item, category and month; MonthNo is part of the key.
    t.indexes = {uniqueIndex(t.name, {QStringLiteral("WarehouseID"), QStringLiteral("StuffID"),
                                      QStringLiteral("LbID"), QStringLiteral("MonthNo")}),
                 // a month is read in one range of this index, in the order of the reports
                 plainIndex(t.name, {QStringLiteral("MonthNo"), QStringLiteral("WarehouseID"),
                                     QStringLiteral("StuffID"), QStringLiteral("LbID")})};
    return t;
}

// Returns the ten strings *001 to *010, the same codes as kMovements. For example, i = 3 gives
// "*003".
QStringList movementCodes() {
    QStringList codes;
    for (int i = 1; i <= 10; ++i)
        codes << QStringLiteral("*%1").arg(i, 3, 10, QLatin1Char('0'));
    return codes;
}

// The columns *001Amount to *010Amount, then *001Money to *010Money, come between the opening and
// closing values. These names begin with '*', so they are usable only because columnDefinition
// always quotes column names. The table has no index.
Table jxcList() {
    Table t{QStringLiteral("WlJxcList"),
            {integer("ID"), text("WarehouseID", 4), text("WarehouseName", 50), text("LbID", 10),
             text("LbName", 255), text("StuffID", 255), text("StuffName", 255), text("Unit", 50),
             text("Specs", 255), number("UnitPrice"), number("BeginAmount"), number("BeginMoney")},
            {}};
    for (const QString &code : movementCodes())
        t.columns.push_back({code + QStringLiteral("Amount"), T::Number, 0});
    for (const QString &code : movementCodes())
        t.columns.push_back({code + QStringLiteral("Money"), T::Number, 0});
    t.columns.push_back(number("EndAmount"));
    t.columns.push_back(number("EndMoney"));
    return t;
}

// Adds twelve number columns with side as the outer loop, from BeginAmount, BeginMoney,
// BeginUnitPrice through EndAmount, EndMoney, EndUnitPrice.
Table jxcMaster() {
    Table t{QStringLiteral("WlJxcMaster"),
            {integer("ID"), text("WarehouseID", 4), text("WarehouseName", 50), text("LbID", 10),
             text("LbName", 255), text("StuffID", 255), text("StuffName", 255), text("Unit", 50),
             text("Specs", 255)},
            {}};
    for (const char *side : {"Begin", "In", "Out", "End"})
        for (const char *what : {"Amount", "Money", "UnitPrice"})
            t.columns.push_back({QString::fromLatin1(side) + QString::fromLatin1(what), T::Number, 0});
    return t;
}

// Like WlJxcMaster, but the number columns start at In: InAmount through EndUnitPrice, nine in
// all.
Table lscrtj() {
    Table t{QStringLiteral("Lscrtj"),
            {integer("ID"), text("StuffID", 255), text("StuffName", 255), text("Unit", 50),
             text("Specs", 255), text("X1", 255), text("X2", 255)},
            {}};
    for (const char *side : {"In", "Out", "End"})
        for (const char *what : {"Amount", "Money", "UnitPrice"})
            t.columns.push_back({QString::fromLatin1(side) + QString::fromLatin1(what), T::Number, 0});
    return t;
}

// The order of this list is the order in which createStatements emits the tables, and the lines
// below reach two of them by position.
std::vector<Table> buildTables() {
    std::vector<Table> all{corp(),
                           ck(),
                           codeTree(),
                           stuff(),
                           client(),
                           employee(),
                           operatorTable(),
                           sys(),
                           idStyle(),
                           changeCode(),
                           documentHeader("WlrkMaster", "SupplierID"),
                           documentLines("WlrkList", "SupplierID"),
                           documentHeader("WlckMaster", "ClientID"),
                           documentLines("WlckList", "ClientID"),
                           transferHeader(),
                           transferLines(),
                           assemblyHeader(),
                           assemblyLines(),
                           stockTable("WlKcCsh", false),
                           stockTable("WlKcl", true),
                           ledger(),
                           jxcList(),
                           jxcMaster(),
                           lscrtj(),
                           periodBalances()};
    // Position 19 is stockTable("WlKcl", true), and position 18 below is WlKcCsh; inserting or
    // moving an entry above them changes which table gets these indexes. Each warehouse and item
    // pair may have at most one balance row.
    Table &balance = all[19];
    balance.indexes.push_back(
        uniqueIndex(balance.name, {QStringLiteral("WarehouseID"), QStringLiteral("StuffID")}));
    // the closings read the opening stock of one pair when it changes
    Table &opening = all[18];
    // Not unique, since an opening stock may hold several rows for one pair. migrateTo3 recreates
    // exactly this index on older databases.
    opening.indexes.push_back(
        plainIndex(opening.name, {QStringLiteral("WarehouseID"), QStringLiteral("StuffID")}));
    return all;
}

// ---- DDL ------------------------------------------------------------------------------------

QString columnDefinition(const Dialect &d, const Column &c) {
    // Every column name is quoted, which lets names such as Add, Default and *001Amount stand as
    // columns.
    const QString name = d.quoteIdentifier(c.name);
    const bool pg = d.kind() == Dialect::Kind::Postgres;
    // Only Text columns use this check. For example, width 4 gives " CHECK (<length
    // function>(<quoted name>) <= 4)", so inserting a fifth character fails.
    const QString lengthCheck =
        c.width > 0 ? QStringLiteral(" CHECK (%1(%2) <= %3)").arg(d.lengthFunction(), name).arg(c.width)
                    : QString();
    switch (c.type) {
    case T::Text:
        // Text compares without regard to the case of Latin letters, as the original back-ends did.
        return name + (pg ? QStringLiteral(" citext") : QStringLiteral(" TEXT COLLATE NOCASE")) + lengthCheck;
    case T::LongText:
        return name + (pg ? QStringLiteral(" citext") : QStringLiteral(" TEXT COLLATE NOCASE"));
    // Inserts that leave out a number column store 0 instead of null.
    case T::Number:
        return name +
               (pg ? QStringLiteral(" double precision DEFAULT 0") : QStringLiteral(" REAL DEFAULT 0"));
    case T::Integer:
        return name + QStringLiteral(" INTEGER");
    // In SQLite an INTEGER PRIMARY KEY is filled in automatically when left out. Postgres identity
    // BY DEFAULT does the same and still accepts explicit values.
    case T::Counter:
    case T::RowKey:
        return name + (pg ? QStringLiteral(" INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                          : QStringLiteral(" INTEGER PRIMARY KEY"));
    // Booleans are 0 or 1 integers and never null; the Operator seed row writes 1 and 0 directly.
    case T::Boolean:
        return name + (pg ? QStringLiteral(" SMALLINT NOT NULL DEFAULT 0")
                          : QStringLiteral(" INTEGER NOT NULL DEFAULT 0"));
    // On Postgres, times keep milliseconds, the same precision GetServerTime returns.
    case T::DateTime:
        return name + (pg ? QStringLiteral(" TIMESTAMP(3)") : QStringLiteral(" DATETIME"));
    case T::Blob:
        return name + (pg ? QStringLiteral(" BYTEA") : QStringLiteral(" BLOB"));
    }
    return name;
}

// The table name is left unquoted, while the column definitions follow in declared order,
// separated by commas.
QString createTableStatement(const Dialect &d, const Table &t) {
    QStringList defs;
    for (const Column &c : t.columns)
        defs << columnDefinition(d, c);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, defs.join(QStringLiteral(", ")));
}

// ---- Seed rows ------------------------------------------------------------------------------

const char *const kIncrease = "库存增加";
const char *const kDecrease = "库存减少";

// increase chooses which of the two ChangeType texts, kIncrease or kDecrease, the seeded row gets.
struct MovementSeed {
    const char *code;
    bool increase;
    const char *name;
};

// Ten codes, *001 to *010, matching movementCodes() and the Amount and Money suffixes of WlQmye.
const MovementSeed kMovements[] = {
    {"*001", true, "入库"},      {"*002", false, "入库退出"}, {"*003", false, "出库"},
    {"*004", true, "出库退回"},  {"*005", false, "调拨出库"}, {"*006", true, "调拨入库"},
    {"*007", false, "组装消耗"}, {"*008", true, "组装产出"},  {"*009", false, "拆卸消耗"},
    {"*010", true, "拆卸产出"},
};

// Number styles: two-letter heads that differ between kinds sharing a header table, the date as
// yyyymmdd and a three-digit sequence: 13 characters, the width of the document number columns.
struct NumberStyleSeed {
    // kind becomes IDStyle.ID and front becomes its Front.
    const char *kind;
    const char *front;
};

const NumberStyleSeed kNumberStyles[] = {
    {"入库单", "RK"}, {"入库退出单", "RT"}, {"出库单", "CK"}, {"出库退回单", "CT"},
    {"调拨单", "DB"}, {"组装单", "ZZ"},     {"拆卸单", "CX"},
};

// Each insert is prepared once and then run again for every seed entry with new values.
void insertSeedRows(Database &db, const QString &adminPassword, const QString &companyName) {
    const QString changeSql = QStringLiteral(
        "insert into ChangeCode (ID, ChangeCode, ChangeType, ChangeName) values ('WL', ?, ?, ?)");
    QSqlQuery change = db.prepare(changeSql);
    for (const MovementSeed &m : kMovements)
        db.run(change, {QString::fromLatin1(m.code), QString::fromUtf8(m.increase ? kIncrease : kDecrease),
                        QString::fromUtf8(m.name)});

    // Every style gets Middle 'yyyymmdd', an empty Black, IDLength 13 and the same Kind text.
    QSqlQuery style = db.prepare(QStringLiteral("insert into IDStyle (ID, Front, Middle, Black, IDLength, "
                                                "[Kind]) values (?, ?, 'yyyymmdd', '', 13, ?)"));
    for (const NumberStyleSeed &s : kNumberStyles)
        db.run(style, {QString::fromUtf8(s.kind), QString::fromLatin1(s.front), QStringLiteral("自动编号")});

    // A company name that is empty or only spaces falls back to kDefaultCompanyName; any other
    // name is stored trimmed.
    db.exec(
        QStringLiteral("insert into Corp (CorpName) values (?)"),
        {companyName.trimmed().isEmpty() ? QString::fromUtf8(kDefaultCompanyName) : companyName.trimmed()});

    // The first operator is an administrator that is not stopped. PWD stores the output of
    // password::hash, not the typed password, and Popedom is a string of forty '1' characters.
    db.exec(
        QStringLiteral("insert into Operator (OperatorID, OperatorName, PWD, Popedom, Administrator, [Stop], "
                       "StopColor, Note) values (?, ?, ?, ?, 1, 0, 'clRed', ?)"),
        {QString::fromLatin1(kFirstAdminId), QStringLiteral("系统管理员"), password::hash(adminPassword),
         QString(40, QLatin1Char('1')), QStringLiteral("系统管理员")});
}

void storeVersion(Database &db) {
    if (db.kind() == Dialect::Kind::Sqlite)
        db.exec(QStringLiteral("PRAGMA user_version = %1").arg(kVersion));
    else
        db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION WarvSchemaVersion() RETURNS integer LANGUAGE sql "
                               "IMMUTABLE AS 'select %1'")
                    .arg(kVersion));
}

} // namespace

// For example, Stuff's LbID index gives "CREATE INDEX ix_stuff_lbid ON Stuff (<quoted LbID>)". As
// in createTableStatement, the table name stays unquoted.
QString createIndexStatement(const Dialect &d, const Table &t, const Index &ix) {
    QStringList cols;
    for (const QString &c : ix.columns)
        cols << d.quoteIdentifier(c);
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), ix.name, t.name,
             cols.join(QStringLiteral(", ")));
}

// Matches names without regard to case and returns the first match, or nullptr. The pointer points
// into columns and is valid as long as the Table is.
const Column *Table::column(const QString &n) const {
    for (const Column &c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Builds the tables on the first call only; C++ makes that initialization run once even with
// concurrent callers. The references returned stay valid for the rest of the program.
const std::vector<Table> &tables() {
    static const std::vector<Table> all = buildTables();
    return all;
}

// Matches names without regard to case, so "wlqmye" finds WlQmye; an unknown name gives nullptr.
// migrateTo2 and migrateTo3 dereference the result without checking it.
const Table *table(const QString &name) {
    for (const Table &t : tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// The set holds the lowered name of each DateTime column in any table, built on the first call. A
// name counts no matter which table the caller has in mind, so "date" and "creatime" are both
// true.
bool isDateTimeColumn(const QString &columnName) {
    static const QSet<QString> names = [] {
        QSet<QString> s;
        for (const Table &t : tables())
            for (const Column &c : t.columns)
                if (c.type == T::DateTime)
                    s.insert(c.name.toLower());
        return s;
    }();
    return names.contains(columnName.toLower());
}

// Five of the tables built in buildTables; four of them, ChangeCode, IDStyle, Corp and Operator,
// are the ones insertSeedRows fills.
QStringList keptTables() {
    return {QStringLiteral("ChangeCode"), QStringLiteral("IDStyle"), QStringLiteral("Corp"),
            QStringLiteral("Operator"), QStringLiteral("Sys")};
}

// On Postgres the citext extension has to come before any table, because columnDefinition declares
// text as citext. After that, each table's CREATE TABLE is followed by its own indexes.
QStringList createStatements(const Dialect &d) {
    QStringList out;
    if (d.kind() == Dialect::Kind::Postgres) {
        out << QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext");
        // The server's clock, as the current-time source reads it.
        out << QStringLiteral("CREATE OR REPLACE FUNCTION GetServerTime() RETURNS timestamp(3) LANGUAGE sql "
                              "VOLATILE AS 'select clock_timestamp()::timestamp(3)'");
    }
    for (const Table &t : tables()) {
        out << createTableStatement(d, t);
        for (const Index &ix : t.indexes)
            out << createIndexStatement(d, t, ix);
    }
    return out;
}

// Creates the schema and seed rows inside one transaction. Postgres records the version inside
// that transaction, while SQLite records it only after the commit.
void createSchema(Database &db, const QString &adminPassword, const QString &companyName) {
    Transaction tx(db);
    for (const QString &stmt : createStatements(db.dialect()))
        db.exec(stmt);
    insertSeedRows(db, adminPassword, companyName);
    if (db.kind() == Dialect::Kind::Postgres)
        storeVersion(db);
    tx.commit();
    if (db.kind() == Dialect::Kind::Sqlite)
        storeVersion(db);
}

namespace {

// Version 2: monthly closing balances of the stock ledger. The table starts empty; the closings are
// computed from the ledger when a report first needs them.
void migrateTo2(Database &db) {
    // Creates WlQmye from its current definition, not a version-2 layout. A database below version
    // 2 therefore gets the table here, and migrateTo3 then drops it and creates it again.
    const Table *t = table(QStringLiteral("WlQmye"));
    db.exec(createTableStatement(db.dialect(), *t));
    for (const Index &ix : t->indexes)
        db.exec(createIndexStatement(db.dialect(), *t, ix));
}

// Version 3: the closings carry the opening stock and each month's movements. They are computed
// data, so the old table is replaced by an empty one; reports compute the closings again.
void migrateTo3(Database &db) {
    db.exec(QStringLiteral("drop table WlQmye"));
    migrateTo2(db);
    // Recreates only the non-unique indexes of WlKcCsh, which is the (WarehouseID, StuffID) index
    // added in buildTables. "if exists" lets the drop run on databases that never had that index;
    // the unique ID index is left alone.
    const Table *opening = table(QStringLiteral("WlKcCsh"));
    for (const Index &ix : opening->indexes)
        if (!ix.unique) {
            db.exec(QStringLiteral("drop index if exists %1").arg(ix.name));
            db.exec(createIndexStatement(db.dialect(), *opening, ix));
        }
}

} // namespace

// Returns the number of steps applied: 2 from version 0 or 1, 1 from version 2, and 0 when the
// version is kVersion or higher, in which case nothing runs. The steps share one transaction, and
// the version is written the same way as in createSchema.
int migrate(Database &db) {
    int version = storedVersion(db);
    if (version >= kVersion)
        return 0;
    int steps = 0;
    {
        Transaction tx(db);
        if (version < 2) {
            migrateTo2(db);
            ++steps;
        }
        if (version < 3) {
            migrateTo3(db);
            ++steps;
        }
        if (db.kind() == Dialect::Kind::Postgres)
            storeVersion(db);
        tx.commit();
    }
    if (db.kind() == Dialect::Kind::Sqlite)
        storeVersion(db);
    return steps;
}

// Treats the schema as present when the table list has a table named IDStyle, compared without
// regard to case; only the first column of each row is read.
bool hasSchema(Database &db) {
    QSqlQuery q = db.exec(db.dialect().listTablesSql());
    while (q.next())
        if (q.value(0).toString().compare(QLatin1String("IDStyle"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// SQLite returns user_version, which is 0 in a database that was never stamped. On Postgres the
// unquoted function name was folded to lowercase when it was created, which is why pg_proc is
// searched for 'warvschemaversion'; if no such function exists in the current schema, the result
// is 0.
int storedVersion(Database &db) {
    if (db.kind() == Dialect::Kind::Sqlite)
        return db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
    const QVariant exists = db.scalar(
        QStringLiteral("select count(*) from pg_proc where proname = 'warvschemaversion' and pronamespace = "
                       "current_schema()::regnamespace"));
    if (exists.toInt() == 0)
        return 0;
    return db.scalar(QStringLiteral("select WarvSchemaVersion()")).toInt();
}

} // namespace schema
