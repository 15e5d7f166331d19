/*
 * Exercises TDataSet, the cursor-style record set, against real databases and checks each result
 * both through the data set and with direct queries through db(). The DataSetTest cases run once
 * per back-end. Its helpers seed Ck warehouses, count rows and open an ordered warehouse set,
 * immediate or cached. LocalDataSetTest reuses those helpers on SQLite only. It seeds five
 * warehouses in a fixed, unsorted order and keeps one open member set, so that sorting, locating,
 * filtering, event order and cursor flags can be compared against that load order.
 */
#include "TestDatabase.h"
#include "untDBGrid.h"
#include "untDataSet.h"
#include "untSimpleBase.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

class DataSetTest : public BackendTest {
protected:
    // Owner defaults to a null QVariant, so a warehouse added without an owner is stored with a
    // null Owner.
    void addWarehouse(const QString &id, const QString &name, const QVariant &owner = QVariant()) {
        db().exec(QStringLiteral("insert into Ck (ID, Name, Owner) values (?, ?, ?)"), {id, name, owner});
    }
    // Returns the first column of the first row as an int, so a null result counts as 0.
    int countRows(const QString &sql, const QVariantList &values = {}) {
        return db().scalar(sql, values).toInt();
    }
    // A data set over the warehouses, ordered by code.
    std::unique_ptr<TDataSet> warehouses(bool cached = false) {
        auto ds = std::make_unique<TDataSet>();
        ds->setSql(QStringLiteral("select * from Ck order by ID"));
        // Immediate sets write each post, delete and edit straight to the database; cached ones
        // hold them until applyUpdates.
        ds->setCachedUpdates(cached);
        ds->open();
        return ds;
    }
    // Reads each row by index through rowValue instead of stepping with next(). rowCount is used
    // rather than recordCount because it also counts a new row that has not been posted yet.
    QStringList column(TDataSet &ds, const QString &field) {
        QStringList values;
        for (int row = 0; row < ds.rowCount(); ++row)
            values << ds.rowValue(row, ds.fieldIndex(field)).toString();
        return values;
    }
};

// Field names resolve whatever their case: "name" and "CREATIME" both find their columns. The
// Default column must load as a real bool, not as an integer.
TEST_P(DataSetTest, OpensRowsWithTypedValuesAndFieldsByAnyCase) {
    addWarehouse(QStringLiteral("001"), QStringLiteral("原料库"));
    // Default is bracket-quoted because it is an SQL keyword. The date-time is passed as a bound
    // value, so the back-end's own date format never appears in the text.
    db().exec(QStringLiteral("update Ck set [Default] = 1, Creatime = ? where ID = '001'"),
              {QDateTime(QDate(2024, 3, 5), QTime(8, 30))});
    addWarehouse(QStringLiteral("002"), QStringLiteral("成品库"));
    auto ds = warehouses();
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(ds->recordCount(), 2);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("name")).asString(), QStringLiteral("原料库"));
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Default")).value().typeId(), QMetaType::Bool);
    EXPECT_TRUE(ds->fieldByName(QStringLiteral("Default")).asBoolean());
    EXPECT_EQ(ds->fieldByName(QStringLiteral("CREATIME")).asDateTime(),
              QDateTime(QDate(2024, 3, 5), QTime(8, 30)));
    ds->next();
    // The second warehouse never set Default or Creatime. The bool still reads false, while the
    // date-time reads as null.
    EXPECT_FALSE(ds->fieldByName(QStringLiteral("Default")).asBoolean());
    EXPECT_TRUE(ds->fieldByName(QStringLiteral("Creatime")).isNull());
    // An unknown name throws instead of returning an empty field.
    EXPECT_THROW(ds->fieldByName(QStringLiteral("NoSuchField")), DataSetError);
}

TEST_P(DataSetTest, BoundValuesAndAppendedLinesFilterTheRows) {
    addWarehouse(QStringLiteral("001"), QStringLiteral("原料库"));
    // The apostrophe and the percent sign travel as a bound value, so neither quoting nor
    // LIKE-style wildcards affect the match.
    addWarehouse(QStringLiteral("002"), QStringLiteral("O'Neil 100%"));
    TDataSet ds;
    ds.setSql(QStringLiteral("select * from Ck"));
    // addSql appends a line to the statement together with the values for its own placeholders.
    ds.addSql(QStringLiteral("where Name = ?"), {QStringLiteral("O'Neil 100%")});
    ds.open();
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.value(QStringLiteral("ID")).toString(), QStringLiteral("002"));
    ds.close();
    // Drops every line after the first, together with their bound values. The reopened set
    // therefore sees both warehouses again: 2 rows.
    ds.keepFirstSqlLine();
    EXPECT_TRUE(ds.sqlValues().isEmpty());
    ds.open();
    EXPECT_EQ(ds.recordCount(), 2);
}

