/*
 * Tests StockPosting. A posting applies a movement to the WlKcl balance row of a warehouse and
 * item, and adds it to the WlAnalyzer ledger row keyed by warehouse, code, date and item. The
 * balance moves by the code's direction, while the ledger keeps the figures as posted. The helpers
 * balance() and ledger() read these rows back, and count() counts a table. Later tests check
 * rollback inside and outside transactions and keys that ignore case. Random runs require each
 * balance to equal its signed ledger sum and, for batch posting, the PeriodBalances closings to
 * equal closings rebuilt from scratch.
 */
#include "TestDatabase.h"
#include "untNumbers.h"
#include "untPeriodBalances.h"
#include "untPosting.h"

#include <QRandomGenerator>
#include <map>
#include <tuple>

namespace {

class PostingTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        addItem(QStringLiteral("0101001"), QStringLiteral("螺丝"), QStringLiteral("个"), QStringLiteral("M6"),
                QStringLiteral("0101"));
        addItem(QStringLiteral("0102001"), QStringLiteral("钢板"), QStringLiteral("张"),
                QStringLiteral("2mm"), QStringLiteral("0102"));
    }

    void addItem(const QString &id, const QString &name, const QString &unit, const QString &specs,
                 const QString &category) {
        db().exec(QStringLiteral("insert into Stuff (ID, Name, Unit, Specs, LbID) values (?, ?, ?, ?, ?)"),
                  {id, name, unit, specs, category});
    }

    struct Balance {
        int id = 0;
        // unitPrice starts at -1, so a row that was read shows its stored price, including 0.
        // found stays false when no row exists.
        double amount = 0, money = 0, unitPrice = -1;
        QString name, unit, specs, category;
        bool found = false;
    };

    Balance balance(const QString &warehouse, const QString &item) {
        QSqlQuery q =
            db().exec(QStringLiteral("select ID, [Amount], [Money], UnitPrice, StuffName, Unit, Specs, "
                                     "LbID from WlKcl where WarehouseID = ? and StuffID = ?"),
                      {warehouse, item});
        Balance b;
        // Only the first row is read; KeysMatchWithoutRegardToCase checks that a key yields one
        // row.
        if (q.next()) {
            b = {q.value(0).toInt(),    q.value(1).toDouble(), q.value(2).toDouble(),
                 q.value(3).toDouble(), q.value(4).toString(), q.value(5).toString(),
                 q.value(6).toString(), q.value(7).toString(), true};
        }
        return b;
    }

    int count(const QString &table) {
        // The table name is pasted into the SQL, so only fixed table names are passed here.
        return db().scalar(QStringLiteral("select count(*) from ") + table).toInt();
    }

    // (amount, money) of the ledger row of the key; found = false when there is none.
    std::tuple<bool, double, double> ledger(const QString &warehouse, const QString &code,
                                            const QDateTime &date, const QString &item) {
        QSqlQuery q =
            db().exec(QStringLiteral("select [Amount], [Money] from WlAnalyzer where WarehouseID = ? and "
                                     "[Code] = ? and [Date] = ? and StuffID = ?"),
                      {warehouse, code, date, item});
        // No ledger row yields found = false with zero figures.
        if (!q.next())
            return {false, 0, 0};
        return {true, q.value(0).toDouble(), q.value(1).toDouble()};
    }

    const QString wh = QStringLiteral("001");
    const QString screw = QStringLiteral("0101001");
    const QDateTime day1{QDate(2024, 3, 5), QTime(0, 0)};
    const QDateTime day2{QDate(2024, 3, 6), QTime(0, 0)};
};

TEST_P(PostingTest, FirstPostingCreatesBalanceRowWithItemDataAndZeroPrice) {
    StockPosting posting(db());
    // The first posting inserts balance row 1 and copies name, unit, specs and category from
    // Stuff. The unit price stays 0 even though 25.5 / 10 is not, and the ledger row also gets the
    // category.
    posting.post(wh, QStringLiteral("*001"), screw, QStringLiteral("10"), QStringLiteral("25.5"), day1);

    const Balance b = balance(wh, screw);
    ASSERT_TRUE(b.found);
    EXPECT_EQ(b.id, 1);
    EXPECT_DOUBLE_EQ(b.amount, 10);
    EXPECT_DOUBLE_EQ(b.money, 25.5);
    EXPECT_DOUBLE_EQ(b.unitPrice, 0);
    EXPECT_EQ(b.name, QStringLiteral("螺丝"));
    EXPECT_EQ(b.unit, QStringLiteral("个"));
    EXPECT_EQ(b.specs, QStringLiteral("M6"));
    EXPECT_EQ(b.category, QStringLiteral("0101"));
    EXPECT_EQ(db().scalar(QStringLiteral("select LbID from WlAnalyzer")).toString(), QStringLiteral("0101"));
}

