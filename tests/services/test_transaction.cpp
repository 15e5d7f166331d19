/*
 * Checks, on every backend the suite is instantiated for, that a commit the database refuses is
 * raised as DbError and leaves no transaction behind, and that DbError tells a duplicate-key
 * failure apart from other failures.
 */
#include "TestDatabase.h"

#include <gtest/gtest.h>

namespace {

class TransactionTest : public BackendTest {};

// The child row points at a parent that never exists; because the reference is deferred, the
// insert itself succeeds and only the commit fails.
TEST_P(TransactionTest, ARefusedCommitIsReportedAndLeavesNoTransactionOpen) {
    // A constraint checked only at COMMIT makes the database refuse it.
    if (!isPostgres())
        db().exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    db().exec(QStringLiteral("create table TParent (Pid integer primary key)"));
    db().exec(QStringLiteral("create table TChild (Cid integer, Pid integer references TParent (Pid) "
                             "deferrable initially deferred)"));
    {
        Transaction transaction(db());
        db().exec(QStringLiteral("insert into TChild values (1, 99)"));
        EXPECT_THROW(transaction.commit(), DbError);
        EXPECT_FALSE(transaction.isOpen());
    }
    // A depth of 0 once the scope has ended shows that neither the failed commit nor the
    // destructor left a level of nesting open.
    EXPECT_EQ(db().transactionDepth(), 0);
    // Nothing is left open behind the program's back: a plain write is committed at once.
    db().exec(QStringLiteral("insert into TParent values (1)"));
    // A second connection sees only committed data, so its counts prove the parent insert was
    // committed and the refused child insert was rolled back.
    auto other = testDb().openAnother(QStringLiteral("other"));
    EXPECT_EQ(other->scalar(QStringLiteral("select count(*) from TParent")).toInt(), 1);
    EXPECT_EQ(other->scalar(QStringLiteral("select count(*) from TChild")).toInt(), 0);
}

TEST_P(TransactionTest, AUniqueKeyClashIsRecognised) {
    db().exec(QStringLiteral("insert into WlrkMaster (ID) values ('RK1')"));
    try {
        db().exec(QStringLiteral("insert into WlrkMaster (ID) values ('RK1')"));
        FAIL() << "the duplicate was accepted";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.isUniqueViolation());
    }
    try {
        // A missing table fails for another reason, so isUniqueViolation must stay false here
        // rather than being true for any error.
        db().exec(QStringLiteral("insert into NoSuchTable (ID) values ('RK1')"));
        FAIL() << "no error";
    } catch (const DbError &e) {
        EXPECT_FALSE(e.isUniqueViolation());
    }
}

WARV_INSTANTIATE_BACKENDS(TransactionTest);

} // namespace
