/*
 * Tests document numbering. NextDocumentNumber builds a number from the kind's IDStyle row, which
 * holds a prefix, a date pattern, a fixed part and a total length. It continues after the largest
 * stored number in the table that has the same head and length. setStyle replaces that row, and
 * store inserts a number into a master table. Other tests cover NumberingError refusals, manual
 * numbering, NextDocumentNumberAfter, and SaveWithGeneratedNumber retrying when another connection
 * takes its number first. A plain test checks FormatNumberDate.
 */
#include "TestDatabase.h"
#include "untNumbering.h"

namespace {

const QDate kDay(2024, 3, 5);

class NumberingTest : public BackendTest {
protected:
    // The delete first keeps one style row per kind. numbering defaults to 自动编号.
    void setStyle(const QString &kind, const QString &front, const QString &middle, const QString &black,
                  int length, const QString &numbering = QStringLiteral("自动编号")) {
        db().exec(QStringLiteral("delete from IDStyle where ID = ?"), {kind});
        db().exec(QStringLiteral(
                      "insert into IDStyle (ID, Front, Middle, Black, IDLength, [Kind]) values (?, ?, ?, "
                      "?, ?, ?)"),
                  {kind, front, middle, black, length, numbering});
    }
    void store(const QString &table, const QString &number) {
        db().exec(QStringLiteral("insert into %1 (ID) values (?)").arg(table), {number});
    }
    QString next(const QString &kind = QStringLiteral("入库单"), const QDate &date = kDay,
                 const QString &table = QStringLiteral("WlrkMaster")) {
        // Defaults: kind 入库单 on kDay against WlrkMaster.
        return NextDocumentNumber(kind, table, date);
    }
    const QString rk = QStringLiteral("入库单");
    const QString table = QStringLiteral("WlrkMaster");
};

TEST_P(NumberingTest, DatedStyleStartsAtOneAndFollowsTheLargestNumberOfItsHead) {
    // The kind's starting style gives RK, then the eight-digit date, then a three-digit sequence,
    // 13 characters in all.
    EXPECT_EQ(next(), QStringLiteral("RK20240305001"));
    // Numbers with another date or prefix, and the 12-character RK2024030500, are all ignored. 041
    // is the largest left, so 042 follows.
    for (const char *n : {"RK20240305041", "RK20240305007", "RK20240306099", "RK2024030500", "RT20240305100",
                          "CK20240305200"})
        store(table, QString::fromLatin1(n));
    EXPECT_EQ(next(), QStringLiteral("RK20240305042"));
    // A new date is a new head: the sequence restarts.
    EXPECT_EQ(next(rk, QDate(2024, 3, 7)), QStringLiteral("RK20240307001"));
    // Receipt returns share the table with their own head.
    EXPECT_EQ(next(QStringLiteral("入库退出单")), QStringLiteral("RT20240305101"));
}

TEST_P(NumberingTest, StyleWithoutDateContinuesAcrossDates) {
    // 置空 as the middle drops the date, so the head is just RK. Eight-character numbers continue
    // from 000009 to 000010 on any date, and the 13-character number does not count.
    setStyle(rk, QStringLiteral("RK"), QStringLiteral("置空"), QString(), 8);
    EXPECT_EQ(next(), QStringLiteral("RK000001"));
    store(table, QStringLiteral("RK000009"));
    store(table, QStringLiteral("RK20240305001"));
    EXPECT_EQ(next(rk, QDate(2031, 12, 31)), QStringLiteral("RK000010"));
}

TEST_P(NumberingTest, LowerCasePrefixGivesUpperCaseNumbersAndFindsStoredOnes) {
    // A lower-case prefix gives upper-case numbers, and stored numbers match regardless of case.
    // Stored 07 leads to 08, and the lower-case rk…11 leads to 12.
    setStyle(rk, QStringLiteral("rk"), QStringLiteral("yymmdd"), QString(), 10);
    EXPECT_EQ(next(), QStringLiteral("RK24030501"));
    store(table, QStringLiteral("RK24030507"));
    EXPECT_EQ(next(), QStringLiteral("RK24030508"));
    store(table, QStringLiteral("rk24030511"));
    EXPECT_EQ(next(), QStringLiteral("RK24030512"));
}

TEST_P(NumberingTest, PurelyNumericStyleCountsOnlyNumbersOfDigits) {
    // With no prefix and no date the number is six digits. Only stored values of exactly six
    // digits count. Five or seven digits, and values with letters, exponents, signs or spaces, are
    // skipped. 000041 is left, giving 000042.
    setStyle(rk, QString(), QStringLiteral("置空"), QStringLiteral("123456"), 6);
    EXPECT_EQ(next(), QStringLiteral("000001"));
    for (const char *n : {"000041", "00009", "0000500", "A00900", "1e5000", "-00700", "00 800"})
        store(table, QString::fromLatin1(n));
    EXPECT_EQ(next(), QStringLiteral("000042"));
}

TEST_P(NumberingTest, ExhaustedHeadIsRefusedInsteadOfGrowingTheNumber) {
    // 999 uses up the three-digit sequence of this head. The next call must throw with a message
    // that contains 用完 and the head. A different date is a fresh head starting at 001.
    store(table, QStringLiteral("RK20240305999"));
    try {
        next();
        FAIL() << "a number beyond the style's length was produced";
    } catch (const NumberingError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("用完"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("RK20240305"))) << e.message().toStdString();
    }
    EXPECT_EQ(next(rk, QDate(2024, 3, 6)), QStringLiteral("RK20240306001"));
}

