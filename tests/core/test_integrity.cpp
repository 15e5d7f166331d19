/*
 * Tests the stock integrity check and the rebuild from documents against a database that SetUp
 * fills. SetUp writes receipts, an issue, a transfer and an assembly, posts each line through
 * StockPosting as soon as it is stored, and then closes the months through February. An unaltered
 * database is the baseline for every test. Each damage case alters one table inside a rolled-back
 * transaction and looks for its text in the report. The rebuild tests damage only derived tables
 * and compare the restored balances with the sums the documents imply.
 */
#include "TestDatabase.h"
#include "untIntegrity.h"
#include "untNumbers.h"
#include "untPeriodBalances.h"
#include "untPosting.h"

#include <algorithm>
#include <functional>

namespace {

// code is read only by assembly(), where each line is posted under its own code rather than one
// code for the whole document.
struct Line {
    QString item;
    double amount, money;
    QString code = {}; // assembly lines carry their own code
};

// A database holding documents of every kind, written and posted the way the editors do.
class IntegrityTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        // Both items must exist before any posting, since the postings read Stuff. A1 and B2 sit
        // in different categories, and the month-end messages below name those categories.
        for (const auto &[id, category] : {std::pair{"A1", "01"}, std::pair{"B2", "02"}})
            db().exec(QStringLiteral("insert into Stuff (ID, Name, LbID) values (?, ?, ?)"),
                      {QString::fromLatin1(id), QString::fromLatin1(id), QString::fromLatin1(category)});
        StockPosting posting(db());
        // The opening stock of 5 for 50 is written to WlKcCsh and also given to balance(), so the
        // stored balance matches its opening. The expected rebuilt balance of 9 for A1 counts
        // these 5.
        db().exec(QStringLiteral("insert into WlKcCsh (ID, WarehouseID, StuffID, [Amount], [Money]) "
                                 "values (1, '01', 'A1', 5, 50)"));
        posting.balance(QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("5"),
                        QStringLiteral("50"));
        document("WlrkMaster", "WlrkList", "RK1", "*001", "01", "SupplierID", "S1", jan,
                 {{"A1", 10, 100}, {"B2", 4, 20}});
        document("WlckMaster", "WlckList", "CK1", "*003", "01", "ClientID", "C1", feb, {{"A1", 3, 30}});
        document("WlrkMaster", "WlrkList", "RT1", "*002", "01", "SupplierID", "S1", feb, {{"B2", 1, 5}});
        transfer("TP1", "01", "02", feb, {{"A1", 2, 20}});
        assembly("ZZ1", "01", mar, {{"A1", 1, 10, "*007"}, {"B2", 1, 10, "*008"}});
        // Closing through February fills WlQmye, which the month-end damage cases alter. March,
        // with the assembly, is left unclosed here.
        PeriodBalances(db()).closeThrough(MonthNumber(feb.date()));
    }

    void post(const QString &wh, const QString &code, const Line &l, const QDateTime &date) {
        StockPosting(db()).post(wh, code, l.item, decimalText(l.amount), decimalText(l.money), date);
    }

    // Inserts the header, then each line with the header's id, code, date, warehouse and partner
    // copied onto it. Every line is posted right after it is inserted. partnerField names the
    // partner column, so one helper writes to both the receipt and the issue tables.
    void document(const char *header, const char *lines, const char *id, const char *code, const char *wh,
                  const char *partnerField, const char *partner, const QDateTime &date,
                  const std::vector<Line> &rows) {
        db().exec(
            QStringLiteral("insert into %1 (ID, [Code], [Date], WarehouseID, %2) values (?, ?, ?, ?, ?)")
                .arg(QString::fromLatin1(header), QString::fromLatin1(partnerField)),
            {id, code, date, wh, partner});
        for (const Line &l : rows) {
            db().exec(
                QStringLiteral("insert into %1 (ID, StuffID, [Amount], [Money], [Date], [Code], WarehouseID, "
                               "%2) values (?, ?, ?, ?, ?, ?, ?, ?)")
                    .arg(QString::fromLatin1(lines), QString::fromLatin1(partnerField)),
                {id, l.item, l.amount, l.money, date, code, wh, partner});
            post(QString::fromLatin1(wh), QString::fromLatin1(code), l, date);
        }
    }

    // Each transfer line is posted twice: out of the source warehouse under *005 and into the
    // target under *006. The ledger therefore holds a pair of rows per line, which the case that
    // deletes the *006 row relies on.
    void transfer(const char *id, const char *out, const char *in, const QDateTime &date,
                  const std::vector<Line> &rows) {
        db().exec(QStringLiteral("insert into WltpMaster (ID, [Date], OutWarehouseID, InWarehouseID) "
                                 "values (?, ?, ?, ?)"),
                  {id, date, out, in});
        for (const Line &l : rows) {
            db().exec(QStringLiteral(
                          "insert into WltpList (ID, StuffID, [Amount], [Money], [Date], OutWarehouseID, "
                          "InWarehouseID) values (?, ?, ?, ?, ?, ?, ?)"),
                      {id, l.item, l.amount, l.money, date, out, in});
            post(QString::fromLatin1(out), QStringLiteral("*005"), l, date);
            post(QString::fromLatin1(in), QStringLiteral("*006"), l, date);
        }
    }

    void assembly(const char *id, const char *wh, const QDateTime &date, const std::vector<Line> &rows) {
        db().exec(
            QStringLiteral("insert into ZzcxMaster (ID, [Kind], [Date], WarehouseID) values (?, ?, ?, ?)"),
            {id, QStringLiteral("组装单"), date, wh});
        for (const Line &l : rows) {
            db().exec(QStringLiteral(
                          "insert into ZzcxList (ID, [Kind], [Code], StuffID, [Amount], [Money], [Date], "
                          "WarehouseID) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                      {id, QStringLiteral("组装单"), l.code, l.item, l.amount, l.money, date, wh});
            post(QString::fromLatin1(wh), l.code, l, date);
        }
    }

    // Fails the current test if the check could not run at all. Returns only the differences, so a
    // caller can compare them with an empty list.
    QStringList check() {
        const IntegrityReport report = CheckIntegrity(db());
        EXPECT_TRUE(report.ok) << report.error.toStdString();
        return report.differences;
    }

    double balance(const char *wh, const char *item) {
        return db()
            .scalar(QStringLiteral("select [Amount] from WlKcl where WarehouseID = ? and StuffID = ?"),
                    {wh, item})
            .toDouble();
    }

    const QDateTime jan{QDate(2024, 1, 10), QTime(9, 30)};
    const QDateTime feb{QDate(2024, 2, 12), QTime(0, 0)};
    const QDateTime mar{QDate(2024, 3, 1), QTime(0, 0)};
};

// Progress must start at 0 and never report more done than total. No differences are expected,
// because every document was posted exactly as it was stored.
TEST_P(IntegrityTest, DocumentsPostedAsSavedCheckCleanAndReportProgress) {
    std::vector<qint64> steps;
    const IntegrityReport report = CheckIntegrity(db(), [&](qint64 done, qint64 total) {
        steps.push_back(done);
        EXPECT_LE(done, total);
    });
    EXPECT_TRUE(report.clean()) << report.differences.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), 0);
}