// On post, the data set learns the value of the No counter from the database. Later edits and
// deletes then find the row by that learned No.
TEST_P(DataSetTest, ImmediatePostWritesAndInsertLearnsTheCounter) {
    TDataSet lines;
    // The bound ID matches no line at the start; the count of 0 at the end of the test relies on
    // the table starting empty.
    lines.setSql(QStringLiteral("select * from WlrkList where ID = ?"), {QStringLiteral("RK0001")});
    lines.open();
    lines.append();
    lines.setValue(QStringLiteral("ID"), QStringLiteral("RK0001"));
    lines.setValue(QStringLiteral("StuffID"), QStringLiteral("A1"));
    lines.setValue(QStringLiteral("Amount"), 2.5);
    lines.post();
    const qlonglong no = lines.value(QStringLiteral("No")).toLongLong();
    EXPECT_GT(no, 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select StuffID from WlrkList where [No] = ?"), {no}).toString(),
              QStringLiteral("A1"));
    // Unassigned columns keep their defaults: booleans 0, numbers 0.
    EXPECT_EQ(db().scalar(QStringLiteral("select [Cancel] from WlrkList where [No] = ?"), {no}).toInt(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select UnitPrice from WlrkList where [No] = ?"), {no}).toDouble(),
              0.0);

    // Editing after the post targets the row through its learned No, which is why the update
    // reaches the same line.
    lines.edit();
    lines.setValue(QStringLiteral("Amount"), 4);
    lines.post();
    EXPECT_EQ(db().scalar(QStringLiteral("select Amount from WlrkList where [No] = ?"), {no}).toDouble(),
              4.0);
    // Deletes from the database immediately, because the set is not cached.
    lines.deleteRecord();
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from WlrkList")), 0);
}

// A null bool must never reach the database as null. Both the insert path and the update path have
// to turn it into 0.
TEST_P(DataSetTest, ABooleanSetToNullIsStoredAsFalse) {
    TDataSet ds;
    ds.setSql(QStringLiteral("select * from Employee where ID = ''"));
    ds.open();
    ds.append();
    ds.setValue(QStringLiteral("ID"), QStringLiteral("0001"));
    ds.setValue(QStringLiteral("Stop"), true);
    ds.setValue(QStringLiteral("Stop"), QVariant());
    ds.post();
    EXPECT_EQ(db().scalar(QStringLiteral("select [Stop] from Employee where ID = '0001'")).toInt(), 0);
    // Setting true and posting first makes the second null a real change on the update path, not
    // only on insert.
    ds.edit();
    ds.setValue(QStringLiteral("Stop"), true);
    ds.post();
    ds.edit();
    ds.setValue(QStringLiteral("Stop"), QVariant());
    ds.post();
    EXPECT_EQ(db().scalar(QStringLiteral("select [Stop] from Employee where ID = '0001'")).toInt(), 0);
}

// post locates the row by the code it was loaded with (001), not the edited one. The row is
// therefore renamed in place rather than inserted under 009.
TEST_P(DataSetTest, AChangedCodeIsWrittenToTheRowOfTheStoredCode) {
    addWarehouse(QStringLiteral("001"), QStringLiteral("原料库"));
    auto ds = warehouses();
    ds->edit();
    ds->setValue(QStringLiteral("ID"), QStringLiteral("009"));
    ds->setValue(QStringLiteral("Name"), QStringLiteral("新库"));
    ds->post();
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from Ck where ID = '001'")), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select Name from Ck where ID = '009'")).toString(),
              QStringLiteral("新库"));
}

TEST_P(DataSetTest, ARowChangedElsewhereIsNotOverwrittenSilently) {
    addWarehouse(QStringLiteral("001"), QStringLiteral("原料库"));
    auto ds = warehouses();
    // The row vanishes behind the data set's back between open and post.
    db().exec(QStringLiteral("delete from Ck"));
    ds->edit();
    ds->setValue(QStringLiteral("Name"), QStringLiteral("新库"));
    // The update finds no row to change, so post throws. The set stays in Edit, so the user's
    // typed name is not lost.
    EXPECT_THROW(ds->post(), DataSetError);
    EXPECT_EQ(ds->state(), DataSetState::Edit);
}

// corp has no key, so the row is found by its loaded values. The count of 1 shows that the update
// neither missed the row nor added a second one.
TEST_P(DataSetTest, ATableWithoutKeyIsUpdatedByItsStoredValues) {
    TDataSet corp;
    corp.setSql(QStringLiteral("select * from corp"));
    corp.open();
    ASSERT_EQ(corp.recordCount(), 1);
    corp.edit();
    corp.setValue(QStringLiteral("Address"), QStringLiteral("北京路1号"));
    corp.post();
    EXPECT_EQ(db().scalar(QStringLiteral("select Address from Corp")).toString(),
              QStringLiteral("北京路1号"));
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from Corp")), 1);
}

