/*
 * Tests the operator list and its edit dialog, then the own-password dialog and the login, on each
 * back-end. `OperatorTest` opens a `TfrmOperator` and uses `withEditor` to arm `whenModal` before
 * a list operation runs the modal `TfrmOperatorEdit`. Checks then read the `Operator` table, the
 * list's dataset state and the scripted message record. `PasswordTest` shows `TfrmModifyPassword`
 * without a loop and records its result and focus. The last test takes a new user from creation
 * through login to the rights enabled in the main window.
 */
#include "AdminTest.h"
#include "untAdmin.h"
#include "untMainWindow.h"
#include "untModiyfPassword.h"
#include "untOperator.h"
#include "untOperatorEdit.h"
#include "untSystemLogin.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

class OperatorTest : public AdminTest {
protected:
    void TearDown() override {
        // `list` is a `QPointer`, so it is null if the widget is already gone, and deleting null
        // does nothing. The widget goes before the base class settles and resets globals.
        delete list.data();
        AdminTest::TearDown();
    }
    TfrmOperator *openList() {
        list = new TfrmOperator;
        list->showScreen();
        return list;
    }
    // Runs a list operation that opens the user dialog and acts on the dialog meanwhile.
    void withEditor(void (TfrmOperator::*operation)(), const std::function<void(TfrmOperatorEdit *)> &act) {
        // Armed before the call because the operation blocks inside the dialog's `exec` until it
        // closes. A dialog of another type reaches `act` as null.
        whenModal([act](QDialog *d) { act(qobject_cast<TfrmOperatorEdit *>(d)); });
        (list->*operation)();
        // Lets the closed dialog be deleted before the test inspects the list.
        settle();
    }
    // One '0' or '1' per right, 28 characters for a new user.
    static QString checkedRights(TfrmOperatorEdit *e) { return e->RightsText(); }
    static void tick(TfrmOperatorEdit *e, int index) {
        QListWidgetItem *item = e->clbRights->item(index);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    bool locate(const char *id) {
        // Moves the list's current row to the operator; false when no row has that id.
        return list->AQryOperator->locate(QStringLiteral("OperatorID"), QString::fromLatin1(id));
    }

    QPointer<TfrmOperator> list;
};

TEST_P(OperatorTest, NewUserStartsWithoutRightsAndIsSavedWithHashedPasswordAndAudit) {
    openList();
    bool seen = false;
    withEditor(&TfrmOperator::AppendRecord, [&](TfrmOperatorEdit *e) {
        ASSERT_NE(e, nullptr);
        seen = true;
        EXPECT_EQ(e->windowTitle(), QStringLiteral("用户[新增]"));
        // Every right starts unticked: 28 items, 28 zeros.
        EXPECT_EQ(e->clbRights->count(), 28);
        EXPECT_EQ(checkedRights(e), QString(28, QLatin1Char('0')));
        EXPECT_FALSE(e->cbAdministrator->isChecked());
        EXPECT_FALSE(e->cbStop->isChecked());
        // Blanks and punctuation do not reach the code or the passwords.
        QTest::keyClicks(e->edtID, QStringLiteral("cl erk.1'"));
        QTest::keyClicks(e->edtName, QStringLiteral("O'Brien"));
        QTest::keyClicks(e->edtPWD, QStringLiteral("ab c!1"));
        QTest::keyClicks(e->edtAffirmPWD, QStringLiteral("abc1"));
        // Ticking items 0 and 2 is stored below as "101" followed by 25 zeros.
        tick(e, 0);
        tick(e, 2);
        e->btnPost->click();
    });
    EXPECT_TRUE(seen);
    // No message at all means the save succeeded without a warning.
    EXPECT_TRUE(testMessages().shown().isEmpty()) << testMessages().lastText().toStdString();
    EXPECT_EQ(operatorValue("clerk1", "OperatorName"), QStringLiteral("O'Brien"));
    EXPECT_EQ(operatorValue("clerk1", "Popedom"), QStringLiteral("101") + QString(25, QLatin1Char('0')));
    EXPECT_EQ(operatorValue("clerk1", "Administrator").toInt(), 0);
    EXPECT_EQ(operatorValue("clerk1", "Stop").toInt(), 0);
    // `Creator` takes the logged-in operator's name set in `SetUp`.
    EXPECT_EQ(operatorValue("clerk1", "Creator"), QStringLiteral("系统管理员"));
    EXPECT_TRUE(password::isHash(operatorValue("clerk1", "PWD")));
    EXPECT_TRUE(passwordIs("clerk1", "abc1"));
    // The list shows the new user afterwards.
    EXPECT_EQ(list->AQryOperator->value(QStringLiteral("OperatorID")).toString(), QStringLiteral("clerk1"));

    // Both password inputs left empty: an empty password.
    withEditor(&TfrmOperator::AppendRecord, [&](TfrmOperatorEdit *e) {
        QTest::keyClicks(e->edtID, QStringLiteral("empty"));
        e->btnPost->click();
    });
    // Both inputs empty still match, and the stored hash verifies only the empty string.
    EXPECT_TRUE(passwordIs("empty", QString()));
    EXPECT_FALSE(passwordIs("empty", QStringLiteral("x")));
}

TEST_P(OperatorTest, PasswordIsKeptUntilTypedAndMustBeConfirmed) {
    // A four-character rights string, shorter than the 28 rights in the dialog.
    addOperator(QStringLiteral("clerk"), QStringLiteral("old1"), QStringLiteral("1100"));
    openList();
    ASSERT_TRUE(locate("clerk"));
    withEditor(&TfrmOperator::EditRecord, [&](TfrmOperatorEdit *e) {
        EXPECT_EQ(e->windowTitle(), QStringLiteral("用户[用户clerk]"));
        // A short rights string checks its own positions only.
        EXPECT_EQ(checkedRights(e), QStringLiteral("11") + QString(26, QLatin1Char('0')));
        e->edtNote->setText(QStringLiteral("仓管"));
        // `setText` does not emit `textEdited`, so the signal is sent by hand to put the record
        // into editing as typing would.
        emit e->edtNote->textEdited(e->edtNote->text());
        e->btnPost->click();
    });
    // No password typed, so the old hash is kept.
    EXPECT_TRUE(passwordIs("clerk", "old1"));
    EXPECT_EQ(operatorValue("clerk", "Note"), QStringLiteral("仓管"));
    // An edit records the logged-in operator as `Mender`.
    EXPECT_EQ(operatorValue("clerk", "Mender"), QStringLiteral("系统管理员"));
    EXPECT_EQ(operatorValue("clerk", "Popedom"), QStringLiteral("11") + QString(26, QLatin1Char('0')));

    struct Case {
        const char *password;
        const char *confirmation;
        bool refused;
        const char *storedAfter;
    };
    const Case cases[] = {
        {"", "old1", true, "old1"},      // a confirmation typed on its own does not match
        {"new2", "new3", true, "old1"},  // different confirmation
        {"new2", "new2", false, "new2"}, // a new password
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password + std::string("/") + c.confirmation);
        // Cleared so `lastText` reflects only this case, and is empty when no message appears.
        testMessages().clear();
        ASSERT_TRUE(locate("clerk"));
        bool stayedOpen = false;
        withEditor(&TfrmOperator::EditRecord, [&](TfrmOperatorEdit *e) {
            QTest::keyClicks(e->edtPWD, QString::fromLatin1(c.password));
            QTest::keyClicks(e->edtAffirmPWD, QString::fromLatin1(c.confirmation));
            e->btnPost->click();
            // Read inside `act` because `whenModal` rejects a dialog still open once `act`
            // returns.
            stayedOpen = e->isVisible();
            if (stayedOpen) {
                EXPECT_EQ(e->focusWidget(), e->edtPWD);
            }
        });
        EXPECT_EQ(stayedOpen, c.refused);
        EXPECT_EQ(testMessages().lastText(), c.refused ? QStringLiteral("密码输入不一致") : QString());
        EXPECT_TRUE(passwordIs("clerk", QString::fromLatin1(c.storedAfter)));
        // A refused save that is then cancelled returns the dataset to browsing, just as a saved
        // one does.
        EXPECT_EQ(list->AQryOperator->state(), DataSetState::Browse);
    }
}