// One planted damage. expected must appear among the differences. inDocuments says whether it must
// also appear among documentProblems.
struct Damage {
    const char *name;
    std::function<void(Database &)> plant;
    const char *expected; // a text the report must contain
    bool inDocuments;     // a problem of the documents themselves, which a rebuild does not mend
};

TEST_P(IntegrityTest, EveryKindOfDamageIsReportedAndRebuildRepairsTheDerivedData) {
    const std::vector<Damage> damages = {
        {"balance changed",
         [](Database &db) {
             db.exec(QStringLiteral(
                 "update WlKcl set [Amount] = 99 where WarehouseID = '01' and StuffID = 'A1'"));
         },
         "库存余额 仓库 01 物品 A1: 记录为 数量 99", false},
        {"ledger row deleted",
         [](Database &db) { db.exec(QStringLiteral("delete from WlAnalyzer where [Code] = '*006'")); },
         "库存流水 仓库 02 代码 *006", false},
        {"closing changed",
         [](Database &db) {
             db.exec(QStringLiteral("update WlQmye set [Money] = [Money] + 1 where StuffID = 'B2'"));
         },
         "月结余额 仓库 01 物品 B2 类别 02", false},
        {"closing movement changed",
         [](Database &db) {
             // Only rows with a January movement are raised. RK1 received 10 of A1 under *001 in
             // January, so the stored 10 becomes 11 against the 10 the documents imply.
             db.exec(QStringLiteral("update WlQmye set Amount001 = Amount001 + 1 where StuffID = 'A1' "
                                    "and Amount001 is not null"));
         },
         "月结余额 仓库 01 物品 A1 类别 01 月份 2024-01 (按单据及期初库存): Amount001 记录为 11, 应为 10",
         false},
        {"closing without its opening stock",
         [](Database &db) {
             // Clearing the opening columns on the opening row is read as 0, against the 5 set as
             // opening stock in SetUp.
             db.exec(
                 QStringLiteral("update WlQmye set OpenAmount = null, OpenMoney = null where StuffID = 'A1' "
                                "and Opening = 1"));
         },
         "OpenAmount 记录为 0, 应为 5", false},
        {"line without header",
         [](Database &db) {
             db.exec(QStringLiteral("insert into WlckList (ID, StuffID, [Amount], [Code], WarehouseID) "
                                    "values ('CK9', 'A1', 1, '*003', '01')"));
         },
         "单号 CK9 的 1 行明细没有单据头", true},
        {"duplicate number",
         [](Database &db) {
             // The unique index must go first; otherwise the second CK1 header would be rejected
             // and nothing would be planted.
             db.exec(QStringLiteral("drop index ux_wlckmaster_id"));
             db.exec(QStringLiteral(
                 "insert into WlckMaster (ID, [Code], WarehouseID) values ('CK1', '*003', '01')"));
         },
         "单号 CK1 出现 2 次", true},
        {"line warehouse differs",
         [](Database &db) {
             db.exec(QStringLiteral("update WlrkList set WarehouseID = '02' where StuffID = 'B2' "
                                    "and ID = 'RK1'"));
         },
         "入库单据 RK1 的明细(物品 B2)仓库与单据头不一致", true},
        {"transfer line date differs",
         [](Database &db) {
             // Moves every transfer line to May while the header stays in February.
             db.exec(QStringLiteral("update WltpList set [Date] = ?"),
                     {QDateTime(QDate(2024, 5, 1), QTime(0, 0))});
         },
         "调拨单 TP1 的明细(物品 A1)日期与单据头不一致", true},
        {"unknown code",
         [](Database &db) {
             db.exec(QStringLiteral("update ZzcxList set [Code] = '*077' where [Code] = '*008'"));
         },
         "表 ZzcxList 中的出入库代码 *077 不在", true},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        // Each case is rolled back at the end, so every case starts from the fixture's data and
        // not from the previous case's damage.
        Transaction tx(db());
        d.plant(db());
        const IntegrityReport report = CheckIntegrity(db());
        const QString expected = QString::fromUtf8(d.expected);
        const auto named = [&](const QStringList &lines) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const QString &line) { return line.contains(expected); });
        };
        EXPECT_TRUE(named(report.differences)) << report.differences.join(QLatin1Char('\n')).toStdString();
        // Damage to derived data must stay out of documentProblems entirely, while damage to
        // documents must appear in both lists.
        EXPECT_EQ(named(report.documentProblems), d.inDocuments);
        if (!d.inDocuments) {
            EXPECT_TRUE(report.documentProblems.isEmpty())
                << report.documentProblems.join(QLatin1Char('\n')).toStdString();
        }
        tx.rollback();
    }

    // Damage only in the derived data: the rebuild restores what the documents imply.
    db().exec(QStringLiteral("update WlKcl set [Amount] = 99, [Money] = 1"));
    db().exec(QStringLiteral("delete from WlAnalyzer where [Code] = '*003'"));
    db().exec(QStringLiteral("update WlQmye set [Amount] = 7"));
    ASSERT_FALSE(check().isEmpty());
    std::vector<qint64> steps;
    const MaintenanceResult rebuilt =
        RebuildStockFromDocuments(db(), [&](qint64 done, qint64) { steps.push_back(done); });
    ASSERT_TRUE(rebuilt.ok) << rebuilt.error.toStdString();
    EXPECT_FALSE(steps.empty());
    EXPECT_EQ(check(), QStringList());
    // opening 5 + 10 received - 3 issued - 2 transferred out - 1 consumed
    EXPECT_DOUBLE_EQ(balance("01", "A1"), 9);
    // Warehouse 02 holds only the 2 of A1 transferred into it.
    EXPECT_DOUBLE_EQ(balance("02", "A1"), 2);
    EXPECT_DOUBLE_EQ(balance("01", "B2"), 4);
    // the closings are computed again from the rebuilt ledger when a report needs them
    PeriodBalances(db()).closeThrough(MonthNumber(mar.date()));
    EXPECT_EQ(check(), QStringList());
}

TEST_P(IntegrityTest, FailedRebuildLeavesEverythingAsItWas) {
    db().exec(QStringLiteral("update WlKcl set [Amount] = 99"));
    const int ledgerRows = db().scalar(QStringLiteral("select count(*) from WlAnalyzer")).toInt();
    // the postings read the items: the rebuild fails after it has emptied balance and ledger
    db().exec(QStringLiteral("drop table Stuff"));
    const MaintenanceResult result = RebuildStockFromDocuments(db());
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_DOUBLE_EQ(balance("01", "A1"), 99);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from WlAnalyzer")).toInt(), ledgerRows);
}

WARV_INSTANTIATE_BACKENDS(IntegrityTest);

} // namespace