TEST_P(PostingTest, ReceiptThenIssueKeepsSignedBalanceAndUnsignedLedger) {
    StockPosting posting(db());
    posting.post(wh, QStringLiteral("*001"), screw, QStringLiteral("10"), QStringLiteral("100"), day1);
    // *001 adds and *003 subtracts, so the balance is 10 - 4 = 6 and 100 - 40 = 60. Each ledger
    // row keeps its own positive figures.
    posting.post(wh, QStringLiteral("*003"), screw, QStringLiteral("4"), QStringLiteral("40"), day1);

    EXPECT_DOUBLE_EQ(balance(wh, screw).amount, 6);
    EXPECT_DOUBLE_EQ(balance(wh, screw).money, 60);
    EXPECT_EQ(ledger(wh, QStringLiteral("*001"), day1, screw), std::make_tuple(true, 10.0, 100.0));
    EXPECT_EQ(ledger(wh, QStringLiteral("*003"), day1, screw), std::make_tuple(true, 4.0, 40.0));
    EXPECT_EQ(count(QStringLiteral("WlKcl")), 1);
}

TEST_P(PostingTest, SameKeyAccumulatesAndAnotherDateOrTimeMakesANewLedgerRow) {
    StockPosting posting(db());
    posting.post(wh, QStringLiteral("*001"), screw, QStringLiteral("1"), QStringLiteral("2"), day1);
    posting.post(wh, QStringLiteral("*001"), screw, QStringLiteral("3"), QStringLiteral("4"), day1);
    // Two postings to one key add up in a single ledger row: 1 + 3 = 4 and 2 + 4 = 6.
    EXPECT_EQ(count(QStringLiteral("WlAnalyzer")), 1);
    EXPECT_EQ(ledger(wh, QStringLiteral("*001"), day1, screw), std::make_tuple(true, 4.0, 6.0));

    posting.post(wh, QStringLiteral("*001"), screw, QStringLiteral("5"), QStringLiteral("6"), day2);
    posting.post(wh, QStringLiteral("*001"), screw, QStringLiteral("5"), QStringLiteral("6"),
                 day1.addSecs(3600)); // the time of day is part of the key
    // Another date and another hour each make a new ledger row. The one balance row totals 4 + 5 +
    // 5 = 14.
    EXPECT_EQ(count(QStringLiteral("WlAnalyzer")), 3);
    EXPECT_DOUBLE_EQ(balance(wh, screw).amount, 14);
}

TEST_P(PostingTest, ReversalRestoresBalanceAndLeavesZeroLedgerRow) {
    StockPosting posting(db());
    posting.post(wh, QStringLiteral("*001"), screw, QStringLiteral("10"), QStringLiteral("30"), day1);
    // Posting the negated figures to the same key reverses the line. The balance returns to zero
    // and the ledger row stays, holding zeros.
    posting.post(wh, QStringLiteral("*001"), screw, QStringLiteral("-10"), QStringLiteral("-30"), day1);

    EXPECT_DOUBLE_EQ(balance(wh, screw).amount, 0);
    EXPECT_DOUBLE_EQ(balance(wh, screw).money, 0);
    EXPECT_EQ(ledger(wh, QStringLiteral("*001"), day1, screw), std::make_tuple(true, 0.0, 0.0));
}

TEST_P(PostingTest, CodeWithoutChangeCodeRowDecreasesTheBalance) {
    StockPosting posting(db());
    // *099 has no ChangeCode row and is treated as a decrease. The balance goes to -7, while the
    // ledger holds 7 and 14.
    posting.post(wh, QStringLiteral("*099"), screw, QStringLiteral("7"), QStringLiteral("14"), day1);
    EXPECT_DOUBLE_EQ(balance(wh, screw).amount, -7);
    EXPECT_EQ(ledger(wh, QStringLiteral("*099"), day1, screw), std::make_tuple(true, 7.0, 14.0));
}

