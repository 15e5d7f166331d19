/*
 * Checks the date services: ResolveDatePreset turns a preset caption and a reference day into a
 * start and end date, Today and CurrentDateTime follow a pinned clock or the back-end, and
 * DateCondition builds a placeholder SQL fragment with its dates as bound values. Preset tables
 * run on a Sunday, a mid-January day and the leap day, so week, month and year edges are crossed.
 * The back-end suites check where the clock is read and run DateCondition against rows at the
 * edges of March 2024.
 */
#include "TestDatabase.h"
#include "untDates.h"
#include "untNumbers.h"

#include <QSet>

namespace {

QDate d(int y, int m, int day) {
    return QDate(y, m, day);
}

struct PresetCase {
    const char *caption;
    QDate start;
    QDate end;
};

// Every caption is resolved against the same day; caption and day go into each failure message so
// a broken table row can be found.
void expectPresets(const QDate &today, std::initializer_list<PresetCase> cases) {
    for (const PresetCase &c : cases) {
        const DateRange r = ResolveDatePreset(QString::fromUtf8(c.caption), today);
        EXPECT_EQ(r.start, c.start) << c.caption << " on " << today.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(r.end, c.end) << c.caption << " on " << today.toString(Qt::ISODate).toStdString();
    }
}

TEST(DatePresets, EveryCaptionOnASunday) {
    // The week is expected to run Monday 03-04 to this Sunday, so weeks start on Monday; the
    // rolling presets end today, e.g. thirty days before 03-10 is 02-09 across the 29-day
    // February.
    expectPresets(d(2024, 3, 10), {
                                      {"昨天", d(2024, 3, 9), d(2024, 3, 9)},
                                      {"今天", d(2024, 3, 10), d(2024, 3, 10)},
                                      {"上周", d(2024, 2, 26), d(2024, 3, 3)},
                                      {"本周", d(2024, 3, 4), d(2024, 3, 10)},
                                      {"上月", d(2024, 2, 1), d(2024, 2, 29)},
                                      {"本月", d(2024, 3, 1), d(2024, 3, 31)},
                                      {"上年度", d(2023, 1, 1), d(2023, 12, 31)},
                                      {"本年度", d(2024, 1, 1), d(2024, 12, 31)},
                                      {"最近一周", d(2024, 3, 3), d(2024, 3, 10)},
                                      {"最近一月", d(2024, 2, 9), d(2024, 3, 10)},
                                      {"最近一年", d(2023, 3, 11), d(2024, 3, 10)},
                                      {"全部日期", d(2000, 1, 1), d(2024, 3, 10)},
                                      {"2月", d(2024, 2, 1), d(2024, 2, 29)},
                                      {"12月", d(2024, 12, 1), d(2024, 12, 31)},
                                  });
}

TEST(DatePresets, EveryCaptionInJanuary) {
    // Mid-January pushes the previous month back into 2024 and thirty days before 01-15 is
    // 2024-12-16; a bare month caption takes the reference day's year.
    expectPresets(d(2025, 1, 15), {
                                      {"昨天", d(2025, 1, 14), d(2025, 1, 14)},
                                      {"今天", d(2025, 1, 15), d(2025, 1, 15)},
                                      {"上周", d(2025, 1, 6), d(2025, 1, 12)},
                                      {"本周", d(2025, 1, 13), d(2025, 1, 19)},
                                      {"上月", d(2024, 12, 1), d(2024, 12, 31)},
                                      {"本月", d(2025, 1, 1), d(2025, 1, 31)},
                                      {"上年度", d(2024, 1, 1), d(2024, 12, 31)},
                                      {"本年度", d(2025, 1, 1), d(2025, 12, 31)},
                                      {"最近一周", d(2025, 1, 8), d(2025, 1, 15)},
                                      {"最近一月", d(2024, 12, 16), d(2025, 1, 15)},
                                      {"最近一年", d(2024, 1, 16), d(2025, 1, 15)},
                                      {"全部日期", d(2000, 1, 1), d(2025, 1, 15)},
                                      {"1月", d(2025, 1, 1), d(2025, 1, 31)},
                                      {"2月", d(2025, 2, 1), d(2025, 2, 28)},
                                  });
}

TEST(DatePresets, EveryCaptionOnLeapDay) {
    // On the leap day the year back starts on 2023-03-01, since 2023 has no February 29, and the
    // current week spills into March.
    expectPresets(d(2024, 2, 29), {
                                      {"昨天", d(2024, 2, 28), d(2024, 2, 28)},
                                      {"今天", d(2024, 2, 29), d(2024, 2, 29)},
                                      {"上周", d(2024, 2, 19), d(2024, 2, 25)},
                                      {"本周", d(2024, 2, 26), d(2024, 3, 3)},
                                      {"上月", d(2024, 1, 1), d(2024, 1, 31)},
                                      {"本月", d(2024, 2, 1), d(2024, 2, 29)},
                                      {"上年度", d(2023, 1, 1), d(2023, 12, 31)},
                                      {"本年度", d(2024, 1, 1), d(2024, 12, 31)},
                                      {"最近一周", d(2024, 2, 22), d(2024, 2, 29)},
                                      {"最近一月", d(2024, 1, 30), d(2024, 2, 29)},
                                      {"最近一年", d(2023, 3, 1), d(2024, 2, 29)},
                                      {"全部日期", d(2000, 1, 1), d(2024, 2, 29)},
                                      {"3月", d(2024, 3, 1), d(2024, 3, 31)},
                                  });
}

TEST(DatePresets, CaptionThatIsNoMonthRaisesConversionError) {
    // A caption that is neither a preset nor a month number from 1 to 12 throws ConversionError,
    // the empty caption and a bare month sign included.
    for (const char *caption : {"abc", "月", "", "13月", "0月", "x月", "本季度"})
        EXPECT_THROW(ResolveDatePreset(QString::fromUtf8(caption), d(2024, 3, 10)), ConversionError)
            << caption;
}

class PinnedClock : public ::testing::Test {
protected:
    // Clearing the pin here undoes it even when an assertion ends the test early.
    void TearDown() override { clearPinnedNow(); }
};

TEST_F(PinnedClock, TodayAndPresetsFollowThePinnedTime) {
    // Pinned at 23:59:58 on the leap day, Today, FirstDayOfMonth and the overload without a day
    // all work from 2024-02-29.
    setPinnedNow(QDateTime(d(2024, 2, 29), QTime(23, 59, 58)));
    EXPECT_EQ(Today(), d(2024, 2, 29));
    EXPECT_EQ(FirstDayOfMonth(), d(2024, 2, 1));
    EXPECT_EQ(ResolveDatePreset(QStringLiteral("本月")), (DateRange{d(2024, 2, 1), d(2024, 2, 29)}));
    clearPinnedNow();
    EXPECT_EQ(Today(), QDate::currentDate());
}

TEST(DateCondition, BindsTheDatesAndKeepsTheCallersComparison) {
    const SqlFragment range = DateCondition(d(2024, 3, 1), d(2024, 3, 31));
    // The range form is a between clause with two placeholders and the single form a lone
    // placeholder, so the caller writes the comparison before it; an invalid date throws
    // invalid_argument.
    EXPECT_EQ(range.sql, QStringLiteral(" between ? and ? "));
    EXPECT_EQ(range.values, (QVariantList{d(2024, 3, 1), d(2024, 3, 31)}));
    const SqlFragment single = DateCondition(d(2024, 3, 1));
    EXPECT_EQ(single.sql, QStringLiteral(" ? "));
    EXPECT_EQ(single.values, QVariantList{d(2024, 3, 1)});
    EXPECT_THROW(DateCondition(QDate()), std::invalid_argument);
}

class ClockOnBackends : public BackendTest {};

TEST_P(ClockOnBackends, CurrentTimeComesFromTheServerOnPostgresAndTheLocalClockOnSqlite) {
    // On PostgreSQL GetServerTime is redefined to return a fixed timestamp, and CurrentDateTime
    // must show it down to 250 ms.
    if (isPostgres()) {
        // The server's clock is read through GetServerTime(); a stand-in proves it is the one asked.
        db().exec(
            QStringLiteral("CREATE OR REPLACE FUNCTION GetServerTime() RETURNS timestamp(3) LANGUAGE sql "
                           "AS 'select timestamp ''2031-07-04 10:20:30.250'''"));
        EXPECT_EQ(CurrentDateTime(), QDateTime(d(2031, 7, 4), QTime(10, 20, 30, 250)));
        EXPECT_EQ(FirstDayOfMonth(), d(2031, 7, 1));
    } else {
        // On SQLite the result must fall between two reads of the local clock taken before and
        // after the call.
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime now = CurrentDateTime();
        EXPECT_LE(before, now);
        EXPECT_LE(now, QDateTime::currentDateTime());
    }
}

TEST_P(ClockOnBackends, ServerErrorReachesTheCaller) {
    if (!isPostgres())
        GTEST_SKIP() << "the embedded back-end reads the local clock";
    db().exec(QStringLiteral("DROP FUNCTION GetServerTime()"));
    EXPECT_THROW(CurrentDateTime(), DbError);
}

WARV_INSTANTIATE_BACKENDS(ClockOnBackends);

// Rows of a receipt header table at the boundaries of a range, some with a time of day.
class DateConditionOnBackends : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        // Six rows straddle March 2024: one second before it, midnight and noon of its first day,
        // its last day at midnight and one second later, and the first moment of April.
        const std::pair<const char *, QDateTime> rows[] = {
            {"before", QDateTime(d(2024, 2, 29), QTime(23, 59, 59))},
            {"start", QDateTime(d(2024, 3, 1), QTime(0, 0))},
            {"startNoon", QDateTime(d(2024, 3, 1), QTime(12, 0))},
            {"end", QDateTime(d(2024, 3, 31), QTime(0, 0))},
            {"endLater", QDateTime(d(2024, 3, 31), QTime(0, 0, 1))},
            {"after", QDateTime(d(2024, 4, 1), QTime(0, 0))},
        };
        for (const auto &[id, when] : rows)
            db().exec(QStringLiteral("insert into WlrkMaster (ID, [Code], [Date]) values (?, '*001', ?)"),
                      {QString::fromLatin1(id), when});
    }

    // Joins the select text, the caller's comparison and the condition's SQL, runs it with the
    // condition's values bound, and returns the IDs as a set so row order does not matter.
    QSet<QString> select(const QString &comparison, const SqlFragment &condition) {
        const SqlFragment sql =
            QStringLiteral("select ID from WlrkMaster where [Date] ") + comparison + condition;
        QSqlQuery q = db().exec(sql.sql, sql.values);
        QSet<QString> ids;
        while (q.next())
            ids.insert(q.value(0).toString());
        return ids;
    }
};