// Three kinds of pending change are queued: a modify of 001, a delete of 002 and an insert of 003.
// None reaches the database until applyUpdates.
TEST_P(DataSetTest, CachedUpdatesWaitForApplyAndFollowTheCallersTransaction) {
    addWarehouse(QStringLiteral("001"), QStringLiteral("原料库"));
    addWarehouse(QStringLiteral("002"), QStringLiteral("成品库"));
    auto ds = warehouses(true);
    ds->edit();
    ds->setValue(QStringLiteral("Name"), QStringLiteral("改名库"));
    ds->post();
    ds->next();
    ds->deleteRecord();
    ds->append();
    ds->setValue(QStringLiteral("ID"), QStringLiteral("003"));
    ds->setValue(QStringLiteral("Name"), QStringLiteral("新库"));
    ds->post();
    EXPECT_TRUE(ds->hasPendingUpdates());
    EXPECT_EQ(db().scalar(QStringLiteral("select Name from Ck where ID = '001'")).toString(),
              QStringLiteral("原料库"));

    // Written inside a transaction that then rolls back: nothing stays, and the changes are pending again.
    {
        // The savepoint is taken before applying. Once the database transaction is rolled back,
        // the data set's pending list can be restored to match it.
        const auto mark = ds->savepoint();
        Transaction t(db());
        ds->applyUpdates();
        EXPECT_FALSE(ds->hasPendingUpdates());
        // The rows are 001 and 002, then 002 is removed and 003 added, which leaves 2.
        EXPECT_EQ(countRows(QStringLiteral("select count(*) from Ck")), 2);
        t.rollback();
        // applyUpdates cleared the pending list, as the check above shows. Without this step the
        // data set would treat changes that the database has just undone as written.
        ds->rollbackTo(*mark);
    }
    EXPECT_EQ(db().scalar(QStringLiteral("select Name from Ck where ID = '001'")).toString(),
              QStringLiteral("原料库"));
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from Ck where ID = '002'")), 1);
    EXPECT_TRUE(ds->hasPendingUpdates());

    {
        Transaction t(db());
        ds->applyUpdates();
        // This time the same three changes are committed, so rename, delete and insert all show in
        // Ck.
        t.commit();
    }
    EXPECT_EQ(db().scalar(QStringLiteral("select Name from Ck where ID = '001'")).toString(),
              QStringLiteral("改名库"));
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from Ck where ID = '002'")), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select Name from Ck where ID = '003'")).toString(),
              QStringLiteral("新库"));
    EXPECT_FALSE(ds->hasPendingUpdates());
}

// The first insert (002) is valid and the second repeats the existing code 001, so the batch fails
// part-way through.
TEST_P(DataSetTest, AFailedApplyMarksNothingWritten) {
    addWarehouse(QStringLiteral("001"), QStringLiteral("原料库"));
    auto ds = warehouses(true);
    ds->append();
    ds->setValue(QStringLiteral("ID"), QStringLiteral("002"));
    ds->post();
    ds->append();
    ds->setValue(QStringLiteral("ID"), QStringLiteral("001")); // duplicate code
    ds->post();
    EXPECT_ANY_THROW(ds->applyUpdates());
    EXPECT_TRUE(ds->hasPendingUpdates());
    // Without an enclosing transaction, even the valid 002 insert is undone, so the table still
    // holds only 001.
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from Ck")), 1); // its own transaction rolled back
    // cancelUpdates discards both appended rows, so recordCount returns to the single loaded
    // warehouse.
    ds->cancelUpdates();
    EXPECT_EQ(ds->recordCount(), 1);
    EXPECT_FALSE(ds->hasPendingUpdates());
}

// Two posts of the same row still leave one Modified entry. Its stored side is the database value
// from before the first edit, not the value from the previous post.
TEST_P(DataSetTest, OldValuesShowTheStoredRowUntilApplied) {
    addWarehouse(QStringLiteral("001"), QStringLiteral("原料库"));
    auto ds = warehouses(true);
    ds->edit();
    ds->setValue(QStringLiteral("Name"), QStringLiteral("甲"));
    ds->post();
    ds->edit();
    ds->setValue(QStringLiteral("Name"), QStringLiteral("乙"));
    ds->post();
    EXPECT_EQ(ds->oldValue(QStringLiteral("Name")).toString(), QStringLiteral("原料库"));
    EXPECT_EQ(ds->updateStatus(), UpdateStatus::Modified);

    QList<UpdateStatus> seen;
    // Each pending row is reported once, with its status, its stored values and its current
    // values.
    ds->forEachPendingChange([&](UpdateStatus status, const RowView &stored, const RowView &current) {
        seen << status;
        EXPECT_EQ(stored.value(QStringLiteral("Name")).toString(), QStringLiteral("原料库"));
        EXPECT_EQ(current.value(QStringLiteral("Name")).toString(), QStringLiteral("乙"));
    });
    EXPECT_EQ(seen, QList<UpdateStatus>{UpdateStatus::Modified});

    ds->applyUpdates();
    // Applying makes the written values the new stored ones, so oldValue now returns 乙.
    EXPECT_EQ(ds->oldValue(QStringLiteral("Name")).toString(), QStringLiteral("乙"));
    ds->deleteRecord();
    int deletedSeen = 0;
    // For a deleted row the stored side keeps the values last written, while every current value
    // reads as null.
    ds->forEachPendingChange([&](UpdateStatus status, const RowView &stored, const RowView &current) {
        ++deletedSeen;
        EXPECT_EQ(status, UpdateStatus::Deleted);
        EXPECT_EQ(stored.value(QStringLiteral("Name")).toString(), QStringLiteral("乙"));
        EXPECT_TRUE(current.value(QStringLiteral("Name")).isNull());
    });
    EXPECT_EQ(deletedSeen, 1);
}

