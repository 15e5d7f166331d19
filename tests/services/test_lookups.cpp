/*
 * Tests partner and employee lookups against each back end. SetUp seeds two Client rows and three
 * Employee rows, one of them stopped, through parameterized inserts. Each test calls FindPartner,
 * FindEmployee, EmployeeName or NumberExists and checks two things: the boolean result and what
 * was written into the PartnerInfo or EmployeeInfo output. The cases pin down several rules.
 * Matching is exact and ignores case, on the code, the name or either short code. Quotes and
 * percent signs are taken literally. The outputs are kept on empty text and cleared when nothing
 * matches.
 */
#include "TestDatabase.h"
#include "untLookups.h"

namespace {

class LookupTest : public BackendTest {
protected:
    // Seeding happens only after the base SetUp has run, and not at all when it marked the test
    // skipped.
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        // The first partner's name holds an apostrophe, double quotes and a percent sign, so the
        // cases below can show that these characters are matched as plain text.
        addPartner(QStringLiteral("0001"), QStringLiteral("供应商"), QStringLiteral("Acme's \"Best\" 100%"),
                   QStringLiteral("ABH"), QStringLiteral("AAAA"));
        addPartner(QStringLiteral("0002"), QStringLiteral("客户"), QStringLiteral("华联商厦"),
                   QStringLiteral("HLSS"), QStringLiteral("WYYD"));
        addEmployee(QStringLiteral("E001"), QStringLiteral("王小明"), QStringLiteral("WXM"),
                    QStringLiteral("GIJ"), false);
        addEmployee(QStringLiteral("E002"), QStringLiteral("O'Brien"), QStringLiteral("OB"),
                    QStringLiteral("KK"), false);
        addEmployee(QStringLiteral("E003"), QStringLiteral("李停"), QStringLiteral("LT"),
                    QStringLiteral("SW"), true);
    }

    // Linkman, Mp and Add are built from the id. For example, id 0001 gives Linkman 联系人0001, Mp
    // 1390001 and Add 地址0001, which PartnerLookupFillsAllFiveFields checks field by field.
    void addPartner(const QString &id, const QString &type, const QString &name, const QString &pyjm,
                    const QString &wbjm) {
        db().exec(
            QStringLiteral("insert into Client (ID, [Type], [Name], Linkman, Mp, [Add], PYJM, WBJM) values "
                           "(?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, type, name, QStringLiteral("联系人") + id, QStringLiteral("139") + id,
             QStringLiteral("地址") + id, pyjm, wbjm});
    }

    // DeptID is D plus the last two characters of the id, so E001 gets D01. The stopped flag goes
    // to [Stop], which FindEmployee leaves out unless asked.
    void addEmployee(const QString &id, const QString &name, const QString &pyjm, const QString &wbjm,
                     bool stopped) {
        db().exec(QStringLiteral("insert into Employee (ID, [Name], DeptID, PYJM, WBJM, [Stop]) values "
                                 "(?, ?, ?, ?, ?, ?)"),
                  {id, name, QStringLiteral("D") + id.right(2), pyjm, wbjm, stopped});
    }
};

TEST_P(LookupTest, PartnerMatchesCodeNamePinyinOrWubiWithoutRegardToCase) {
    struct Case {
        QString text;
        QString kind;
        QString expectedId; // empty: no partner
    };
    // Only whole values match. HLS, a prefix of HLSS, finds nothing, and % is not a wildcard,
    // alone or after text. A non-empty kind restricts the partner type, so HLSS asked for as 供应商
    // fails while wyyD as 客户 succeeds.
    const Case cases[] = {
        {QStringLiteral("0002"), QString(), QStringLiteral("0002")},
        {QStringLiteral("华联商厦"), QString(), QStringLiteral("0002")},
        {QStringLiteral("hlss"), QString(), QStringLiteral("0002")},
        {QStringLiteral("wyyD"), QStringLiteral("客户"), QStringLiteral("0002")},
        {QStringLiteral("HLSS"), QStringLiteral("供应商"), QString()},
        {QStringLiteral("acme's \"BEST\" 100%"), QStringLiteral("供应商"), QStringLiteral("0001")},
        {QStringLiteral("Acme's%"), QString(), QString()},
        {QStringLiteral("%"), QString(), QString()},
        {QStringLiteral("' or '1'='1"), QString(), QString()},
        {QStringLiteral("HLS"), QString(), QString()},
    };
    for (const Case &c : cases) {
        // ID starts as old. A failed lookup must therefore clear it to empty for the ID check to
        // pass.
        PartnerInfo info{QStringLiteral("old"), {}, {}, {}, {}};
        EXPECT_EQ(FindPartner(c.text, c.kind, info), !c.expectedId.isEmpty()) << c.text.toStdString();
        EXPECT_EQ(info.ID, c.expectedId) << c.text.toStdString();
    }
}

