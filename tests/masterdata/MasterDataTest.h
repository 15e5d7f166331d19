/*
 * Provides a gtest fixture for master-data screen tests on top of BackendTest. SetUp pins the
 * clock, saves the global operator, company and rule records, then installs the operator "clerk"
 * and the company name that the screens show. TearDown undoes this in reverse: it deletes every
 * open screen, flushes deferred deletes, restores the saved records, unpins the clock and only
 * then runs the base teardown. Helpers insert category, item and partner rows straight through
 * SQL, deriving the pinyin and wubi short codes from the name, and idsOf reads one column of a
 * data set in row order.
 */
#pragma once

#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "untBase.h"
#include "untDataSet.h"
#include "untDates.h"
#include "untGDI.h"
#include "untRecords.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

// A fresh database per test, the clock pinned, a named operator; every screen opened is freed.
class MasterDataScreenTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        setPinnedNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
        // The accessors return references that the code overwrites below, so the old values are
        // kept here for TearDown to assign back.
        savedOperator = OperatorInfo();
        savedCorp = CorpInfo();
        savedRules = GSSSInfo();
        OperatorInfo().OperatorID = QStringLiteral("clerk");
        OperatorInfo().OperatorName = QStringLiteral("测试员");
        CorpInfo().CorpName = QStringLiteral("示例公司");
    }
    void TearDown() override {
        for (TfrmBase *s : TfrmBase::openScreens())
            delete s;
        // Runs after the deletes so that any deleteLater posted while the screens were destroyed
        // is handled before the globals are restored and the database goes away.
        settle();
        OperatorInfo() = savedOperator;
        CorpInfo() = savedCorp;
        GSSSInfo() = savedRules;
        clearPinnedNow();
        BackendTest::TearDown();
    }
    static void settle() {
        // Outside an event loop, processEvents alone does not deliver DeferredDelete events, so
        // they are sent explicitly first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    template <class T> T *open() {
        auto *screen = new T;
        screen->showScreen();
        return screen;
    }
    QVariant scalar(const QString &sql, const QVariantList &values = {}) { return db().scalar(sql, values); }
    void addCategory(const char *id, const char *name, const char *parent) {
        // Category rows share CodeTree with other trees and are told apart by Code 'Wllb'; the
        // tests pass "--" as the parent of a top-level category.
        db().exec(QStringLiteral("insert into CodeTree (Code, ID, Name, Parent) values ('Wllb', ?, ?, ?)"),
                  {QString::fromLatin1(id), QString::fromUtf8(name), QString::fromLatin1(parent)});
    }
    void addItem(const char *id, const char *name, const char *category, bool stopped = false) {
        const QString n = QString::fromUtf8(name);
        // Unit, spec and the four price columns are fixed, so only the code, name, category and
        // stop flag vary between items.
        db().exec(
            QStringLiteral("insert into Stuff (ID, Name, LbID, PYJM, WBJM, [Stop], Unit, Specs, Ckjj, Cksj, "
                           "Sjrkdj, Sjckdj) values (?, ?, ?, ?, ?, ?, '个', 'S', 1.5, 2.5, 3.5, 4.5)"),
            {QString::fromLatin1(id), n, QString::fromLatin1(category), GetHZPY(n), GetWBBM(n), stopped});
    }
    void addPartner(const char *id, const char *type, const char *name, bool stopped = false) {
        const QString n = QString::fromUtf8(name);
        db().exec(QStringLiteral(
                      "insert into Client (ID, [Type], Name, PYJM, WBJM, [Stop]) values (?, ?, ?, ?, ?, ?)"),
                  {QString::fromLatin1(id), QString::fromUtf8(type), n, GetHZPY(n), GetWBBM(n), stopped});
    }

    TOperatorInfo savedOperator;
    TCorpInfo savedCorp;
    TGSSSInfo savedRules;
};

// The codes of a data set's rows, in order.
inline QStringList idsOf(const TDataSet &ds, const char *field = "ID") {
    QStringList ids;
    const int f = ds.fieldIndex(QString::fromLatin1(field));
    for (int r = 0; r < ds.rowCount(); ++r)
        ids << ds.rowValue(r, f).toString();
    return ids;
}
