/*
 * Drives the login dialog through its named child widgets against a seeded database for each back
 * end. Each refusal must show exactly one message and leave the focus on the field to correct.
 * Enter must walk from field to field, and an accepted login must fill the global operator record.
 * The remembered-name test reads the settings file between starts. Further tests cover colour text
 * without any dialog, and a database-link dialog that only its OK button closes.
 */
#include "CoreUiTest.h"
#include "untColors.h"
#include "untDJMDBSet.h"
#include "untLinkStore.h"
#include "untSettings.h"
#include "untSystemLogin.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// One start of the login dialog, driven by its component names.
class LoginDriver {
public:
    // The window is activated before use because the focus checks need an active window. The
    // wait's result is discarded, so the tests still run if activation times out.
    LoginDriver() {
        m_dialog.show();
        m_dialog.activateWindow();
        (void)QTest::qWaitForWindowActive(&m_dialog);
    }
    QLineEdit *name() { return m_dialog.findChild<QLineEdit *>(QStringLiteral("edtOperatorID")); }
    QLineEdit *password() { return m_dialog.findChild<QLineEdit *>(QStringLiteral("edtPassword")); }
    QCheckBox *saveName() { return m_dialog.findChild<QCheckBox *>(QStringLiteral("cbSaveName")); }

    // Sets both fields and clicks OK, then reads result(). result() stays unaccepted while the
    // dialog refuses, so the same driver can try again.
    bool login(const QString &operatorId, const QString &pwd) {
        name()->setText(operatorId);
        password()->setText(pwd);
        m_dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        return m_dialog.result() == QDialog::Accepted;
    }
    QWidget *focus() { return m_dialog.focusWidget(); }
    bool accepted() const { return m_dialog.result() == QDialog::Accepted; }

private:
    TfrmSystemLogin m_dialog;
};

using LoginTest = CoreUiTest;

// One refused attempt: its inputs, the only message it may show, and the objectName of the widget
// that must hold the focus afterwards.
struct RefusedLogin {
    const char *operatorId;
    const char *password;
    const char *message;
    const char *focus;
};

TEST_P(LoginTest, ChecksRunInOrderWithTheirMessageAndFocus) {
    addOperator(QStringLiteral("clerk"), QStringLiteral("Secret1"));
    addOperator(QStringLiteral("gone"), QStringLiteral("Secret1"), QString(), /*stopped=*/true);

    // The checks come in order: empty name, unknown name, stopped user, then wrong password. The
    // password differing only in case shows that the comparison respects case. An empty password
    // is refused for a user who has one.
    const RefusedLogin cases[] = {
        {"", "Secret1", "登陆提示:请输入用户名", "edtOperatorID"},
        {"nobody", "Secret1", "登陆提示:输入用户名错误", "edtOperatorID"},
        {"clerk'--", "Secret1", "登陆提示:输入用户名错误", "edtOperatorID"},
        // A stopped user is refused before the password is looked at, even with the right one.
        {"gone", "Secret1", "登陆提示:输入的用户名停止使用", "edtOperatorID"},
        {"gone", "wrong", "登陆提示:输入的用户名停止使用", "edtOperatorID"},
        {"clerk", "secret1", "登陆提示:输入密码错误", "edtPassword"},
        {"clerk", "", "登陆提示:输入密码错误", "edtPassword"},
    };
    for (const RefusedLogin &c : cases) {
        SCOPED_TRACE(c.operatorId + std::string(" / ") + c.password);
        testMessages().clear();
        LoginDriver start;
        start.saveName()->setFocus(); // so that the check must move the focus itself
        EXPECT_FALSE(start.login(QString::fromUtf8(c.operatorId), QString::fromUtf8(c.password)));
        // Exactly one message is allowed; a second would mean a later check still ran after an
        // earlier one refused.
        ASSERT_EQ(testMessages().shown().size(), 1);
        const MessageRequest &shown = testMessages().shown().first();
        EXPECT_EQ(shown.text, QString::fromUtf8(c.message));
        EXPECT_EQ(shown.caption, QStringLiteral("系统登陆"));
        EXPECT_EQ(shown.icon, MsgIcon::Information);
        ASSERT_NE(start.focus(), nullptr);
        EXPECT_EQ(start.focus()->objectName(), QString::fromLatin1(c.focus));
    }
    // No refused attempt may leave an operator in the global record.
    EXPECT_TRUE(OperatorInfo().OperatorID.isEmpty());
}