TEST_P(DataSetTest, CancelUpdatesGivesAChangedRowItsStoredValuesBack) {
    addWarehouse(QStringLiteral("001"), QStringLiteral("原料库"));
    auto ds = warehouses(true);
    // The grid watches the set through a TDataSource. The test checks that cancelUpdates restores
    // the value in the data set and also refreshes what the grid's model shows.
    TDBGrid grid;
    TDataSource source;
    source.setDataSet(ds.get());
    grid.setDataSource(&source);
    grid.setColumns({TColumn(QStringLiteral("Name"), QStringLiteral("名称"))});
    ds->edit();
    ds->setValue(QStringLiteral("Name"), QStringLiteral("改过"));
    ds->post();
    ds->cancelUpdates();
    EXPECT_EQ(ds->value(QStringLiteral("Name")).toString(), QStringLiteral("原料库"));
    EXPECT_EQ(grid.model()->index(0, 0).data().toString(), QStringLiteral("原料库"));
    EXPECT_EQ(ds->updateStatus(), UpdateStatus::Unmodified);
    EXPECT_FALSE(ds->hasPendingUpdates());
}

// A cached insert has no counter until it is written. applyUpdates must fetch one per row and
// store it back into that row.
TEST_P(DataSetTest, CachedInsertLearnsItsCounterOnApply) {
    TDataSet lines;
    lines.setSql(QStringLiteral("select * from WlrkList where ID = ?"), {QStringLiteral("RK0001")});
    lines.setCachedUpdates(true);
    lines.open();
    for (const char *item : {"A1", "A2"}) {
        lines.append();
        lines.setValue(QStringLiteral("ID"), QStringLiteral("RK0001"));
        lines.setValue(QStringLiteral("StuffID"), QString::fromLatin1(item));
        lines.post();
    }
    // The cursor is on the second appended row, and its No is still null before the apply.
    EXPECT_TRUE(lines.value(QStringLiteral("No")).isNull());
    lines.applyUpdates();
    lines.first();
    const qlonglong first = lines.value(QStringLiteral("No")).toLongLong();
    lines.next();
    const qlonglong second = lines.value(QStringLiteral("No")).toLongLong();
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(db().scalar(QStringLiteral("select StuffID from WlrkList where [No] = ?"), {second}).toString(),
              QStringLiteral("A2"));
    // The learned key finds the row again for a change.
    lines.edit();
    lines.setValue(QStringLiteral("Amount"), 7);
    lines.post();
    lines.applyUpdates();
    EXPECT_EQ(db().scalar(QStringLiteral("select Amount from WlrkList where [No] = ?"), {second}).toDouble(),
              7.0);
}

// Cached changes of many rows are written together: each row gets its own values in every changed
// column (dates, numbers, texts and nulls), rows changing other columns keep theirs, and a row that
// another user deleted meanwhile fails the whole write.
TEST_P(DataSetTest, CachedChangesOfManyRowsEachKeepTheirOwnValues) {
    // Six lines are inserted and applied first, so every later change is a Modified row with a
    // known No.
    TDataSet lines;
    lines.setSql(QStringLiteral("select * from WlrkList where ID = ? order by [No]"),
                 {QStringLiteral("RK0002")});
    lines.setCachedUpdates(true);
    lines.open();
    for (int i = 0; i < 6; ++i) {
        lines.append();
        lines.setValue(QStringLiteral("ID"), QStringLiteral("RK0002"));
        lines.setValue(QStringLiteral("StuffID"), QStringLiteral("B%1").arg(i));
        lines.setValue(QStringLiteral("Amount"), i);
        lines.setValue(QStringLiteral("Note"), QStringLiteral("旧%1").arg(i));
        lines.post();
    }
    lines.applyUpdates();
    const QDateTime day(QDate(2024, 5, 6), QTime(7, 8, 9));
    int row = 0;
    // Every row changes Amount, Date and Note. Row 2 sets Note to null and only row 4 changes
    // UnitPrice. For example, row 3 gets Amount 13.5, date 2024-05-09 07:08:09 and note 新3.
    for (lines.first(); !lines.eof(); lines.next(), ++row) {
        lines.edit();
        lines.setValue(QStringLiteral("Amount"), 10.5 + row);
        lines.setValue(QStringLiteral("Date"), day.addDays(row));
        lines.setValue(QStringLiteral("Note"),
                       row == 2 ? QVariant() : QVariant(QStringLiteral("新%1").arg(row)));
        if (row == 4)
            lines.setValue(QStringLiteral("UnitPrice"), 3.25);
        lines.post();
    }
    lines.applyUpdates();
    QSqlQuery q = db().exec(
        QStringLiteral(
            "select StuffID, [Amount], [Date], Note, UnitPrice from WlrkList where ID = ? order by [No]"),
        {QStringLiteral("RK0002")});
    for (row = 0; q.next(); ++row) {
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("B%1").arg(row));
        EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 10.5 + row);
        // The raw query bypasses the data set, so the date column is converted with the dialect's
        // fromDb before it is compared with the QDateTime.
        EXPECT_EQ(db().dialect().fromDb(q.value(2), true).toDateTime(), day.addDays(row));
        EXPECT_EQ(q.value(3).isNull(), row == 2);
        if (row != 2) {
            EXPECT_EQ(q.value(3).toString(), QStringLiteral("新%1").arg(row));
        }
        // Rows that never set UnitPrice must keep the 0 they were inserted with, even though row
        // 4's 3.25 goes out in the same write.
        EXPECT_EQ(q.value(4).toDouble(), row == 4 ? 3.25 : 0.0);
    }
    EXPECT_EQ(row, 6);

    // All six rows get a pending Amount of 1. Row B3 is then deleted directly, so its update will
    // find no row.
    for (lines.first(); !lines.eof(); lines.next()) {
        lines.edit();
        lines.setValue(QStringLiteral("Amount"), 1);
        lines.post();
    }
    db().exec(QStringLiteral("delete from WlrkList where StuffID = 'B3'"));
    {
        Transaction tx(db());
        EXPECT_THROW(lines.applyUpdates(), DataSetError);
    }
    // No row carries Amount 1 afterwards, so not even the rows written before B3 kept their
    // change.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from WlrkList where [Amount] = 1")).toInt(), 0);
}