TEST_P(PostingTest, DirectionOfEveryMovementCode) {
    // The expected sign of each code. Warehouse ids are taken from the code's digits, so each code
    // has its own balance row.
    const std::pair<const char *, double> codes[] = {{"*001", 1},  {"*002", -1}, {"*003", -1}, {"*004", 1},
                                                     {"*005", -1}, {"*006", 1},  {"*007", -1}, {"*008", 1},
                                                     {"*009", -1}, {"*010", 1}};
    StockPosting posting(db());
    for (const auto &[code, sign] : codes) {
        const QString w = QString::fromLatin1(code).mid(1); // one warehouse per code
        posting.post(w, QString::fromLatin1(code), screw, QStringLiteral("2"), QStringLiteral("3"), day1);
        EXPECT_DOUBLE_EQ(balance(w, screw).amount, 2 * sign) << code;
    }
}

TEST_P(PostingTest, BalanceRefreshesItemDataOnlyAtTheNextPostingAndKeepsItsCategory) {
    StockPosting posting(db());
    posting.post(wh, QStringLiteral("*001"), screw, QStringLiteral("1"), QStringLiteral("1"), day1);
    // Changing Stuff leaves WlKcl alone until the next posting. That posting copies the new name,
    // but the row keeps the category it was created with.
    db().exec(QStringLiteral("update Stuff set Name = ?, LbID = ? where ID = ?"),
              {QStringLiteral("内六角螺丝"), QStringLiteral("0102"), screw});
    EXPECT_EQ(balance(wh, screw).name, QStringLiteral("螺丝"));

    posting.post(wh, QStringLiteral("*001"), screw, QStringLiteral("1"), QStringLiteral("1"), day1);
    EXPECT_EQ(balance(wh, screw).name, QStringLiteral("内六角螺丝"));
    EXPECT_EQ(balance(wh, screw).category, QStringLiteral("0101"));
}

TEST_P(PostingTest, UnknownItemGetsEmptyDescriptionAndBalanceRoutineWritesNoLedger) {
    StockPosting posting(db());
    // balance() writes only WlKcl. An item missing from Stuff gets an empty name and category, and
    // no ledger row is written.
    posting.balance(wh, QStringLiteral("NOPE"), QStringLiteral("5"), QStringLiteral("50"));
    const Balance b = balance(wh, QStringLiteral("NOPE"));
    ASSERT_TRUE(b.found);
    EXPECT_EQ(b.name, QString());
    EXPECT_EQ(b.category, QString());
    EXPECT_DOUBLE_EQ(b.amount, 5);
    EXPECT_EQ(count(QStringLiteral("WlAnalyzer")), 0);
}

TEST_P(PostingTest, TextThatIsNotANumberWritesNothing) {
    StockPosting posting(db());
    // Each bad text throws ConversionError before any write, whether it is the amount or the
    // money, so both tables stay empty.
    for (const char *bad : {"abc", "", "1,5", "1e3", "--1", "12a"}) {
        EXPECT_THROW(posting.post(wh, QStringLiteral("*001"), screw, QString::fromLatin1(bad),
                                  QStringLiteral("1"), day1),
                     ConversionError)
            << bad;
        EXPECT_THROW(posting.post(wh, QStringLiteral("*001"), screw, QStringLiteral("1"),
                                  QString::fromLatin1(bad), day1),
                     ConversionError)
            << bad;
    }
    EXPECT_EQ(count(QStringLiteral("WlKcl")), 0);
    EXPECT_EQ(count(QStringLiteral("WlAnalyzer")), 0);
}

// The second posting succeeds inside tx, and the third fails on the ledger insert. Leaving the try
// without commit must undo both, so the balance is back to 10 and only the first ledger row
// remains.
TEST_P(PostingTest, FailureInsideCallersTransactionRollsBackEverything) {
    StockPosting posting(db());
    posting.post(wh, QStringLiteral("*001"), screw, QStringLiteral("10"), QStringLiteral("10"), day1);
    try {
        Transaction tx(db());
        posting.post(wh, QStringLiteral("*003"), screw, QStringLiteral("4"), QStringLiteral("4"), day1);
        // A warehouse code longer than its column makes the database refuse the ledger row.
        posting.post(QStringLiteral("TOO-LONG"), QStringLiteral("*003"), screw, QStringLiteral("1"),
                     QStringLiteral("1"), day1);
        tx.commit();
        FAIL() << "the over-long warehouse code was accepted";
    } catch (const DbError &) {
    }
    EXPECT_DOUBLE_EQ(balance(wh, screw).amount, 10);
    EXPECT_EQ(count(QStringLiteral("WlAnalyzer")), 1);
}

