/*
 * Tests number helpers and connection settings. formatRounded and roundHalfAway round half away
 * from zero. decimalText and parseDecimalText convert between doubles and plain decimal text. The
 * two connection builders map a server address or a file path onto a ConnectionSpec.
 */
#include "untGDI.h"
#include "untNumbers.h"

#include <gtest/gtest.h>

namespace {

struct RoundCase {
    double value;
    int decimals;
    const char *expected;
};

TEST(Numbers, FormatRoundedRoundsHalfAwayFromZero) {
    // 1.005, 2.675 and 9.995 still round up to 1.01, 2.68 and 10.00. -0.001 gives 0.00 with no
    // minus sign. Trailing zeros are padded to the requested decimals.
    const RoundCase cases[] = {
        {2.5, 0, "3"},       {-2.5, 0, "-3"},           {0.125, 2, "0.13"},
        {1.005, 2, "1.01"},  {2.675, 2, "2.68"},        {0.5, 0, "1"},
        {1.5, 0, "2"},       {0.045, 2, "0.05"},        {0.0049, 2, "0.00"},
        {-0.001, 2, "0.00"}, {0.005, 2, "0.01"},        {0.0005, 2, "0.00"},
        {9.995, 2, "10.00"}, {999.9999, 3, "1000.000"}, {123456.789, 0, "123457"},
        {0, 2, "0.00"},      {1234.5, 4, "1234.5000"},  {1e-7, 4, "0.0000"},
        {100, 0, "100"},     {-1.23456, 4, "-1.2346"},
    };
    for (const RoundCase &c : cases)
        EXPECT_EQ(formatRounded(c.value, c.decimals), QString::fromLatin1(c.expected))
            << c.value << " with " << c.decimals;
    EXPECT_DOUBLE_EQ(roundHalfAway(1.005, 2), 1.01);
}

TEST(Numbers, DecimalTextRoundTripsThroughTheParser) {
    // The tolerance scales with |v|, so 0.0 must come back exactly.
    for (double v : {0.0, 1.0, -1.0, 0.1, 1234.5678, -0.000123, 1e12, 2.675, 1.0 / 3})
        EXPECT_NEAR(parseDecimalText(decimalText(v)), v, std::abs(v) * 1e-14) << v;
    EXPECT_EQ(decimalText(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(decimalText(-10), QStringLiteral("-10"));
}

TEST(Numbers, ParseDecimalTextAcceptsOnlyPlainDecimals) {
    EXPECT_DOUBLE_EQ(parseDecimalText(QStringLiteral(" -12.50 ")), -12.5);
    EXPECT_DOUBLE_EQ(parseDecimalText(QStringLiteral(".5")), 0.5);
    EXPECT_DOUBLE_EQ(parseDecimalText(QStringLiteral("+3")), 3);
    // Empty or sign-only text, a bare dot, commas, exponents, inner spaces, nan, inf and hex all
    // throw ConversionError. Outer spaces, a leading + and a leading . are accepted.
    for (const char *bad : {"", "-", ".", "1,5", "1e3", "abc", "1 2", "nan", "inf", "0x10"})
        EXPECT_THROW(parseDecimalText(QString::fromLatin1(bad)), ConversionError) << bad;
}

TEST(ConnectionSpecs, ServerAddressesMapOntoThisComputersServer) {
    struct Case {
        const char *address;
        const char *host;
        int port;
    };
    // (local) and . give an empty host and port -1. A port may follow a comma or a colon, and
    // (local) with a port becomes localhost. In every case the database name is lower-cased and
    // the driver is QPSQL.
    const Case cases[] = {{"(local)", "", -1},
                          {".", "", -1},
                          {"db.example", "db.example", -1},
                          {"10.0.0.5,6543", "10.0.0.5", 6543},
                          {"10.0.0.5:6543", "10.0.0.5", 6543},
                          {"(local),5433", "localhost", 5433}};
    for (const Case &c : cases) {
        const ConnectionSpec settings = BuildConnectionStringOfMSSQL(
            QString::fromLatin1(c.address), QStringLiteral("WARV"), QStringLiteral("sa"), QString());
        EXPECT_EQ(settings.host, QString::fromLatin1(c.host)) << c.address;
        EXPECT_EQ(settings.port, c.port) << c.address;
        EXPECT_EQ(settings.databaseName, QStringLiteral("warv"));
        EXPECT_EQ(settings.driver, QStringLiteral("QPSQL"));
    }
}

TEST(ConnectionSpecs, TextFormNeverShowsThePassword) {
    const ConnectionSpec server = BuildConnectionStringOfMSSQL(
        QStringLiteral("h"), QStringLiteral("WARV"), QStringLiteral("sa"), QStringLiteral("s3cr3t!"));
    // The password is kept in the field, but toString must leave it out while still naming the
    // user.
    EXPECT_EQ(server.password, QStringLiteral("s3cr3t!"));
    EXPECT_FALSE(server.toString().contains(QStringLiteral("s3cr3t")));
    EXPECT_TRUE(server.toString().contains(QStringLiteral("User ID=sa")));

    // A file path gives a QSQLITE spec whose database name is the path unchanged.
    const ConnectionSpec file = BuildConnectionStringOfAccess(QStringLiteral("/x/Data/WARV.DB3"));
    EXPECT_EQ(file.driver, QStringLiteral("QSQLITE"));
    EXPECT_EQ(file.databaseName, QStringLiteral("/x/Data/WARV.DB3"));
}

} // namespace
