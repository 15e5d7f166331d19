/*
 * Schema tests, run once per database backend through WARV_INSTANTIATE_BACKENDS. SchemaTest checks
 * that the catalog in schema::tables() matches the live tables, that the seed rows exist, and how
 * the database enforces keys, lengths, counters and date-times. It uses accepted() to probe
 * statements that must be refused. SchemaCatalog checks the catalog alone, without a database.
 * MigrationTest rewinds the stored schema version, reshapes WlQmye and checks what schema::migrate
 * does.
 */
#include "TestDatabase.h"
#include "untPassword.h"
#include "untSchema.h"

#include <QSqlRecord>

namespace {

class SchemaTest : public BackendTest {
protected:
    // Runs one statement in its own transaction and reports whether it committed. A DbError from
    // the statement or the commit becomes false, so a test can count refusals without stopping.
    // Each accepted insert stays committed, so a later duplicate is checked against it.
    bool accepted(const QString &sql, const QVariantList &values = {}) {
        try {
            Transaction tx(db());
            db().exec(sql, values);
            tx.commit();
            return true;
        } catch (const DbError &) {
            return false;
        }
    }
};

TEST_P(SchemaTest, EveryTableAndColumnExists) {
    for (const schema::Table &t : schema::tables()) {
        // where 1 = 0 returns no rows, but the record still lists every column of the table.
        QSqlQuery q = db().exec(QStringLiteral("select * from %1 where 1 = 0").arg(t.name));
        const QSqlRecord rec = q.record();
        // An equal count means the live table has no columns beyond the catalog's.
        EXPECT_EQ(rec.count(), int(t.columns.size())) << t.name.toStdString();
        // Postgres folds unquoted names to lower case, so its columns are looked up in lower case.
        for (const schema::Column &c : t.columns)
            EXPECT_GE(rec.indexOf(isPostgres() ? c.name.toLower() : c.name), 0)
                << t.name.toStdString() << "." << c.name.toStdString();
    }
}

TEST_P(SchemaTest, SeedRowsComeWithTheEmptyDatabase) {
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from ChangeCode where ID = 'WL'")).toInt(), 10);
    EXPECT_EQ(
        db().scalar(QStringLiteral("select count(*) from ChangeCode where ChangeType = '库存增加'")).toInt(),
        5);
    // Each of these five codes must be an increase, which matches the count of five just above.
    for (const char *code : {"*001", "*004", "*006", "*008", "*010"})
        EXPECT_EQ(db().scalar(QStringLiteral("select ChangeType from ChangeCode where ChangeCode = ?"),
                              {QString::fromLatin1(code)})
                      .toString(),
                  QStringLiteral("库存增加"))
            << code;
    EXPECT_EQ(db().scalar(QStringLiteral("select CorpName from Corp")).toString(),
              QStringLiteral("示例公司"));

    // Seven number styles whose heads differ within a shared header table and fit 13 characters.
    QSqlQuery q = db().exec(QStringLiteral("select ID, Front, Middle, IDLength, [Kind] from IDStyle"));
    QStringList heads;
    int styles = 0;
    while (q.next()) {
        ++styles;
        // The head, the middle and three more characters must make exactly 13. For example,
        // RK20240305001 is 2 + 8 + 3.
        EXPECT_EQ(q.value(1).toString().size() + q.value(2).toString().size() + 3, 13);
        EXPECT_EQ(q.value(3).toInt(), 13);
        EXPECT_NE(q.value(4).toString(), QStringLiteral("手工编号"));
        // Heads are upper-cased before removing duplicates, so heads differing only in case count
        // as one.
        heads << q.value(1).toString().toUpper();
    }
    EXPECT_EQ(styles, 7);
    heads.removeDuplicates();
    EXPECT_EQ(heads.size(), 7);

    q = db().exec(
        QStringLiteral("select PWD, Administrator, [Stop] from Operator where OperatorID = 'admin'"));
    ASSERT_TRUE(q.next());
    // The admin password is stored as a hash that accepts the test password and rejects any other.
    EXPECT_TRUE(password::isHash(q.value(0).toString()));
    EXPECT_TRUE(password::verify(q.value(0).toString(), QString::fromLatin1(kTestAdminPassword)));
    EXPECT_FALSE(password::verify(q.value(0).toString(), QStringLiteral("wrong")));
    EXPECT_EQ(q.value(1).toInt(), 1);
    EXPECT_EQ(q.value(2).toInt(), 0);
    EXPECT_EQ(schema::storedVersion(db()), schema::kVersion);
}

TEST_P(SchemaTest, UniqueKeysAreEnforced) {
    struct Case {
        const char *table;
        // Each case is inserted twice on its own table. The first insert must pass and the second
        // must be refused.
        const char *insert; // inserted twice; the second time must fail
    };
    const Case cases[] = {
        {"Ck", "insert into Ck (ID, Name) values ('001', 'A')"},
        {"Client", "insert into Client (ID, Name) values ('0001', 'A')"},
        {"Employee", "insert into Employee (ID, Name) values ('0001', 'A')"},
        {"Stuff", "insert into Stuff (ID, Name) values ('01001', 'A')"},
        {"Operator", "insert into Operator (OperatorID) values ('clerk')"},
        {"CodeTree", "insert into CodeTree (Code, ID, Name, Parent) values ('Wllb', '01', 'A', '--')"},
        {"Sys", "insert into Sys values ('SLXSD', '2', '')"},
        {"IDStyle", "insert into IDStyle (ID) values ('盘点单')"},
        {"ChangeCode", "insert into ChangeCode (ID, ChangeCode, ChangeType) values ('XX', '*001', 'x')"},
        {"WlrkMaster", "insert into WlrkMaster (ID, [Code]) values ('RK20240305001', '*001')"},
        {"WlckMaster", "insert into WlckMaster (ID, [Code]) values ('CK20240305001', '*003')"},
        {"WltpMaster", "insert into WltpMaster (ID) values ('DB20240305001')"},
        {"ZzcxMaster", "insert into ZzcxMaster (ID, [Kind]) values ('ZZ20240305001', '组装单')"},
        {"WlKcCsh", "insert into WlKcCsh (ID, WarehouseID, StuffID) values (1, '001', 'x')"},
        {"WlKcl", "insert into WlKcl (ID, WarehouseID, StuffID) values (7, '001', 'x')"},
        {"WlAnalyzer",
         "insert into WlAnalyzer (ID, WarehouseID, [Code], StuffID) values (7, '001', '*001', 'x')"},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(accepted(QString::fromUtf8(c.insert))) << c.table;
        EXPECT_FALSE(accepted(QString::fromUtf8(c.insert))) << c.table << " accepted a duplicate key";
    }
    // Keys differing only in the case of their letters are the same key.
    EXPECT_TRUE(accepted(QStringLiteral("insert into Stuff (ID, Name) values ('A01', 'x')")));
    EXPECT_FALSE(accepted(QStringLiteral("insert into Stuff (ID, Name) values ('a01', 'x')")));
    // One balance row per warehouse and item, one ledger row per warehouse, code, date and item.
    EXPECT_FALSE(accepted(QStringLiteral("insert into WlKcl (WarehouseID, StuffID) values ('001', 'X')")));
    // The ledger key includes the date, so the second identical row is refused.
    const QVariantList ledgerKey{QDateTime(QDate(2024, 1, 2), QTime(0, 0))};
    EXPECT_TRUE(accepted(
        QStringLiteral(
            "insert into WlAnalyzer (WarehouseID, [Code], [Date], StuffID) values ('1', '*001', ?, 'x')"),
        ledgerKey));
    EXPECT_FALSE(accepted(
        QStringLiteral(
            "insert into WlAnalyzer (WarehouseID, [Code], [Date], StuffID) values ('1', '*001', ?, 'x')"),
        ledgerKey));
}

// No and the WlKcl ID are filled by the database, not the insert. No grows, and WlKcl IDs start at
// 1 on a fresh table, so the second row gets 2.
TEST_P(SchemaTest, CountersAndLedgerKeysComeFromTheDatabase) {
    db().exec(QStringLiteral("insert into WlrkMaster (ID, [Code]) values ('RK1', '*001')"));
    db().exec(QStringLiteral("insert into WlrkMaster (ID, [Code]) values ('RK2', '*001')"));
    QSqlQuery q = db().exec(QStringLiteral("select No from WlrkMaster order by No"));
    QList<int> counters;
    while (q.next())
        counters << q.value(0).toInt();
    ASSERT_EQ(counters.size(), 2);
    EXPECT_LT(counters[0], counters[1]);

    db().exec(QStringLiteral("insert into WlKcl (WarehouseID, StuffID) values ('001', 'a')"));
    db().exec(QStringLiteral("insert into WlKcl (WarehouseID, StuffID) values ('001', 'b')"));
    EXPECT_EQ(db().scalar(QStringLiteral("select ID from WlKcl where StuffID = 'b'")).toInt(), 2);
}

TEST_P(SchemaTest, TextLongerThanItsColumnIsRefused) {
    // Fifty CJK characters fit the Name column, so length is counted in characters, not bytes.
    // Fifty-one characters are refused.
    EXPECT_TRUE(accepted(QStringLiteral("insert into Ck (ID, Name) values ('0001', ?)"),
                         {QString(50, QChar(0x4ED3))}));
    // The Ck ID takes four characters, so five are refused. The 14-character document ID exceeds
    // the 13 of the number styles.
    EXPECT_FALSE(accepted(QStringLiteral("insert into Ck (ID, Name) values ('00001', 'x')")));
    EXPECT_FALSE(accepted(QStringLiteral("insert into WlrkMaster (ID) values ('RK202403050001')")));
    EXPECT_FALSE(accepted(QStringLiteral("insert into Ck (ID, Name) values ('0002', ?)"),
                          {QString(51, QLatin1Char('x'))}));
}

// Receipts and returns share WlrkMaster and WlrkList and differ by Code. Assembly and disassembly
// share ZzcxMaster and differ by Kind.
TEST_P(SchemaTest, SharedHeaderTablesAreToldApartByCodeAndKind) {
    db().exec(QStringLiteral("insert into WlrkMaster (ID, [Code]) values ('RK20240305001', '*001')"));
    db().exec(QStringLiteral("insert into WlrkMaster (ID, [Code]) values ('RT20240305001', '*002')"));
    db().exec(
        QStringLiteral("insert into WlrkList (ID, StuffID, [Code]) values ('RT20240305001', 'x', '*002')"));
    db().exec(QStringLiteral("insert into ZzcxMaster (ID, [Kind]) values ('CX20240305001', '拆卸单')"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from WlrkMaster where [Code] = '*002'")).toInt(),
              1);
    EXPECT_EQ(db().scalar(QStringLiteral("select [Code] from WlrkMaster where ID = ?"),
                          {QStringLiteral("RT20240305001")})
                  .toString(),
              QStringLiteral("*002"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from WlrkList where ID = 'RT20240305001'")).toInt(),
              1);
    // The lower-case ID still finds the CX row, because comparison ignores case.
    EXPECT_EQ(
        db().scalar(QStringLiteral("select [Kind] from ZzcxMaster where ID = 'cx20240305001'")).toString(),
        QStringLiteral("拆卸单"));
}

// The WlKcl row makes the database used. The report work tables must still open, and a query with
// ID = -1 must return nothing.
TEST_P(SchemaTest, ReportWorkTablesOpenEmptyOnFreshAndUsedDatabases) {
    const QStringList work{QStringLiteral("WlJxcList"), QStringLiteral("WlJxcMaster"),
                           QStringLiteral("Lscrtj")};
    db().exec(QStringLiteral("insert into WlKcl (WarehouseID, StuffID) values ('001', 'a')"));
    for (const QString &t : work) {
        QSqlQuery q = db().exec(QStringLiteral("select * from %1 where ID = -1").arg(t));
        EXPECT_FALSE(q.next()) << t.toStdString();
    }
    // The movement columns of the in-out-balance work table are addressable by their code.
    db().exec(QStringLiteral("select [*001Amount], [*010Money], EndMoney from WlJxcList where ID = -1"));
}

// The milliseconds survive the round trip. fromDb converts the raw value because the column is
// date-time.
TEST_P(SchemaTest, DateTimesRoundTripWithTheirTimeOfDay) {
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 7, 250));
    db().exec(QStringLiteral("insert into WlrkMaster (ID, [Date]) values ('RK1', ?)"), {when});
    const QVariant raw = db().scalar(QStringLiteral("select [Date] from WlrkMaster where ID = 'RK1'"));
    EXPECT_EQ(db().dialect().fromDb(raw, schema::isDateTimeColumn(QStringLiteral("date"))).toDateTime(),
              when);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from WlrkMaster where [Date] = ?"), {when}).toInt(),
              1);
    // With date bounds, 13:45 on February 29 still falls between February 29 and March 1.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from WlrkMaster where [Date] between ? and ?"),
                          {QDate(2024, 2, 29), QDate(2024, 3, 1)})
                  .toInt(),
              1);
}