// Viewing an operator opens the dialog read-only, and ticking a right there starts editing without
// allowing a save.
TEST_P(OperatorTest, ViewingThenTickingStartsEditingWithoutSaveAndCancelDiscards) {
    addOperator(QStringLiteral("clerk"), QStringLiteral("pw"), QStringLiteral("1"));
    openList();
    ASSERT_TRUE(locate("clerk"));
    withEditor(&TfrmOperator::ViewRecord, [&](TfrmOperatorEdit *e) {
        EXPECT_EQ(list->AQryOperator->state(), DataSetState::Browse);
        EXPECT_FALSE(e->btnPost->isEnabled());
        // Ticking a right in view mode starts editing but leaves the save button disabled.
        tick(e, 5);
        EXPECT_EQ(list->AQryOperator->state(), DataSetState::Edit);
        EXPECT_FALSE(e->btnPost->isEnabled());
        e->btnPost->click(); // disabled: nothing happens
        EXPECT_TRUE(e->isVisible());
        // Closing discards the pending edit, so `Popedom` keeps "1".
        e->btnClose->click();
    });
    EXPECT_EQ(list->AQryOperator->state(), DataSetState::Browse);
    EXPECT_EQ(operatorValue("clerk", "Popedom"), QStringLiteral("1"));
}