TEST_P(LookupTest, PartnerLookupFillsAllFiveFields) {
    PartnerInfo info;
    ASSERT_TRUE(FindPartner(QStringLiteral("abh"), QString(), info));
    EXPECT_EQ(info.ID, QStringLiteral("0001"));
    EXPECT_EQ(info.Name, QStringLiteral("Acme's \"Best\" 100%"));
    EXPECT_EQ(info.Linkman, QStringLiteral("联系人0001"));
    EXPECT_EQ(info.Mp, QStringLiteral("1390001"));
    EXPECT_EQ(info.Add, QStringLiteral("地址0001"));
}

// Empty text returns false without touching either output, unlike NoMatchClearsTheOutputs, where a
// failed search empties them.
TEST_P(LookupTest, EmptyTextLeavesTheOutputsAsTheyWere) {
    PartnerInfo partner{QStringLiteral("keep"), QStringLiteral("kept"), {}, {}, {}};
    EXPECT_FALSE(FindPartner(QString(), QString(), partner));
    EXPECT_EQ(partner.ID, QStringLiteral("keep"));
    EXPECT_EQ(partner.Name, QStringLiteral("kept"));
    EmployeeInfo employee{QStringLiteral("keep"), {}, {}};
    EXPECT_FALSE(FindEmployee(QString(), false, employee));
    EXPECT_EQ(employee.ID, QStringLiteral("keep"));
}

TEST_P(LookupTest, NoMatchClearsTheOutputs) {
    PartnerInfo partner{QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("old"), {}, {}};
    EXPECT_FALSE(FindPartner(QStringLiteral("nobody"), QString(), partner));
    EXPECT_TRUE(partner.ID.isEmpty() && partner.Name.isEmpty() && partner.Linkman.isEmpty());
}

TEST_P(LookupTest, EmployeeMatchesAnyCodeAndLeavesStoppedOnesOutUnlessAsked) {
    struct Case {
        QString text;
        bool includeStopped;
        QString expectedId;
    };
    // O' is only a prefix of a name and matches nothing. The stopped employee is found by short
    // code or name only when includeStopped is true.
    const Case cases[] = {
        {QStringLiteral("e001"), false, QStringLiteral("E001")},
        {QStringLiteral("王小明"), false, QStringLiteral("E001")},
        {QStringLiteral("wxm"), false, QStringLiteral("E001")},
        {QStringLiteral("gij"), false, QStringLiteral("E001")},
        {QStringLiteral("o'brien"), false, QStringLiteral("E002")},
        {QStringLiteral("O'"), false, QString()},
        {QStringLiteral("lt"), false, QString()},
        {QStringLiteral("lt"), true, QStringLiteral("E003")},
        {QStringLiteral("李停"), true, QStringLiteral("E003")},
    };
    for (const Case &c : cases) {
        EmployeeInfo info;
        EXPECT_EQ(FindEmployee(c.text, c.includeStopped, info), !c.expectedId.isEmpty())
            << c.text.toStdString();
        EXPECT_EQ(info.ID, c.expectedId) << c.text.toStdString();
    }
    EmployeeInfo info;
    ASSERT_TRUE(FindEmployee(QStringLiteral("E001"), false, info));
    // The info of a match carries Name and the DeptID derived in addEmployee.
    EXPECT_EQ(info.Name, QStringLiteral("王小明"));
    EXPECT_EQ(info.DeptID, QStringLiteral("D01"));
}

TEST_P(LookupTest, EmployeeNameAndNumberExists) {
    // EmployeeName matches the code regardless of case and returns an empty string for an unknown
    // code or for text holding quotes.
    EXPECT_EQ(EmployeeName(QStringLiteral("e002")), QStringLiteral("O'Brien"));
    EXPECT_EQ(EmployeeName(QStringLiteral("E009")), QString());
    EXPECT_EQ(EmployeeName(QStringLiteral("' or ''='")), QString());

    EXPECT_TRUE(NumberExists(QStringLiteral("Client"), QStringLiteral("0002"), QStringLiteral("ID")));
    // The value is compared ignoring case even on a bracketed column, while 000% below finds
    // nothing because % is not a wildcard.
    EXPECT_TRUE(
        NumberExists(QStringLiteral("Employee"), QStringLiteral("o'brien"), QStringLiteral("[Name]")));
    EXPECT_FALSE(NumberExists(QStringLiteral("Client"), QStringLiteral("0009"), QStringLiteral("ID")));
    EXPECT_FALSE(NumberExists(QStringLiteral("Client"), QStringLiteral("000%"), QStringLiteral("ID")));
    // A table argument that is not a plain table name makes NumberExists throw
    // std::invalid_argument instead of running a query.
    EXPECT_THROW(
        NumberExists(QStringLiteral("Client; drop table Client"), QStringLiteral("1"), QStringLiteral("ID")),
        std::invalid_argument);
}

// Runs every test of the suite once per back end the macro instantiates.
WARV_INSTANTIATE_BACKENDS(LookupTest);

} // namespace