TEST_P(NumberingTest, UnusableStylesAndStoredNumbersAreRefusedWithAMessage) {
    // A kind without a style throws, and so does a stored number of the right head and length
    // whose sequence holds a letter.
    EXPECT_THROW(next(QStringLiteral("盘点单")), NumberingError);
    store(table, QStringLiteral("RK20240305A01"));
    EXPECT_THROW(next(), NumberingError);

    // RK plus eight date digits already fill length 10, leaving no digit for the sequence.
    setStyle(rk, QStringLiteral("RK"), QStringLiteral("yyyymmdd"), QString(), 10);
    EXPECT_THROW(next(), NumberingError) << "no room for a sequence";
    // A pattern whose date text is shorter than the pattern would shift the sequence.
    setStyle(rk, QStringLiteral("RK"), QStringLiteral("yyyymd"), QString(), 11);
    EXPECT_THROW(next(rk, QDate(2024, 12, 25)), NumberingError);
    // On kDay the yyyymd text is six characters, the pattern's length. That leaves three sequence
    // digits in 11.
    EXPECT_EQ(next(), QStringLiteral("RK202435001")) << "a date whose text fills the pattern is fine";
}

TEST_P(NumberingTest, EditorsRuleTypedOrGenerated) {
    // Only a style whose kind is 手工编号 makes numbering manual. A kind without a style is not
    // manual.
    EXPECT_FALSE(IsManualNumbering(rk));
    setStyle(rk, QStringLiteral("RK"), QStringLiteral("yyyymmdd"), QString(), 13, QStringLiteral("手工编号"));
    EXPECT_TRUE(IsManualNumbering(rk));
    EXPECT_FALSE(IsManualNumbering(QStringLiteral("盘点单")));
}

TEST_P(NumberingTest, NextAfterATakenNumberNeverGoesBack) {
    store(table, QStringLiteral("RK20240305003"));
    // The given number counts when it shares the head. Stored 003 with given 003 gives 004, and a
    // given 007 gives 008. A given number of another date is ignored, so the stored 003 gives 004.
    EXPECT_EQ(NextDocumentNumberAfter(rk, table, kDay, QStringLiteral("RK20240305003")),
              QStringLiteral("RK20240305004"));
    // Taken elsewhere but not visible here yet.
    EXPECT_EQ(NextDocumentNumberAfter(rk, table, kDay, QStringLiteral("RK20240305007")),
              QStringLiteral("RK20240305008"));
    // A number of another head does not count.
    EXPECT_EQ(NextDocumentNumberAfter(rk, table, kDay, QStringLiteral("RK20240306007")),
              QStringLiteral("RK20240305004"));
}

TEST_P(NumberingTest, SaveThatLosesTheRaceTakesTheNextNumber) {
    // A second connection stands for another workstation. Its insert of the first number makes the
    // callback's own insert fail, and SaveWithGeneratedNumber then calls the callback again with
    // the next number.
    auto other = testDb().openAnother(QStringLiteral("other-workstation"));
    QStringList tried;
    const QString saved = SaveWithGeneratedNumber(rk, table, kDay, [&](const QString &number) {
        tried << number;
        if (tried.size() == 1) // the other workstation saves the same number first
            other->exec(QStringLiteral("insert into WlrkMaster (ID) values (?)"), {number});
        Transaction tx(db());
        db().exec(QStringLiteral("insert into WlrkMaster (ID) values (?)"), {number});
        tx.commit();
    });
    EXPECT_EQ(tried, (QStringList{QStringLiteral("RK20240305001"), QStringLiteral("RK20240305002")}));
    EXPECT_EQ(saved, QStringLiteral("RK20240305002"));
    // Two rows: the other connection's 001 and this save's 002.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from WlrkMaster")).toInt(), 2);
    // The second connection is released before the fixture's teardown.
    other.reset();
}

TEST_P(NumberingTest, OtherSaveFailuresAreNotRetried) {
    int calls = 0;
    // An error that is not a clash over the number propagates as DbError after one call, with no
    // retry.
    EXPECT_THROW(SaveWithGeneratedNumber(rk, table, kDay,
                                         [&](const QString &) {
                                             ++calls;
                                             Transaction tx(db());
                                             db().exec(
                                                 QStringLiteral("insert into NoSuchTable (ID) values (1)"));
                                             tx.commit();
                                         }),
                 DbError);
    EXPECT_EQ(calls, 1);
}

WARV_INSTANTIATE_BACKENDS(NumberingTest);

// yyyy gives the four-digit year and yy two digits. mm and dd are zero-padded, while m and d are
// not. Upper case works the same, and other characters such as - are copied.
TEST(NumberDates, PatternsOfYearMonthAndDay) {
    const QDate day(2024, 3, 5);
    const std::pair<const char *, const char *> cases[] = {
        {"yyyymmdd", "20240305"}, {"yymmdd", "240305"},   {"yyyymm", "202403"},
        {"YYYYMMDD", "20240305"}, {"yyyy-mm", "2024-03"}, {"yyyymd", "202435"},
    };
    for (const auto &[pattern, expected] : cases)
        EXPECT_EQ(FormatNumberDate(day, QString::fromLatin1(pattern)), QString::fromLatin1(expected))
            << pattern;
}

} // namespace
