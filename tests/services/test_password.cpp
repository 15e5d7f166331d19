/*
 * Tests password::hash, isHash and verify. A hash of Chinese, accented or plain text verifies only
 * for the exact text. A stored value from an older database that is plain text is compared to the
 * typed password exactly, with case counting.
 */
#include "untPassword.h"

#include <gtest/gtest.h>

namespace {

TEST(Password, HashesOfChineseAndAccentedPasswordsVerify) {
    for (const QString &typed :
         {QStringLiteral("仓库管理员密码"), QStringLiteral("Crème brûlée"), QStringLiteral("abc")}) {
        SCOPED_TRACE(typed.toStdString());
        const QString stored = password::hash(typed);
        EXPECT_TRUE(password::isHash(stored));
        EXPECT_TRUE(password::verify(stored, typed));
        // Text one character shorter or longer than the original must both fail.
        EXPECT_FALSE(password::verify(stored, typed.left(typed.size() - 1)));
        EXPECT_FALSE(password::verify(stored, typed + QLatin1Char('x')));
    }
}

TEST(Password, APlainTextPasswordFromAnOlderDatabaseIsComparedExactly) {
    EXPECT_TRUE(password::verify(QStringLiteral("Secret1"), QStringLiteral("Secret1")));
    EXPECT_FALSE(password::verify(QStringLiteral("Secret1"), QStringLiteral("secret1")));
    EXPECT_FALSE(password::verify(QStringLiteral("Secret1"), QStringLiteral("SECRET1")));
    EXPECT_FALSE(password::verify(QStringLiteral("密码"), QStringLiteral("密")));
}

} // namespace