// The handler mends the duplicate code and asks for a retry, so the first post succeeds after one
// call. The second duplicate gets Abort.
TEST_P(DataSetTest, PostErrorHandlerDecidesBetweenFailAbortAndRetry) {
    addWarehouse(QStringLiteral("001"), QStringLiteral("原料库"));
    auto ds = warehouses();
    int calls = 0;
    ds->onPostError = [&](TDataSet &set, const std::exception &) {
        ++calls;
        if (calls == 1) {
            set.setValue(QStringLiteral("ID"), QStringLiteral("002")); // mend the input and try again
            return DataAction::Retry;
        }
        return DataAction::Abort;
    };
    ds->append();
    ds->setValue(QStringLiteral("ID"), QStringLiteral("001"));
    ds->post();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from Ck where ID = '002'")), 1);

    ds->append();
    ds->setValue(QStringLiteral("ID"), QStringLiteral("001"));
    ds->setValue(QStringLiteral("Name"), QStringLiteral("重复"));
    // Abort raises EAbort instead of the database error. The row stays in Insert with the typed
    // name, so the screen can keep the input.
    EXPECT_THROW(ds->post(), EAbort);
    EXPECT_EQ(ds->state(), DataSetState::Insert);
    EXPECT_EQ(ds->value(QStringLiteral("Name")).toString(), QStringLiteral("重复"));

    // With no handler, the database error itself propagates, and the row again stays in Insert.
    ds->onPostError = nullptr;
    EXPECT_ANY_THROW(ds->post());
    EXPECT_EQ(ds->state(), DataSetState::Insert);
}

TEST_P(DataSetTest, RequiredFieldRefusesEmptyTextThroughThePostErrorEvent) {
    auto ds = warehouses();
    // A whitespace-only ID counts as empty for a required field. The failure goes through
    // onPostError like a database error, and Fail makes post throw DataSetError.
    ds->setRequired(QStringLiteral("ID"));
    bool reported = false;
    ds->onPostError = [&](TDataSet &, const std::exception &) {
        reported = true;
        return DataAction::Fail;
    };
    ds->append();
    ds->setValue(QStringLiteral("ID"), QStringLiteral("  "));
    EXPECT_THROW(ds->post(), DataSetError);
    EXPECT_TRUE(reported);
    // The check fails before anything is written, so Ck stays empty.
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from Ck")), 0);
}

TEST_P(DataSetTest, DateTimesRoundTripThroughTheDatabase) {
    TDataSet ds;
    ds.setSql(QStringLiteral("select * from Employee where ID = ''"));
    ds.open();
    ds.append();
    ds.setValue(QStringLiteral("ID"), QStringLiteral("0001"));
    ds.setValue(QStringLiteral("Birthday"), QDate(1990, 2, 28));
    ds.setValue(QStringLiteral("Creatime"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123)));
    ds.post();
    ds.close();
    ds.setSql(QStringLiteral("select * from Employee"));
    ds.open();
    // The date-only value comes back as a date-time at midnight.
    EXPECT_EQ(ds.value(QStringLiteral("Birthday")).toDateTime(), QDateTime(QDate(1990, 2, 28), QTime(0, 0)));
    EXPECT_EQ(ds.value(QStringLiteral("Creatime")).toDateTime(),
              QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123)));
}

// Whatever form a value comes in (a number, text, the stored date-time text or another), the
// loaded row holds it as its field's type says; null stays null and empty text stays empty text.
TEST_P(DataSetTest, LoadedValuesTakeTheTypeOfTheirField) {
    // One Stuff row gives every case exactly one loaded row to read.
    db().exec(QStringLiteral("insert into Stuff (ID, Name) values ('A1', 'x')"));
    const QDateTime morning(QDate(2024, 3, 5), QTime(8, 30));
    struct Case {
        const char *field; // a column of Stuff: the field's type comes from it
        const char *expression;
        QVariant expected;
    } cases[] = {
        {"Stop", "1", true},
        {"Stop", "0", false},
        {"Stop", "'1'", true},
        {"Kczx", "3", 3.0},
        {"Kczx", "1.5", 1.5},
        {"Kczx", "'2.5'", 2.5},
        {"Sjrksj", "'2024-03-05T08:30:00.000'", morning},
        {"Sjrksj", "'2024-03-05 08:30:00'", morning},
        {"Name", "'原料'", QStringLiteral("原料")},
        {"Name", "''", QString(QLatin1String(""))},
        {"Name", "null", QVariant()},
    };
    // The cases are copied into a vector so that a back-end-specific case can be appended.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // A bare date in a date-time column of the file (the server never sends date-times as text).
    if (!isPostgres())
        all.push_back({"Sjrksj", "'2024-03-05'", QDateTime(QDate(2024, 3, 5), QTime(0, 0))});
    for (const Case &c : all) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.expression);
        TDataSet ds;
        // Each expression is aliased with a Stuff column name, so the field takes that column's
        // type and the value must be converted to it. For example, the text '2.5' in Kczx must
        // load as the double 2.5.
        ds.setSql(QStringLiteral("select ID, %1 as %2 from Stuff")
                      .arg(QString::fromUtf8(c.expression), QLatin1String(c.field)));
        ds.open();
        const QVariant v = ds.value(QString::fromLatin1(c.field));
        // For a null expectation only nullness is checked, so a loaded null may carry any type id.
        if (c.expected.isNull()) {
            EXPECT_TRUE(v.isNull());
            continue;
        }
        EXPECT_FALSE(v.isNull());
        // The type id is checked separately, so Kczx loaded from the literal 3 must come back as a
        // double and not merely compare equal.
        EXPECT_EQ(v.typeId(), c.expected.typeId());
        EXPECT_EQ(v, c.expected);
    }
}