// After each refusal, typing into the focused field must produce exactly the new text, not the
// wrong text with the new text appended. The second attempt uses the right password, so the focus
// lands on the name field.
TEST_P(LoginTest, RetypingAfterARefusalReplacesTheWrongText) {
    addOperator(QStringLiteral("clerk"), QStringLiteral("Secret1"));
    LoginDriver driver;
    ASSERT_FALSE(driver.login(QStringLiteral("clerk"), QStringLiteral("wrong")));
    QTest::keyClicks(driver.focus(), QStringLiteral("Secret1"));
    EXPECT_EQ(driver.password()->text(), QStringLiteral("Secret1"));

    ASSERT_FALSE(driver.login(QStringLiteral("clark"), QStringLiteral("Secret1")));
    QTest::keyClicks(driver.focus(), QStringLiteral("clerk"));
    EXPECT_EQ(driver.name()->text(), QStringLiteral("clerk"));
}

// Enter moves the focus from the name to the password, then to the check box and then to OK. On
// the check box Enter must not toggle it, and only Enter on OK submits.
TEST_P(LoginTest, EnterAloneWalksThroughTheDialogAndLogsIn) {
    addOperator(QStringLiteral("clerk"), QStringLiteral("Secret1"));
    LoginDriver driver;
    driver.name()->setFocus();
    QTest::keyClicks(driver.name(), QStringLiteral("clerk"));
    QTest::keyClick(driver.name(), Qt::Key_Return);
    ASSERT_EQ(driver.focus(), driver.password());
    QTest::keyClicks(driver.password(), QStringLiteral("Secret1"));
    QTest::keyClick(driver.password(), Qt::Key_Return);
    // The check box passes the focus on instead of toggling.
    ASSERT_EQ(driver.focus(), driver.saveName());
    QTest::keyClick(driver.saveName(), Qt::Key_Return);
    EXPECT_FALSE(driver.saveName()->isChecked());
    ASSERT_EQ(driver.focus()->objectName(), QStringLiteral("btnOK"));
    QTest::keyClick(driver.focus(), Qt::Key_Return);
    EXPECT_TRUE(driver.accepted());
    EXPECT_TRUE(testMessages().shown().isEmpty());
}

// The extra arguments give rights 1010, not stopped, and colour text clBlue, which must read back
// as 0x0000FF.
TEST_P(LoginTest, AcceptedOperatorFillsTheOperatorRecord) {
    addOperator(QStringLiteral("clerk"), QStringLiteral("Secret1"), QStringLiteral("1010"), false,
                QStringLiteral("clBlue"));
    LoginDriver start;
    ASSERT_TRUE(start.login(QStringLiteral("clerk"), QStringLiteral("Secret1")));
    EXPECT_TRUE(testMessages().shown().isEmpty());
    const TOperatorInfo &op = OperatorInfo();
    EXPECT_EQ(op.OperatorID, QStringLiteral("clerk"));
    EXPECT_EQ(op.OperatorName, QStringLiteral("操作员clerk"));
    EXPECT_EQ(op.Popedom, QStringLiteral("1010"));
    EXPECT_FALSE(op.Administrator);
    EXPECT_EQ(op.IME, QStringLiteral("中文 - 拼音"));
    EXPECT_EQ(op.StopColor, 0x0000FFu);
}

// The empty-password refusals above therefore depend on the stored password, not on the field
// being empty.
TEST_P(LoginTest, UserWithEmptyPasswordLogsInWithEmptyField) {
    addOperator(QStringLiteral("guest"), QString());
    LoginDriver start;
    EXPECT_TRUE(start.login(QStringLiteral("guest"), QString()));
}

TEST_P(LoginTest, SeededAdministratorLogsIn) {
    LoginDriver start;
    ASSERT_TRUE(start.login(QStringLiteral("admin"), QString::fromLatin1(kTestAdminPassword)));
    EXPECT_TRUE(OperatorInfo().Administrator);
}

// ChkStatus is written as -1 for a ticked box and 0 for a cleared one. ChkName keeps the last name
// either way. Only the status decides whether the next start fills in the name and puts the focus
// on the password.
TEST_P(LoginTest, RememberedNameIsOfferedOnlyWhileTheBoxIsTicked) {
    addOperator(QStringLiteral("clerk"), QStringLiteral("pw"));
    {
        LoginDriver first;
        EXPECT_TRUE(first.name()->text().isEmpty()); // no config.ini values yet
        EXPECT_FALSE(first.saveName()->isChecked());
        first.saveName()->setChecked(true);
        ASSERT_TRUE(first.login(QStringLiteral("clerk"), QStringLiteral("pw")));
    }
    EXPECT_EQ(IniRead(QStringLiteral("RunParameter"), QStringLiteral("ChkStatus")), QStringLiteral("-1"));
    {
        LoginDriver second;
        EXPECT_TRUE(second.saveName()->isChecked());
        EXPECT_EQ(second.name()->text(), QStringLiteral("clerk"));
        EXPECT_EQ(second.focus(), second.password());
        second.saveName()->setChecked(false);
        ASSERT_TRUE(second.login(QStringLiteral("clerk"), QStringLiteral("pw")));
    }
    // The name is stored even with the box cleared, but the next start does not offer it.
    EXPECT_EQ(IniRead(QStringLiteral("RunParameter"), QStringLiteral("ChkStatus")), QStringLiteral("0"));
    EXPECT_EQ(IniRead(QStringLiteral("RunParameter"), QStringLiteral("ChkName")), QStringLiteral("clerk"));
    LoginDriver third;
    EXPECT_FALSE(third.saveName()->isChecked());
    EXPECT_TRUE(third.name()->text().isEmpty());
}

