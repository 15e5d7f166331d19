#pragma once

#include "TestDatabase.h"
#include "untDBGrid.h"
#include "untDates.h"
#include "untRecords.h"
#include "untSettings.h"
#include "untStockReportBase.h"

#include <QCoreApplication>
#include <QMenu>

// A report screen test: the clock pinned at 2024-03-20 09:00, the program directory of the build (for
// the templates and settings), and every screen opened by the test closed at its end. The test's
// SetUp calls this one and then writes its rows.
class ReportScreenTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        setPinnedNow(QDateTime(QDate(2024, 3, 20), QTime(9, 0)));
        savedProgramDir = RunInfo().ProgramDir;
        RunInfo().ProgramDir = QStringLiteral(WARV_PROGRAM_DIR);
        ReloadSettings();
    }
    void TearDown() override {
        for (TfrmBase *s : TfrmBase::openScreens())
            delete s;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!savedProgramDir.isNull())
            RunInfo().ProgramDir = savedProgramDir;
        clearPinnedNow();
        BackendTest::TearDown();
    }
    void exec(std::initializer_list<const char *> statements) {
        for (const char *sql : statements)
            db().exec(QString::fromUtf8(sql));
    }
    template <class T> T *open() {
        auto *screen = new T;
        screen->showScreen();
        return screen;
    }
    // The displayed texts of a column, top to bottom.
    static QStringList column(TfrmStockReportBase *s, const char *field) {
        QStringList out;
        const int c = s->grdMaster->columnIndex(QString::fromLatin1(field));
        for (int r = 0; r < s->grdMaster->model()->rowCount(); ++r)
            out << s->grdMaster->model()->displayText(r, c);
        return out;
    }
    static QString footer(TfrmStockReportBase *s, const char *field) {
        return s->grdMaster->footer()->cellText(s->grdMaster->columnIndex(QString::fromLatin1(field)));
    }
    static QAction *menuItem(QMenu *menu, const char *text) {
        for (QAction *a : menu->actions())
            if (a->text().trimmed() == QString::fromUtf8(text))
                return a;
        return nullptr;
    }
    QString savedProgramDir;
};