// DataSetTest is instantiated through the project's back-end macro, while LocalDataSetTest below
// is instantiated for SQLite only.
WARV_INSTANTIATE_BACKENDS(DataSetTest);

// ---- Behaviour that does not depend on the back-end (SQLite only) ---------------------------------

class LocalDataSetTest : public DataSetTest {
protected:
    // The rows are inserted out of code order, and Owner mixes case (Li and li) and includes a
    // null. The unsorted load order 003, 001, 004, 002, 005 is what later tests expect to see
    // back.
    void SetUp() override {
        DataSetTest::SetUp();
        const char *rows[][3] = {{"003", "张三库", "wang"},
                                 {"001", "李四库", "Li"},
                                 {"004", "王五库", nullptr},
                                 {"002", "阿库", "li"},
                                 {"005", "bc", "zhao"}};
        for (const auto &r : rows)
            addWarehouse(QString::fromLatin1(r[0]), QString::fromUtf8(r[1]),
                         r[2] ? QVariant(QString::fromLatin1(r[2])) : QVariant());
        ds.setSql(QStringLiteral("select * from Ck"));
        ds.open();
    }
    // The open warehouse set that every LocalDataSetTest case starts from, positioned on 003.
    TDataSet ds;
};

// The stateChanged signal is logged between the before and after events. This shows, for example,
// that onNewRecord runs once the set is already in Insert, and that a delete causes no state
// change.
TEST_P(LocalDataSetTest, EventsFireInTheOrderTheScreensRelyOn) {
    QStringList log;
    auto record = [&](const char *name) {
        return [&log, name](TDataSet &) {
            log << QString::fromLatin1(name);
        };
    };
    ds.beforeInsert = record("beforeInsert");
    ds.onNewRecord = record("onNewRecord");
    ds.afterInsert = record("afterInsert");
    ds.beforeEdit = record("beforeEdit");
    ds.afterEdit = record("afterEdit");
    ds.beforePost = record("beforePost");
    ds.afterPost = record("afterPost");
    ds.beforeCancel = record("beforeCancel");
    ds.afterCancel = record("afterCancel");
    ds.beforeDelete = record("beforeDelete");
    ds.afterDelete = record("afterDelete");
    ds.beforeScroll = record("beforeScroll");
    ds.afterScroll = record("afterScroll");
    ds.afterOpen = record("afterOpen");
    ds.afterClose = record("afterClose");
    // Logs each state change so its position among the named events can be checked.
    QObject::connect(&ds, &TDataSet::stateChanged, [&] { log << QStringLiteral("state"); });

    ds.append();
    EXPECT_EQ(log, QStringList({"beforeInsert", "beforeScroll", "state", "onNewRecord", "afterInsert",
                                "afterScroll"}));
    log.clear();
    ds.setValue(QStringLiteral("ID"), QStringLiteral("009"));
    ds.post();
    EXPECT_EQ(log, QStringList({"beforePost", "state", "afterPost"}));
    log.clear();
    ds.edit();
    ds.cancel();
    EXPECT_EQ(log, QStringList({"beforeEdit", "state", "afterEdit", "beforeCancel", "state", "afterCancel"}));
    log.clear();
    ds.deleteRecord();
    EXPECT_EQ(log, QStringList({"beforeDelete", "beforeScroll", "afterDelete", "afterScroll"}));
    log.clear();
    ds.close();
    ds.open();
    // Closing and reopening each change state. afterScroll follows afterOpen because the cursor
    // lands on the first row.
    EXPECT_EQ(log, QStringList({"state", "afterClose", "state", "afterOpen", "afterScroll"}));
}