// With no transaction open, post must undo its own balance change when the ledger insert fails,
// and it must leave no transaction open.
TEST_P(PostingTest, APostingOutsideATransactionIsWholeOrNothing) {
    StockPosting posting(db());
    posting.post(wh, QStringLiteral("*001"), screw, QStringLiteral("10"), QStringLiteral("10"), day1);
    // The ledger can no longer be written; the balance row could.
    db().clearCache();
    db().exec(QStringLiteral("alter table WlAnalyzer rename to WlAnalyzerGone"));
    EXPECT_THROW(
        posting.post(wh, QStringLiteral("*003"), screw, QStringLiteral("4"), QStringLiteral("4"), day1),
        DbError);
    EXPECT_DOUBLE_EQ(balance(wh, screw).amount, 10);
    EXPECT_EQ(db().transactionDepth(), 0);
}

TEST_P(PostingTest, KeysMatchWithoutRegardToCase) {
    StockPosting posting(db());
    // w1 and W1, and A01 and a01, name the same warehouse and item. The second posting therefore
    // lands on the same balance and ledger rows, and the amount becomes 2.
    addItem(QStringLiteral("A01"), QStringLiteral("甲"), QString(), QString(), QStringLiteral("01"));
    posting.post(QStringLiteral("w1"), QStringLiteral("*001"), QStringLiteral("A01"), QStringLiteral("1"),
                 QStringLiteral("1"), day1);
    posting.post(QStringLiteral("W1"), QStringLiteral("*001"), QStringLiteral("a01"), QStringLiteral("1"),
                 QStringLiteral("1"), day1);
    EXPECT_EQ(count(QStringLiteral("WlKcl")), 1);
    EXPECT_EQ(count(QStringLiteral("WlAnalyzer")), 1);
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("W1"), QStringLiteral("A01")).amount, 2);
}