WARV_INSTANTIATE_BACKENDS(SchemaTest);

TEST(SchemaCatalog, DateTimeColumnsAreKnownByName) {
    for (const char *name : {"Date", "creatime", "CreateTime", "ModifyTime", "Birthday", "Sjrksj"})
        EXPECT_TRUE(schema::isDateTimeColumn(QString::fromLatin1(name))) << name;
    for (const char *name : {"ID", "Amount", "Name"})
        EXPECT_FALSE(schema::isDateTimeColumn(QString::fromLatin1(name))) << name;
    // No column name means a date-time in one table and something else in another.
    QHash<QString, schema::ColType> seen;
    // Names are compared in lower case across all tables, and only on whether the type is
    // DateTime. insert overwrites earlier types, and that does not change the check.
    for (const schema::Table &t : schema::tables())
        for (const schema::Column &c : t.columns) {
            const QString key = c.name.toLower();
            const bool dt = c.type == schema::ColType::DateTime;
            if (seen.contains(key)) {
                EXPECT_EQ(seen.value(key) == schema::ColType::DateTime, dt) << key.toStdString();
            }
            seen.insert(key, c.type);
        }
}

} // namespace

namespace {

class MigrationTest : public BackendTest {
protected:
    void storeVersion(int version) {
        if (isPostgres())
            db().exec(QStringLiteral("CREATE OR REPLACE FUNCTION WarvSchemaVersion() RETURNS integer "
                                     "LANGUAGE sql IMMUTABLE AS 'select %1'")
                          .arg(version));
        else
            db().exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    }
};

// A database of schema version 1 gains the monthly closings table and the current version.
TEST_P(MigrationTest, VersionOneDatabaseIsBroughtUpToDate) {
    // Dropping WlQmye and storing version 1 makes a version-1 database. Here migrate returns 2; it
    // returns 0 on a second call, with nothing left to do.
    db().exec(QStringLiteral("drop table WlQmye"));
    storeVersion(1);
    EXPECT_EQ(schema::migrate(db()), 2);
    EXPECT_EQ(schema::storedVersion(db()), schema::kVersion);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from WlQmye")).toInt(), 0);
    EXPECT_EQ(schema::migrate(db()), 0);
}

// Version 2 closings (without opening stock and movements) are replaced by empty ones of the new
// shape, which the reports fill again from the ledger.
TEST_P(MigrationTest, VersionTwoClosingsAreReplaced) {
    db().exec(QStringLiteral("drop table WlQmye"));
    // The version-2 shape of WlQmye has no opening or movement columns. One row is stored in it to
    // show that migration empties the table instead of carrying data over.
    db().exec(
        QStringLiteral("create table WlQmye (WarehouseID varchar(4), StuffID varchar(255), LbID "
                       "varchar(10), MonthNo integer, Amount double precision, Money double precision)"));
    db().exec(QStringLiteral("insert into WlQmye values ('001', 'A', '01', 24290, 5, 10)"));
    storeVersion(2);
    EXPECT_EQ(schema::migrate(db()), 1);
    EXPECT_EQ(schema::storedVersion(db()), schema::kVersion);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from WlQmye")).toInt(), 0);
    // The new columns must be selectable after the table is replaced.
    EXPECT_NO_THROW(db().exec(QStringLiteral("select BeginAmount, OpenAmount, Opening, InMoney, Money010 "
                                             "from WlQmye")));
}

WARV_INSTANTIATE_BACKENDS(MigrationTest);

} // namespace