TEST_P(LocalDataSetTest, BrowseCheckDropsAnUntouchedNewRowAndPostsATouchedOne) {
    // A default set in afterInsert must not count as the user touching the row.
    ds.afterInsert = [](TDataSet &set) {
        set.setValue(QStringLiteral("ID"), QStringLiteral("999"));
    };
    ds.append();
    // rowCount already includes the unposted row (5 + 1), while recordCount does not.
    EXPECT_EQ(ds.rowCount(), 6);
    EXPECT_EQ(ds.recordCount(), 5); // the new row counts once posted
    EXPECT_FALSE(ds.modified());    // defaults of the after-insert event are not a modification
    // The untouched row is discarded, so the count stays at 6 instead of growing to 7.
    ds.append();                    // drops the untouched row, starts another
    EXPECT_EQ(ds.rowCount(), 6);
    ds.setValue(QStringLiteral("Name"), QStringLiteral("新库"));
    // Moving the cursor posts the touched row, which carries the 999 from afterInsert into the
    // table.
    ds.first(); // posts the touched row
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from Ck where ID = '999'")), 1);
    EXPECT_EQ(ds.recordCount(), 6);
}

TEST_P(LocalDataSetTest, EditOnAnEmptyDataSetAppends) {
    TDataSet empty;
    empty.setSql(QStringLiteral("select * from Ck where ID = ''"));
    empty.open();
    // With no row to edit, edit starts an insert instead.
    empty.edit();
    EXPECT_EQ(empty.state(), DataSetState::Insert);
}

TEST_P(LocalDataSetTest, SortsLocallyKeepingTheCurrentRow) {
    // Positions on 004 first so the test can check that the cursor follows that row through the
    // resort.
    ASSERT_TRUE(ds.locate(QStringLiteral("ID"), QStringLiteral("004")));
    ds.setSort(QStringLiteral("ID DESC"));
    EXPECT_EQ(column(ds, QStringLiteral("ID")), QStringList({"005", "004", "003", "002", "001"}));
    EXPECT_EQ(ds.value(QStringLiteral("ID")).toString(), QStringLiteral("004"));
    // Latin text first, Chinese names in pinyin order, letters without regard to case, empty values first.
    ds.setSort(QStringLiteral("Name ASC"));
    EXPECT_EQ(column(ds, QStringLiteral("Name")), QStringList({"bc", "阿库", "李四库", "王五库", "张三库"}));
    ds.setSort(QStringLiteral("Owner ASC, ID DESC"));
    // Owner sorts case-insensitively with nulls first: 004 (null), then li and Li tie and ID DESC
    // puts 002 before 001, then 003 (wang) and 005 (zhao).
    EXPECT_EQ(column(ds, QStringLiteral("ID")), QStringList({"004", "002", "001", "003", "005"}));
    ds.setSort(QString());
    // An empty sort text restores the load order.
    EXPECT_EQ(column(ds, QStringLiteral("ID")), QStringList({"003", "001", "004", "002", "005"}));
    // A sort on a missing field throws rather than being ignored.
    EXPECT_THROW(ds.setSort(QStringLiteral("Nothing ASC")), DataSetError);
}

TEST_P(LocalDataSetTest, SortOfAClosedDataSetOnlyRemembersTheText) {
    ds.close();
    EXPECT_NO_THROW(ds.setSort(QStringLiteral("Name ASC")));
    ds.open();
    // The remembered sort is applied on open: 张三库 ends the Name order shown above.
    EXPECT_EQ(column(ds, QStringLiteral("Name")).last(), QStringLiteral("张三库"));
}

TEST_P(LocalDataSetTest, LocateMatchesWholeOrPartialValuesOnOneOrMoreFields) {
    struct Case {
        const char *fields;
        QVariantList values;
        LocateOptions options;
        const char *expectId; // nullptr: not found, the cursor stays
    };
    // The default options are case-sensitive, so LI misses both Li and li. The first flag lets LI
    // match 001's Li, the first hit in load order. The second lets "zh" match the start of zhao.
    // Several fields are separated by semicolons, and a null value finds the null owner 004.
    const Case cases[] = {
        {"ID", {QStringLiteral("002")}, {}, "002"},
        {"Owner", {QStringLiteral("LI")}, {}, nullptr},
        {"Owner", {QStringLiteral("LI")}, {true, false}, "001"},
        {"Owner", {QStringLiteral("zh")}, {false, true}, "005"},
        {"Owner;ID", {QStringLiteral("li"), QStringLiteral("002")}, {}, "002"},
        {"Owner", {QVariant()}, {}, "004"},
    };
    for (const Case &c : cases) {
        // Each case starts from row 003, which is therefore where a failed locate must leave the
        // cursor.
        ds.first();
        const bool found = ds.locate(QString::fromLatin1(c.fields), c.values, c.options);
        EXPECT_EQ(found, c.expectId != nullptr) << c.fields;
        EXPECT_EQ(ds.value(QStringLiteral("ID")).toString(),
                  QString::fromLatin1(c.expectId ? c.expectId : "003"))
            << c.fields;
    }
}

TEST_P(LocalDataSetTest, FilterHidesRowsUntilSwitchedOff) {
    ds.setFilter(
        [](const RowView &row) { return row.value(QStringLiteral("ID")).toString() > QLatin1String("002"); });
    ds.setFiltered(true);
    EXPECT_EQ(ds.recordCount(), 3);
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 5);
}