// A few thousand random postings and reversals: afterwards every balance row is the signed sum of
// its ledger rows, and every ledger row holds exactly what was posted to its key.
TEST_P(PostingTest, RandomPostingsKeepBalanceEqualToSignedLedger) {
    // A fixed seed makes the sequence of postings repeat from run to run.
    QRandomGenerator rng(20241213);
    const QStringList warehouses{QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003")};
    // 0102002 and 0102003 have no Stuff row.
    const QStringList items{screw, QStringLiteral("0102001"), QStringLiteral("0102002"),
                            QStringLiteral("0102003")};
    // Codes *001 to *010, zero-padded to three digits.
    QStringList codes;
    for (int i = 1; i <= 10; ++i)
        codes << QStringLiteral("*%1").arg(i, 3, 10, QLatin1Char('0'));

    using Key = std::tuple<QString, QString, QDateTime, QString>;
    // posted keeps, for each ledger key, the total amount and money the test has sent to it.
    std::map<Key, std::pair<double, double>> posted;
    struct Line {
        QString wh, code, item, amount, money;
        QDateTime date;
    };
    QList<Line> stored;
    StockPosting posting(db());
    // Postgres runs half as many rounds.
    const int rounds = GetParam() == Backend::Postgres ? 1500 : 3000;
    // All postings run inside one transaction, which is committed after the loop.
    Transaction tx(db());
    for (int i = 0; i < rounds; ++i) {
        Line line;
        // About one time in four, when stored lines exist, a random stored line is taken out and
        // posted negated. Because it is removed, it cannot be reversed twice.
        if (!stored.isEmpty() && rng.bounded(4) == 0) {
            // Reverse a stored line, as an editor does before changing a saved document.
            const Line old = stored.takeAt(rng.bounded(int(stored.size())));
            line = old;
            line.amount = decimalText(-parseDecimalText(old.amount));
            line.money = decimalText(-parseDecimalText(old.money));
        } else {
            line = {warehouses.at(rng.bounded(int(warehouses.size()))),
                    codes.at(rng.bounded(int(codes.size()))),
                    items.at(rng.bounded(int(items.size()))),
                    decimalText(rng.bounded(1, 500) / 4.0),
                    decimalText(rng.bounded(1, 100000) / 100.0),
                    QDateTime(QDate(2024, 1, 1).addDays(rng.bounded(5)), QTime(0, 0))};
            stored.append(line);
        }
        posting.post(line.wh, line.code, line.item, line.amount, line.money, line.date);
        auto &sum = posted[{line.wh, line.code, line.date, line.item}];
        sum.first += parseDecimalText(line.amount);
        sum.second += parseDecimalText(line.money);
    }
    tx.commit();

    // Every key that was posted must have a ledger row holding the summed figures, and the row
    // count shows there are no others.
    for (const auto &[key, sum] : posted) {
        const auto [found, amount, money] =
            ledger(std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key));
        ASSERT_TRUE(found);
        EXPECT_NEAR(amount, sum.first, 1e-6);
        EXPECT_NEAR(money, sum.second, 1e-6);
    }
    EXPECT_EQ(count(QStringLiteral("WlAnalyzer")), int(posted.size()));

    // For each balance row, the correlated subqueries sum its ledger rows: plus when the code's
    // ChangeType is 库存增加, minus otherwise. A code with no ChangeCode row under ID WL joins to null
    // and so counts as minus.
    QSqlQuery q = db().exec(QStringLiteral(
        "select k.WarehouseID, k.StuffID, k.[Amount], k.[Money], "
        "(select coalesce(sum(case when c.ChangeType = '库存增加' then a.[Amount] else -a.[Amount] end), 0) "
        "   from WlAnalyzer a left join ChangeCode c on c.ID = 'WL' and c.ChangeCode = a.[Code] "
        "   where a.WarehouseID = k.WarehouseID and a.StuffID = k.StuffID), "
        "(select coalesce(sum(case when c.ChangeType = '库存增加' then a.[Money] else -a.[Money] end), 0) "
        "   from WlAnalyzer a left join ChangeCode c on c.ID = 'WL' and c.ChangeCode = a.[Code] "
        "   where a.WarehouseID = k.WarehouseID and a.StuffID = k.StuffID) "
        "from WlKcl k"));
    int rows = 0;
    while (q.next()) {
        ++rows;
        EXPECT_NEAR(q.value(2).toDouble(), q.value(4).toDouble(), 1e-6)
            << q.value(0).toString().toStdString();
        EXPECT_NEAR(q.value(3).toDouble(), q.value(5).toDouble(), 1e-6)
            << q.value(1).toString().toStdString();
    }
    // Makes sure the balance comparison above checked at least one row.
    EXPECT_GT(rows, 0);
}