TEST_P(DateConditionOnBackends, RangeIncludesTheLastDayOnlyAtMidnight) {
    // As with the date literals "between #1.3# and #31.3#": the second day counts up to 00:00 only.
    EXPECT_EQ(select(QString(), DateCondition(d(2024, 3, 1), d(2024, 3, 31))),
              (QSet<QString>{QStringLiteral("start"), QStringLiteral("startNoon"), QStringLiteral("end")}));
    // With 03-01 as both ends only the midnight row start remains and startNoon falls outside.
    EXPECT_EQ(select(QString(), DateCondition(d(2024, 3, 1), d(2024, 3, 1))),
              QSet<QString>{QStringLiteral("start")});
}

TEST_P(DateConditionOnBackends, SingleDateTakesTheCallersComparison) {
    // Single dates follow the same midnight rule: below 03-01 leaves only before, equal to 03-31
    // matches only its midnight row, and from 03-31 on takes that row and both later ones.
    EXPECT_EQ(select(QStringLiteral("<"), DateCondition(d(2024, 3, 1))),
              QSet<QString>{QStringLiteral("before")});
    EXPECT_EQ(select(QStringLiteral("="), DateCondition(d(2024, 3, 31))),
              QSet<QString>{QStringLiteral("end")});
    EXPECT_EQ(select(QStringLiteral(">="), DateCondition(d(2024, 3, 31))),
              (QSet<QString>{QStringLiteral("end"), QStringLiteral("endLater"), QStringLiteral("after")}));
}

WARV_INSTANTIATE_BACKENDS(DateConditionOnBackends);

} // namespace