TEST_P(LocalDataSetTest, CalculatedAndLookupFieldsFollowTheirRow) {
    TDataSet names;
    names.setSql(QStringLiteral("select ID, Name from Ck"));
    names.open();
    TDataSet ds2;
    // Both fields are declared before setSql and open.
    ds2.addCalculatedField(QStringLiteral("Label"), FieldType::String, [](const RowView &row) {
        return QVariant(row.value(QStringLiteral("ID")).toString() + QLatin1Char('-') +
                        row.value(QStringLiteral("Owner")).toString());
    });
    // Maps Owner to names.ID and shows that row's Name. Owner 003 therefore shows 张三库.
    ds2.addLookupField(QStringLiteral("WarehouseName"), {QStringLiteral("Owner")}, &names,
                       {QStringLiteral("ID")}, QStringLiteral("Name"));
    ds2.setSql(QStringLiteral("select * from Ck order by ID"));
    ds2.open();
    // The set is ordered by ID, so the first row is 001, whose owner is Li.
    EXPECT_EQ(ds2.value(QStringLiteral("Label")).toString(), QStringLiteral("001-Li"));
    ds2.edit();
    ds2.setValue(QStringLiteral("Owner"), QStringLiteral("003"));
    EXPECT_EQ(ds2.value(QStringLiteral("Label")).toString(), QStringLiteral("001-003"));
    EXPECT_EQ(ds2.value(QStringLiteral("WarehouseName")).toString(), QStringLiteral("张三库"));
    // Choosing the look-up value writes its key.
    ds2.setValue(QStringLiteral("WarehouseName"), QStringLiteral("阿库"));
    EXPECT_EQ(ds2.value(QStringLiteral("Owner")).toString(), QStringLiteral("002"));
    // A calculated field is read-only, so writing to it throws.
    EXPECT_THROW(ds2.setValue(QStringLiteral("Label"), QStringLiteral("x")), DataSetError);
}

TEST_P(LocalDataSetTest, FieldChangeEventFiresOncePerRealChange) {
    int changes = 0;
    // The handler fires only when the value really differs: the repeated 新 and the change to Owner
    // add nothing.
    ds.setOnChange(QStringLiteral("Name"), [&](TDataSet &) { ++changes; });
    ds.edit();
    ds.setValue(QStringLiteral("Name"), QStringLiteral("新"));
    ds.setValue(QStringLiteral("Name"), QStringLiteral("新"));
    ds.setValue(QStringLiteral("Owner"), QStringLiteral("x"));
    EXPECT_EQ(changes, 1);
    ds.cancel();
    // Writing outside Edit or Insert throws instead of starting an edit.
    EXPECT_THROW(ds.setValue(QStringLiteral("Name"), QStringLiteral("browse")), DataSetError);
}

TEST_P(LocalDataSetTest, DisabledControlsHearOneResetAfterTheWalk) {
    QSignalSpy moves(&ds, &TDataSet::cursorMoved);
    QSignalSpy resets(&ds, &TDataSet::dataSetChanged);
    int scrolls = 0;
    ds.afterScroll = [&](TDataSet &) {
        ++scrolls;
    };
    {
        // While this guard lives, cursor moves are not signalled to controls.
        ControlsDisabled quiet(&ds);
        for (ds.first(); !ds.eof(); ds.next()) {
        }
        EXPECT_EQ(moves.count(), 0);
    }
    // On release the controls get one reset plus one cursor move, not one per row walked.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(moves.count(), 1);
    // afterScroll still fires during the walk, because only notifications to controls are held
    // back.
    EXPECT_GE(scrolls, 5); // the data set's own events still run
}

TEST_P(LocalDataSetTest, SavepointBringsBackTheRecordBeingEdited) {
    ds.setCachedUpdates(true);
    ds.append();
    ds.setValue(QStringLiteral("ID"), QStringLiteral("777"));
    // The savepoint is taken while the new row is still being inserted, so it records the Insert
    // state and the typed 777.
    const auto mark = ds.savepoint();
    ds.post();
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    ds.rollbackTo(*mark);
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    EXPECT_EQ(ds.value(QStringLiteral("ID")).toString(), QStringLiteral("777"));
    // After rolling back, the row is again unposted: recordCount is back to the 5 loaded rows.
    EXPECT_EQ(ds.recordCount(), 5);
    ds.cancel();
    // Cancelling the restored insert discards the row entirely.
    EXPECT_EQ(ds.rowCount(), 5);
}

TEST_P(LocalDataSetTest, MovingPastTheEndsSetsTheFlags) {
    ds.last();
    // last() raises eof at once, while next() onto the last row does not, raising it only on a
    // further next(). That is why the walk below counts all five rows.
    EXPECT_TRUE(ds.eof());
    ds.next();
    EXPECT_TRUE(ds.eof());
    // A next() past the end leaves the cursor on the last row. recNo is zero-based, so that row is
    // 4.
    EXPECT_EQ(ds.recNo(), 4);
    ds.first();
    EXPECT_TRUE(ds.bof());
    EXPECT_FALSE(ds.eof());
    ds.prior();
    EXPECT_TRUE(ds.bof());
    // A prior() at the first row keeps it there, at recNo 0.
    EXPECT_EQ(ds.recNo(), 0);
    int walked = 0;
    for (ds.first(); !ds.eof(); ds.next())
        ++walked;
    EXPECT_EQ(walked, 5);
}

// Only SQLite runs these cases, because they check local behaviour that does not depend on the
// back-end.
INSTANTIATE_TEST_SUITE_P(Sqlite, LocalDataSetTest, ::testing::Values(Backend::Sqlite), backendName);

} // namespace
