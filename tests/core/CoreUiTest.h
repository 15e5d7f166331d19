#pragma once

#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "untDates.h"
#include "untPassword.h"
#include "untRecords.h"
#include "untStartup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A fresh database on each back-end plus a program directory of its own (config.ini, log.txt,
// Backup/), with the process-wide records reset to a local installation of that back-end.
class CoreUiTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(m_home.isValid());
        SetProgramDir(m_home.path());
        QDir(m_home.path()).mkpath(QStringLiteral("Backup"));
        for (const char *name : {"log.txt", "config.ini"}) {
            QFile f(home(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        DBLink() = TDBLink();
        DBLink().DBKind = isPostgres() ? 1 : 0;
        DBLink().DBAdd = QString::fromUtf8(kLocationLocal);
        OperatorInfo() = TOperatorInfo();
        CorpInfo() = TCorpInfo();
        clearPinnedNow();
    }

    QString home(const QString &name = QString()) const { return RunInfo().ProgramDir + name; }

    QString logText() const {
        QFile f(home(QStringLiteral("log.txt")));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

    // An operator row; the password is stored as the program stores it (a salted hash).
    void addOperator(const QString &id, const QString &plainPassword, const QString &rights = QString(),
                     bool stopped = false, const QString &stopColor = QStringLiteral("clRed")) {
        db().exec(
            QStringLiteral("insert into Operator (OperatorID, OperatorName, PWD, Popedom, Administrator, "
                           "[Stop], IME, StopColor) values (?, ?, ?, ?, 0, ?, ?, ?)"),
            {id, QStringLiteral("操作员") + id, password::hash(plainPassword), rights, stopped ? 1 : 0,
             QStringLiteral("中文 - 拼音"), stopColor});
    }

    QTemporaryDir m_home;
};