TEST_P(OperatorTest, DuplicateOrEmptyCodeKeepsTheDialogOpen) {
    addOperator(QStringLiteral("clerk"), QStringLiteral("pw"));
    openList();
    withEditor(&TfrmOperator::AppendRecord, [&](TfrmOperatorEdit *e) {
        e->btnPost->click(); // no code: focus only
        EXPECT_TRUE(testMessages().shown().isEmpty());
        EXPECT_EQ(e->focusWidget(), e->edtID);
        QTest::keyClicks(e->edtID, QStringLiteral("CLERK")); // the same code in other letters
        e->btnPost->click();
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(testMessages().lastText(), QStringLiteral("保存失败,请确认用户代码不可重复且不可为空"));
        // The failed post leaves the insert pending until the dialog is closed.
        EXPECT_EQ(list->AQryOperator->state(), DataSetState::Insert);
        e->btnClose->click();
    });
    // Two rows: the seeded administrator and "clerk"; the upper-case code was never inserted.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Operator")).toInt(), 2);
    EXPECT_EQ(list->AQryOperator->recordCount(), 2);
}

TEST_P(OperatorTest, TheLastActiveAdministratorStaysAndNobodyDeletesThemselves) {
    // "boss" holds all 28 rights but is not flagged as an administrator.
    addOperator(QStringLiteral("boss"), QStringLiteral("pw"), QString(28, QLatin1Char('1')));
    openList();

    // Logged in as the only administrator: their own row cannot go.
    ASSERT_TRUE(locate("admin"));
    // The scripted reply answers the confirmation question with yes, so only the rule can stop the
    // delete.
    testMessages().script({mbYes});
    list->btnDeleteClick();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("不能删除当前登录的用户!"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Operator")).toInt(), 2);

    // Another user may not delete, demote or suspend the last active administrator.
    OperatorInfo().OperatorID = QStringLiteral("boss");
    // The session now belongs to "boss", while the table still holds "admin" as its only
    // administrator.
    OperatorInfo().Administrator = false;
    testMessages().clear();
    testMessages().script({mbYes});
    list->btnDeleteClick();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("不能删除最后一个未停用的管理员!"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Operator")).toInt(), 2);

    // Clearing the administrator flag and ticking stop on "admin" would each leave no active
    // administrator.
    for (TDBCheckBox *TfrmOperatorEdit::*flag :
         {&TfrmOperatorEdit::cbAdministrator, &TfrmOperatorEdit::cbStop}) {
        testMessages().clear();
        ASSERT_TRUE(locate("admin"));
        withEditor(&TfrmOperator::EditRecord, [&](TfrmOperatorEdit *e) {
            (e->*flag)->click();
            e->btnPost->click();
            EXPECT_TRUE(e->isVisible());
            EXPECT_EQ(testMessages().lastText(), QString::fromUtf8(kLastAdministratorMessage));
        });
        // Neither flag reached the table: "admin" stays an active administrator.
        EXPECT_EQ(operatorValue("admin", "Administrator").toInt(), 1);
        EXPECT_EQ(operatorValue("admin", "Stop").toInt(), 0);
    }

    // With a second active administrator the first may go.
    db().exec(QStringLiteral("update Operator set Administrator = 1 where OperatorID = 'boss'"));
    // Reloads the list so it sees the flag just set on "boss".
    list->RefreshData();
    ASSERT_TRUE(locate("admin"));
    testMessages().clear();
    testMessages().script({mbYes});
    list->btnDeleteClick();
    // Only the confirmation question appears, with no refusal after it.
    EXPECT_EQ(testMessages().shown().size(), 1);
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("删除"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Operator where OperatorID = 'admin'")).toInt(), 0);
}

TEST_P(OperatorTest, DeleteAsksFirstAndPopupFollowsTheRows) {
    addOperator(QStringLiteral("clerk"), QStringLiteral("pw"));
    openList();
    ASSERT_TRUE(locate("clerk"));
    // Answering no leaves both rows in place.
    testMessages().script({mbNo});
    list->miDelete->trigger();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("确定要删除此用户吗?"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Operator")).toInt(), 2);
    testMessages().script({mbYes});
    list->miDelete->trigger();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Operator")).toInt(), 1);

    db().exec(QStringLiteral("delete from Operator"));
    list->RefreshData();
    // With the table empty, editing and deleting need a current row and are disabled, while
    // appending stays enabled.
    list->PopupMenuPopup();
    EXPECT_FALSE(list->miEdit->isEnabled());
    EXPECT_FALSE(list->miDelete->isEnabled());
    EXPECT_TRUE(list->miAppend->isEnabled());
}

// Runs every test of the fixture on each back-end.
WARV_INSTANTIATE_BACKENDS(OperatorTest);

// ---- the whole round: an administrator adds a user who logs in and changes the password -------

class PasswordTest : public AdminTest {
protected:
    // Runs the password dialog with the three inputs; true when it closed accepted.
    bool changePassword(const QString &oldPwd, const QString &newPwd, const QString &confirmation) {
        // Shown rather than executed, so the OK click is handled at once and the result can be
        // read afterwards.
        TfrmModifyPassword dialog;
        dialog.show();
        dialog.edtOldPassword->setText(oldPwd);
        dialog.edtNewPassword->setText(newPwd);
        dialog.edtAffirmPassword->setText(confirmation);
        dialog.btnOK->click();
        // The object name of the focused widget, or empty when nothing has focus.
        lastFocus = dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString();
        return dialog.result() == QDialog::Accepted;
    }
    QString lastFocus;
};

TEST_P(PasswordTest, OwnPasswordChangeChecksTheOldOneAndTheConfirmation) {
    addOperator(QStringLiteral("clerk"), QStringLiteral("old"));
    // Makes "clerk" the logged-in operator, whose password the dialog changes.
    OperatorInfo().OperatorID = QStringLiteral("clerk");
    struct Case {
        const char *oldPwd, *newPwd, *confirmation;
        const char *message;
        const char *focus;
    };
    // Each refusal names a message and the field that takes the focus.
    const Case refused[] = {
        {"wrong", "n1", "n1", "输入原密码错误", "edtOldPassword"},
        {"old", "n1", "n2", "输入新密码不一致", "edtNewPassword"},
    };
    for (const Case &c : refused) {
        testMessages().clear();
        EXPECT_FALSE(changePassword(QString::fromUtf8(c.oldPwd), QString::fromUtf8(c.newPwd),
                                    QString::fromUtf8(c.confirmation)));
        EXPECT_EQ(testMessages().lastText(), QString::fromUtf8(c.message));
        EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("提示"));
        EXPECT_EQ(testMessages().shown().last().icon, MsgIcon::None);
        EXPECT_EQ(lastFocus, QString::fromLatin1(c.focus));
        // A refused change leaves the stored password as it was.
        EXPECT_TRUE(passwordIs("clerk", "old"));
    }
    // Any character, a quote included.
    EXPECT_TRUE(changePassword(QStringLiteral("old"), QStringLiteral("it's 新"), QStringLiteral("it's 新")));
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("密码修改成功"));
    EXPECT_TRUE(passwordIs("clerk", QStringLiteral("it's 新")));
    EXPECT_FALSE(passwordIs("clerk", "old"));
}

TEST_P(PasswordTest, FailingWriteKeepsTheOldPasswordAndTheDialogOpen) {
    // PostgreSQL needs a trigger function first; the other back-end raises the error in the
    // trigger body.
    if (isPostgres())
        db().exec(QStringLiteral("create function refuse() returns trigger language plpgsql as "
                                 "'begin raise exception ''refused''; end'; "));
    db().exec(isPostgres() ? QStringLiteral("create trigger no_update before update on Operator for each row "
                                            "execute function refuse()")
                           : QStringLiteral("create trigger no_update before update on Operator "
                                            "begin select raise(abort, 'refused'); end"));
    // The current password is right, so only the refused update can make the change fail.
    EXPECT_FALSE(
        changePassword(QString::fromLatin1(kTestAdminPassword), QStringLiteral("n"), QStringLiteral("n")));
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("密码修改失败"));
    // The failed write left the stored hash unchanged.
    EXPECT_TRUE(passwordIs("admin", QString::fromLatin1(kTestAdminPassword)));
}

TEST_P(PasswordTest, NewUserLogsInWithTheRightsGivenAndNoMore) {
    auto *list = new TfrmOperator;
    list->showScreen();
    // Armed before `AppendRecord`, which blocks in the dialog until it is saved.
    whenModal([](QDialog *d) {
        auto *e = qobject_cast<TfrmOperatorEdit *>(d);
        QTest::keyClicks(e->edtID, QStringLiteral("clerk"));
        QTest::keyClicks(e->edtPWD, QStringLiteral("pw1"));
        QTest::keyClicks(e->edtAffirmPWD, QStringLiteral("pw1"));
        e->clbRights->item(2)->setCheckState(Qt::Checked); // 物品信息
        e->clbRights->item(5)->setCheckState(Qt::Checked); // 入库单
        e->btnPost->click();
    });
    list->AppendRecord();
    settle();
    delete list;

    // Cleared so that only the login fills in the operator.
    OperatorInfo() = TOperatorInfo();
    TfrmSystemLogin login;
    login.show();
    // Found by object name because the login dialog's fields are reached only through `findChild`.
    login.findChild<QLineEdit *>(QStringLiteral("edtOperatorID"))->setText(QStringLiteral("clerk"));
    login.findChild<QLineEdit *>(QStringLiteral("edtPassword"))->setText(QStringLiteral("pw1"));
    login.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    ASSERT_EQ(login.result(), QDialog::Accepted) << testMessages().lastText().toStdString();

    TfrmMainWindow w;
    w.show();
    QStringList enabled;
    for (QAction *a : w.rightsActions())
        if (a->isEnabled())
            enabled << a->objectName();
    // Only the two actions for the ticked positions are enabled.
    EXPECT_EQ(enabled, (QStringList{QStringLiteral("acWp"), QStringLiteral("acRkd")}));
    // Changing one's own password is open to every logged-in user, whatever their rights.
    EXPECT_TRUE(w.action(QStringLiteral("acModifyPassword"))->isEnabled());
}

WARV_INSTANTIATE_BACKENDS(PasswordTest);

} // namespace