// With the database closed the operator read fails. That must show a single error-icon message
// instead of the information message of an ordinary refusal.
TEST_P(LoginTest, FailingOperatorReadIsReportedAndTheDialogStaysOpen) {
    LoginDriver start;
    testDb().close(); // the connection is gone
    EXPECT_FALSE(start.login(QStringLiteral("admin"), QStringLiteral("x")));
    ASSERT_EQ(testMessages().shown().size(), 1);
    EXPECT_EQ(testMessages().shown().first().icon, MsgIcon::Error);
}

WARV_INSTANTIATE_BACKENDS(LoginTest);

// Named identifiers are matched regardless of case. $-prefixed hex is read with its lowest byte as
// red, so $000000FF gives 0xFF0000. Plain decimal such as 65280 is read the same way. Anything
// else, including clNone, values wider than 24 bits and negatives, falls back to red.
TEST(StopColorTest, IdentifiersAndStoredNumbers) {
    const struct {
        const char *text;
        unsigned rgb;
    } cases[] = {
        {"clRed", 0xFF0000},
        {"clBlue", 0x0000FF},
        {"CLBLUE", 0x0000FF},
        {"clSkyBlue", 0xA6CAF0},
        {"clMoneyGreen", 0xC0DCC0},
        {"$000000FF", 0xFF0000},
        {"$00FF0000", 0x0000FF},
        {"65280", 0x00FF00},
        // Not a colour: red.
        {"", 0xFF0000},
        {"blue", 0xFF0000},
        {"clNone", 0xFF0000},
        {"$1000000", 0xFF0000},
        {"-5", 0xFF0000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StopColorFromText(QString::fromLatin1(c.text)), c.rgb) << c.text;
}

// ColorToText writes a name where one exists, as for 0x808000. Otherwise it writes the $-form with
// the bytes reversed, so 0x123456 becomes $00563412. Both forms must read back to the same value.
TEST(StopColorTest, StoredTextReadsBackAsTheSameColour) {
    for (unsigned rgb : {0x808000u, 0x123456u, 0xFFFFFFu})
        EXPECT_EQ(StopColorFromText(ColorToText(rgb)), rgb) << ColorToText(rgb).toStdString();
    EXPECT_EQ(ColorToText(0x808000), QStringLiteral("clOlive"));
    EXPECT_EQ(ColorToText(0x123456), QStringLiteral("$00563412"));
}

// Each test gets its own temporary program directory, so the link file it writes is gone after the
// test.
class LocalResetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        SetProgramDir(m_home.path());
    }
    QTemporaryDir m_home;
};

// Neither close() nor reject() may hide the dialog. OK rewrites DBKIND, DBADD and DBPATH for the
// local database and keeps other keys such as IP.
TEST_F(LocalResetTest, CannotBeClosedBeforeItsButtonThenResetsToTheLocalDatabase) {
    const LinkStore store(LinkStore::defaultPath());
    store.write({{QStringLiteral("DBKIND"), QStringLiteral("1")},
                 {QStringLiteral("DBADD"), QStringLiteral("远程")},
                 {QStringLiteral("DBPATH"), QStringLiteral("/elsewhere/")},
                 {QStringLiteral("IP"), QStringLiteral("server")}});
    TfrmDJMDBSet dialog;
    dialog.show();
    EXPECT_FALSE(dialog.close());
    dialog.reject(); // Esc
    EXPECT_TRUE(dialog.isVisible());

    dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("设置成功,必须重新登陆!"));
    EXPECT_EQ(store.read(QStringLiteral("DBKIND")), QStringLiteral("0"));
    EXPECT_EQ(store.read(QStringLiteral("DBADD")), QStringLiteral("本地"));
    EXPECT_EQ(store.read(QStringLiteral("DBPATH")), QString());
    EXPECT_EQ(store.read(QStringLiteral("IP")), QStringLiteral("server")); // other settings stay
}

} // namespace
