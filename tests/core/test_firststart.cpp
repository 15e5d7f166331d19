/*
 * Drives the first-start dialog through its OK button. A missing company name or two different
 * passwords must each keep the dialog open with a message. Matching entries must accept it and
 * return the company name with its spaces trimmed.
 */
#include "ScriptedMessages.h"
#include "untFirstStart.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

namespace {

TEST(FirstStartTest, AsksTheCompanyAndTheAdministratorsPasswordTwice) {
    TfrmFirstStart dialog;
    dialog.show();
    // Clearing the recorded messages before each click means lastText and shown() report that
    // click alone.
    const auto press = [&] {
        testMessages().clear();
        dialog.btnOK->click();
    };

    press();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("请输入公司名称!"));
    EXPECT_TRUE(dialog.isVisible());

    dialog.edtCorpName->setText(QStringLiteral("  东方五金  "));
    dialog.edtPassword->setText(QStringLiteral("pw1"));
    dialog.edtPassword2->setText(QStringLiteral("pw2"));
    press();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("两次输入的密码不一致!"));
    EXPECT_TRUE(dialog.edtPassword2->text().isEmpty()); // retyped from scratch, not appended to
    EXPECT_TRUE(dialog.isVisible());

    dialog.edtPassword2->setText(QStringLiteral("pw1"));
    press();
    EXPECT_TRUE(testMessages().shown().isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.companyName(), QStringLiteral("东方五金"));
    EXPECT_EQ(dialog.adminPassword(), QStringLiteral("pw1"));
}

} // namespace