// Many movements posted at once, with keys repeated within the batch, keys that differ only in
// case, reversals, dates in closed and in open months and a code without a ChangeCode row: every
// ledger row holds what was posted to its key, every balance the signed sum, and the closings
// equal closings computed afresh from the ledger.
TEST_P(PostingTest, ABatchOfMovementsPostsEveryMovementAndCorrectsTheClosedMonths) {
    // In the item list A01 and a01 are the same item, and NONE has no Stuff row. Warehouses are
    // upper-cased when drawn, so w02 is posted as W02.
    addItem(QStringLiteral("A01"), QStringLiteral("甲"), QStringLiteral("个"), QString(),
            QStringLiteral("01"));
    addItem(QStringLiteral("B02"), QStringLiteral("乙"), QStringLiteral("张"), QString(),
            QStringLiteral("02"));
    QRandomGenerator rng(4711);
    const QStringList warehouses{QStringLiteral("001"), QStringLiteral("w02")};
    const QStringList items{screw, QStringLiteral("A01"), QStringLiteral("a01"), QStringLiteral("B02"),
                            QStringLiteral("NONE")};
    const QStringList codes{QStringLiteral("*001"), QStringLiteral("*003"), QStringLiteral("*005"),
                            QStringLiteral("*099")};
    // Amounts run from -24.75 to 74.75 in steps of 0.25, and money from 0.25 to 99.75. Dates span
    // 100 days from the start of the year, so the lines fall in months on both sides of the close.
    auto movements = [&](int count) {
        QVector<StockMovement> list;
        for (int i = 0; i < count; ++i)
            list.push_back({warehouses.at(rng.bounded(2)).toUpper(), codes.at(rng.bounded(int(codes.size()))),
                            items.at(rng.bounded(int(items.size()))),
                            decimalText((rng.bounded(1, 400) - 100) / 4.0),
                            decimalText(rng.bounded(1, 400) / 4.0),
                            QDateTime(QDate(2024, 1, 1).addDays(rng.bounded(100)), QTime(0, 0))});
        return list;
    };
    StockPosting posting(db());
    const QVector<StockMovement> history = movements(40);
    for (const StockMovement &m : history)
        posting.post(m.warehouseId, m.code, m.stuffId, m.amountText, m.moneyText, m.date);
    // The history is posted one line at a time and the months through February are closed. The
    // batch then goes through the list overload of post, so its lines in closed months must change
    // those closings.
    PeriodBalances(db()).closeThrough(MonthNumber(QDate(2024, 2, 1)));
    const QVector<StockMovement> batch = movements(300);
    posting.post(batch);

    std::map<QString, double> ledgerSums, balances;
    for (const QVector<StockMovement> *list : {&history, &batch}) {
        for (const StockMovement &m : *list) {
            // Keys upper-case the warehouse and item to match the keys that ignore case, and add
            // the code and the ISO date text.
            const QString item = m.warehouseId.toUpper() + QLatin1Char('|') + m.stuffId.toUpper();
            const double amount = parseDecimalText(m.amountText);
            ledgerSums[item + QLatin1Char('|') + m.code + QLatin1Char('|') + m.date.toString(Qt::ISODate)] +=
                amount;
            // The sign comes from isIncrease, the direction that posting applies.
            balances[item] += (posting.isIncrease(m.code) ? 1 : -1) * amount;
        }
    }
    QSqlQuery ledgerRows =
        db().exec(QStringLiteral("select WarehouseID, StuffID, [Code], [Date], [Amount] from WlAnalyzer"));
    int rows = 0;
    while (ledgerRows.next()) {
        ++rows;
        const QString key =
            ledgerRows.value(0).toString().toUpper() + QLatin1Char('|') +
            ledgerRows.value(1).toString().toUpper() + QLatin1Char('|') + ledgerRows.value(2).toString() +
            QLatin1Char('|') +
            db().dialect().fromDb(ledgerRows.value(3), true).toDateTime().toString(Qt::ISODate);
        EXPECT_NEAR(ledgerRows.value(4).toDouble(), ledgerSums[key], 1e-6) << key.toStdString();
    }
    EXPECT_EQ(rows, int(ledgerSums.size()));
    QSqlQuery balanceRows = db().exec(QStringLiteral("select WarehouseID, StuffID, [Amount] from WlKcl"));
    rows = 0;
    while (balanceRows.next()) {
        ++rows;
        const QString key = balanceRows.value(0).toString().toUpper() + QLatin1Char('|') +
                            balanceRows.value(1).toString().toUpper();
        EXPECT_NEAR(balanceRows.value(2).toDouble(), balances[key], 1e-6) << key.toStdString();
    }
    EXPECT_EQ(rows, int(balances.size()));

    // Collects the non-zero WlQmye rows keyed by upper-cased warehouse, item, category and month,
    // each holding its amount and FirstDate.
    auto closings = [this] {
        std::map<QString, std::pair<double, QString>> list;
        QSqlQuery q = db().exec(QStringLiteral("select WarehouseID, StuffID, LbID, MonthNo, [Amount], "
                                               "FirstDate from WlQmye where [Amount] <> 0"));
        while (q.next())
            list[QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                             q.value(3).toString()}
                     .join(QLatin1Char('|'))
                     .toUpper()] = {q.value(4).toDouble(),
                                    db().dialect().fromDb(q.value(5), true).toString()};
        return list;
    };
    const auto kept = closings();
    // reset followed by closeThrough rebuilds the closings from the ledger alone. The kept
    // closings must match them key for key in amount and FirstDate.
    PeriodBalances(db()).reset();
    PeriodBalances(db()).closeThrough(MonthNumber(QDate(2024, 2, 1)));
    const auto fresh = closings();
    EXPECT_FALSE(fresh.empty());
    EXPECT_EQ(kept.size(), fresh.size());
    for (const auto &[key, value] : fresh) {
        const auto it = kept.find(key);
        ASSERT_TRUE(it != kept.end()) << key.toStdString();
        EXPECT_NEAR(it->second.first, value.first, 1e-6) << key.toStdString();
        EXPECT_EQ(it->second.second, value.second) << key.toStdString();
    }
}

WARV_INSTANTIATE_BACKENDS(PostingTest);

} // namespace
