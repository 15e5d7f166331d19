/*
 * Tests the settings service, which keeps key/value rows in the Sys table, loads them into the
 * cached GSSSInfo struct with defaults for missing or unconvertible values, converts texts to
 * booleans, integers and display formats, and reads and writes INI files. The database tests run
 * once per back-end through BackendTest, and each starts with an empty Sys and a default cache.
 * The INI tests point RunInfo().ProgramDir at a temporary directory so the default config.ini
 * lands there, and put it back afterwards.
 */
#include "TestDatabase.h"
#include "untSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class SettingsTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        // Emptying Sys and resetting the cache means ReloadSettings sees only what the test itself
        // stores.
        db().exec(QStringLiteral("delete from Sys"));
        GSSSInfo() = TGSSSInfo{};
    }
    // Keys and values are Latin-1 literals, and the write must succeed before the test reads
    // anything back.
    void store(const char *key, const char *value) {
        ASSERT_TRUE(SysWrite(QString::fromLatin1(key), QString::fromLatin1(value)));
    }
};

// Defaults: quantities get 0 decimals ("0"), prices and money get 2 ("0.00"), every flag is true
// and KDMLDJ is 1.
TEST_P(SettingsTest, EmptySysGivesTheDefaults) {
    // Start from a cache that differs from every default.
    GSSSInfo() = TGSSSInfo{4,     QStringLiteral("x"),
                           0,     QStringLiteral("x"),
                           0,     QStringLiteral("x"),
                           false, false,
                           false, false,
                           false, 0};
    // Reloading must overwrite every cached field; a field left at the test's odd value would fail
    // below.
    ReloadSettings();
    const TGSSSInfo &s = GSSSInfo();
    EXPECT_EQ(s.SLXSD, 0);
    EXPECT_EQ(s.SLFormat, QStringLiteral("0"));
    EXPECT_EQ(s.DJXSD, 2);
    EXPECT_EQ(s.DJFormat, QStringLiteral("0.00"));
    EXPECT_EQ(s.JEXSD, 2);
    EXPECT_EQ(s.JEFormat, QStringLiteral("0.00"));
    EXPECT_TRUE(s.HKCCK && s.KCZXKD && s.KCXXKD && s.SGXJKD && s.SDXJKD);
    EXPECT_EQ(s.KDMLDJ, 1);
}

// Values that convert are taken and the format follows the decimals (JEXSD 4 gives "0.0000"),
// while "x" and "abc" fall back to the defaults (2 decimals, true). "-1" is true, and "0" and
// "False" are false.
TEST_P(SettingsTest, StoredValuesAndUnconvertibleOnes) {
    store("SLXSD", "1");
    store("DJXSD", "x");
    store("JEXSD", "4");
    store("HKCCK", "abc");
    store("KCZXKD", "0");
    store("KCXXKD", "-1");
    store("SGXJKD", "x");
    store("SDXJKD", "False");
    store("KDMLDJ", "0");
    ReloadSettings();
    const TGSSSInfo &s = GSSSInfo();
    EXPECT_EQ(s.SLXSD, 1);
    EXPECT_EQ(s.SLFormat, QStringLiteral("0.0"));
    EXPECT_EQ(s.DJXSD, 2);
    EXPECT_EQ(s.DJFormat, QStringLiteral("0.00"));
    EXPECT_EQ(s.JEXSD, 4);
    EXPECT_EQ(s.JEFormat, QStringLiteral("0.0000"));
    EXPECT_TRUE(s.HKCCK);
    EXPECT_FALSE(s.KCZXKD);
    EXPECT_TRUE(s.KCXXKD);
    EXPECT_TRUE(s.SGXJKD);
    EXPECT_FALSE(s.SDXJKD);
    EXPECT_EQ(s.KDMLDJ, 0);
}

