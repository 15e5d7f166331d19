/*
 * Test helpers for the administration screens. `settle` flushes queued deletions and pending
 * events, and `whenModal` drives a modal dialog from inside its own event loop. `AdminTest` builds
 * on `BackendTest` and resets the shared globals for every test: the program directory, the
 * database link, the logged-in operator, the rule settings and a pinned clock. Its own `TearDown`
 * clears them again. Its helpers read single `Operator` columns and insert operators whose
 * passwords are stored through `password::hash`.
 */
#pragma once

#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "untDates.h"
#include "untPassword.h"
#include "untRecords.h"
#include "untStartup.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

inline void settle() {
    // `deleteLater` only posts a DeferredDelete event, so it is sent explicitly here. This makes
    // widgets scheduled for deletion disappear before the next step or assertion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Acts on the modal dialog that the caller is about to open, once it runs its own loop; a dialog
// still open afterwards is cancelled so that no test waits on it.
inline void whenModal(std::function<void(QDialog *)> act, int tries = 300) {
    // Polls in 5 ms steps, up to tries + 1 times (301 by default). The dialog is opened by the
    // caller after this returns, so the first attempts usually find nothing; when tries run out
    // the action is dropped silently.
    QTimer::singleShot(5, [act, tries] {
        // A modal widget that is not a `QDialog` casts to null and counts as not yet open.
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (tries > 0)
                whenModal(act, tries - 1);
            return;
        }
        act(dialog);
        // Guarded by `QPointer` because `act` may close the dialog and it may be deleted before
        // the zero timer runs.
        QPointer<QDialog> left = dialog;
        // Runs after `act`'s own events. A dialog that refused to close, for example after a
        // failed validation, is rejected so the caller's `exec` returns.
        QTimer::singleShot(0, [left] {
            if (left && left->isVisible())
                left->reject();
        });
    });
}

// A fresh database on each back-end, a program directory of its own, a local installation and the
// seeded administrator logged in.
class AdminTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A skipped back-end returns before any global is touched, so `TearDown` has nothing of
        // this test to undo.
        if (IsSkipped())
            return;
        ASSERT_TRUE(m_home.isValid());
        SetProgramDir(m_home.path());
        DBLink() = TDBLink();
        // The link kind is 1 for PostgreSQL and 0 for the other back-end.
        DBLink().DBKind = isPostgres() ? 1 : 0;
        // A local location makes this machine count as the one holding the database, which the
        // backup-directory test depends on.
        DBLink().DBAdd = QString::fromUtf8(kLocationLocal);
        OperatorInfo() = TOperatorInfo();
        OperatorInfo().OperatorID = QStringLiteral("admin");
        OperatorInfo().OperatorName = QStringLiteral("系统管理员");
        OperatorInfo().Administrator = true;
        GSSSInfo() = TGSSSInfo();
        // Pinned so that dates written by the screens are the same on every run.
        setPinnedNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    }
    void TearDown() override {
        // Settles first so dialogs still queued for deletion go before the operator and settings
        // they read are reset.
        settle();
        clearPinnedNow();
        OperatorInfo() = TOperatorInfo();
        GSSSInfo() = TGSSSInfo();
        BackendTest::TearDown();
    }

    QVariant scalar(const QString &sql, const QVariantList &values = {}) { return db().scalar(sql, values); }
    // The column name is spliced into the SQL text and the id is bound; a missing row gives an
    // empty string.
    QString operatorValue(const QString &id, const char *column) {
        return scalar(
                   QStringLiteral("select %1 from Operator where OperatorID = ?").arg(QLatin1String(column)),
                   {id})
            .toString();
    }
    bool passwordIs(const QString &id, const QString &plain) {
        return password::verify(operatorValue(id, "PWD"), plain);
    }
    // Inserts an active operator (`Stop` 0) named "用户" plus the id. A default `rights` argument
    // passes a null string into `Popedom`.
    void addOperator(const QString &id, const QString &plain, const QString &rights = QString(),
                     bool administrator = false) {
        db().exec(
            QStringLiteral("insert into Operator (OperatorID, OperatorName, PWD, Popedom, Administrator, "
                           "[Stop], StopColor) values (?, ?, ?, ?, ?, 0, 'clRed')"),
            {id, QStringLiteral("用户") + id, password::hash(plain), rights, administrator ? 1 : 0});
    }

    QTemporaryDir m_home;
};