// The key lookup ignores case: writing "hkcck" updates the existing "HKCCK" row in place, keeping
// its stored name and note, so the table still holds one row.
TEST_P(SettingsTest, SysWriteUpdatesOnlyTheValueOfAnExistingKey) {
    db().exec(
        QStringLiteral("insert into Sys (SysName, SysValue, SysNote) values ('HKCCK', '-1', '负库存')"));
    ASSERT_TRUE(SysWrite(QStringLiteral("hkcck"), QStringLiteral("0")));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from Sys")).toInt(), 1);
    QSqlQuery q = db().exec(QStringLiteral("select SysName, SysValue, SysNote from Sys"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("HKCCK"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("0"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("负库存"));

    // A value with a quote and a percent sign comes back as written, and the third argument lands
    // in SysNote.
    ASSERT_TRUE(
        SysWrite(QStringLiteral("BackupDir"), QStringLiteral("/data/it's 100%"), QStringLiteral("备份")));
    EXPECT_EQ(SysRead(QStringLiteral("BackupDir")), QStringLiteral("/data/it's 100%"));
    EXPECT_EQ(db().scalar(QStringLiteral("select SysNote from Sys where SysName = 'BackupDir'")).toString(),
              QStringLiteral("备份"));
    // An unknown key reads as an empty QString.
    EXPECT_EQ(SysRead(QStringLiteral("missing")), QString());
}

// With the table gone, reads give an empty string, writes return false and a reload falls back to
// the defaults.
TEST_P(SettingsTest, FailingDatabaseIsSilentAndGivesDefaults) {
    db().exec(QStringLiteral("drop table Sys"));
    EXPECT_EQ(SysRead(QStringLiteral("SLXSD")), QString());
    EXPECT_FALSE(SysWrite(QStringLiteral("SLXSD"), QStringLiteral("3")));
    ReloadSettings();
    EXPECT_EQ(GSSSInfo().DJFormat, QStringLiteral("0.00"));
    EXPECT_TRUE(GSSSInfo().HKCCK);
}

// With no setting, or a setting naming a directory that does not exist, the result is ProgramDir
// plus "Backup/". An existing directory is returned with a trailing slash.
TEST_P(SettingsTest, BackupDirectoryFallsBackToTheProgramDirectory) {
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    const QString savedDir = RunInfo().ProgramDir;
    RunInfo().ProgramDir = home.path() + QLatin1Char('/');
    EXPECT_EQ(BackupDirectory(), home.path() + QStringLiteral("/Backup/"));
    store("BackupDir", "/no/such/directory");
    EXPECT_EQ(BackupDirectory(), home.path() + QStringLiteral("/Backup/"));
    ASSERT_TRUE(SysWrite(QStringLiteral("BackupDir"), elsewhere.path()));
    EXPECT_EQ(BackupDirectory(), elsewhere.path() + QLatin1Char('/'));
    // ProgramDir is process-wide state, so the test puts it back for the tests that follow.
    RunInfo().ProgramDir = savedDir;
}

WARV_INSTANTIATE_BACKENDS(SettingsTest);

// Numeric texts are true unless they equal zero ("2.5" is true, "0.0" false), surrounding spaces
// are allowed, and "true"/"false" match in any case. Anything else, including the empty text and
// "nan", gives no value.
TEST(SettingsConversions, YesNoTexts) {
    struct Case {
        const char *text;
        std::optional<bool> expected;
    };
    const Case cases[] = {{"-1", true},          {"0", false},         {"1", true},
                          {"2.5", true},         {"0.0", false},       {" -1 ", true},
                          {"True", true},        {"true", true},       {"FALSE", false},
                          {"abc", std::nullopt}, {"x", std::nullopt},  {"", std::nullopt},
                          {"是", std::nullopt},  {"nan", std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(TextToBool(QString::fromUtf8(c.text)), c.expected) << c.text;
    EXPECT_TRUE(TextToBoolDef(QStringLiteral("abc"), true));
    EXPECT_FALSE(TextToBoolDef(QStringLiteral("abc"), false));
    // True is stored as "-1", not "1".
    EXPECT_EQ(BoolToText(true), QStringLiteral("-1"));
    EXPECT_EQ(BoolToText(false), QStringLiteral("0"));
}

TEST(SettingsConversions, DecimalsAndFormats) {
    EXPECT_EQ(TextToIntDef(QStringLiteral("3"), 2), 3);
    EXPECT_EQ(TextToIntDef(QStringLiteral("x"), 2), 2);
    // A decimal text is not an integer, so the default 2 comes back; negative integers are
    // accepted.
    EXPECT_EQ(TextToIntDef(QStringLiteral("1.5"), 2), 2);
    EXPECT_EQ(TextToIntDef(QStringLiteral("-1"), 2), -1);
    const std::pair<int, const char *> formats[] = {
        {0, "0"}, {1, "0.0"}, {2, "0.00"}, {3, "0.000"}, {4, "0.0000"}};
    for (const auto &[n, format] : formats)
        EXPECT_EQ(DisplayFormat(n), QString::fromLatin1(format)) << n;
}

// Each test gets its own temporary directory as ProgramDir, so IniRead and IniWrite without a path
// use config.ini in it.
class IniFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedDir = RunInfo().ProgramDir;
        RunInfo().ProgramDir = m_dir.path() + QLatin1Char('/');
    }
    void TearDown() override { RunInfo().ProgramDir = m_savedDir; }

    // Gives an empty array when the file cannot be opened.
    QByteArray contents(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString m_savedDir;
};

// Section and key names match without regard to case. A new file gets LF line ends with its keys
// in the order they were first written, and rewriting a key changes its line in place.
TEST_F(IniFile, WritesAndReadsConfigIniInTheProgramDirectory) {
    const QString section = QString::fromLatin1(kRunParameterSection);
    EXPECT_EQ(IniRead(section, QStringLiteral("ChkName")), QString());
    ASSERT_TRUE(IniWrite(section, QStringLiteral("ChkStatus"), QStringLiteral("1")));
    ASSERT_TRUE(IniWrite(section, QStringLiteral("ChkName"), QStringLiteral("管理员, admin")));
    ASSERT_TRUE(IniWrite(section, QStringLiteral("ChkStatus"), QStringLiteral("0")));
    EXPECT_EQ(IniRead(section, QStringLiteral("chkstatus")), QStringLiteral("0"));
    EXPECT_EQ(IniRead(QStringLiteral("runparameter"), QStringLiteral("ChkName")),
              QStringLiteral("管理员, admin"));
    EXPECT_EQ(contents(m_dir.filePath(QStringLiteral("config.ini"))),
              QStringLiteral("[RunParameter]\nChkStatus=0\nChkName=管理员, admin\n").toUtf8());
}

// The file uses CRLF, a comment line, blank lines between sections, spaces around '=' and a quoted
// value.
TEST_F(IniFile, KeepsTheRestOfAnExistingFile) {
    const QString path = m_dir.filePath(QStringLiteral("other.ini"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("; settings\r\n[Other]\r\nChkName=keep\r\n\r\n[RunParameter]\r\nChkName = "
                "\"old\"\r\n\r\n[Last]\r\nA=1\r\n");
    }
    // The read trims the spaces and the quotes.
    EXPECT_EQ(IniRead(QStringLiteral("RunParameter"), QStringLiteral("ChkName"), path),
              QStringLiteral("old"));
    ASSERT_TRUE(
        IniWrite(QStringLiteral("RunParameter"), QStringLiteral("ChkStatus"), QStringLiteral("1"), path));
    ASSERT_TRUE(
        IniWrite(QStringLiteral("RunParameter"), QStringLiteral("ChkName"), QStringLiteral("new"), path));
    ASSERT_TRUE(IniWrite(QStringLiteral("Added"), QStringLiteral("K"), QStringLiteral("v"), path));
    // Only the ChkName line is rewritten (as "ChkName=new"), the new key goes after the section's
    // last entry and before its blank line, and the new section is appended after a blank line.
    // The CRLF line ends are kept.
    EXPECT_EQ(contents(path),
              QByteArray("; settings\r\n[Other]\r\nChkName=keep\r\n\r\n[RunParameter]\r\nChkName=new\r\n"
                         "ChkStatus=1\r\n\r\n[Last]\r\nA=1\r\n\r\n[Added]\r\nK=v\r\n"));
    // A key of the same name in another section is left alone.
    EXPECT_EQ(IniRead(QStringLiteral("Other"), QStringLiteral("ChkName"), path), QStringLiteral("keep"));
}

// A missing parent directory makes the write fail, and IniWrite reports this with false.
TEST_F(IniFile, UnwritableFileReportsFalse) {
    EXPECT_FALSE(IniWrite(QStringLiteral("RunParameter"), QStringLiteral("ChkName"), QStringLiteral("x"),
                          m_dir.filePath(QStringLiteral("no/such/dir/config.ini"))));
}

} // namespace
