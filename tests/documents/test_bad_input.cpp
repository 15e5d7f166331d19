// Texts no clerk means to type, pasted into every input of a screen: 10,000 characters, and control
// characters with a NUL among them. Each box keeps what fits its field, the record is saved as the
// boxes show it (the NUL dropped: the server cannot store it), and a search for either text runs.
#include "DocumentsFixture.h"
#include "untWlEdit.h"
#include "untWlList.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// Pastes the text into every input of the screen a user can type into (date and number boxes
// aside); returns how many took it.
int pasteEverywhere(QWidget *screen, const QString &text) {
    int inputs = 0;
    for (QLineEdit *e : screen->findChildren<QLineEdit *>()) {
        if (!e->isVisibleTo(screen) || !e->isEnabled() || e->isReadOnly() ||
            qobject_cast<QAbstractSpinBox *>(e->parentWidget()))
            continue;
        e->selectAll();
        e->insert(text);
        ++inputs;
    }
    for (QPlainTextEdit *e : screen->findChildren<QPlainTextEdit *>()) {
        if (!e->isVisibleTo(screen) || !e->isEnabled() || e->isReadOnly())
            continue;
        e->selectAll();
        e->insertPlainText(text);
        ++inputs;
    }
    return inputs;
}

QString withoutNul(QString text) {
    return text.remove(QChar(0));
}

using BadTextTest = DocumentsTest;

TEST_P(BadTextTest, LongAndControlTextsAreSavedAsTheBoxesHoldThemAndSearchesRun) {
    const QString stored = scalar("select Name from Stuff where ID = 'A1'").toString();
    const struct {
        const char *name;
        QString text;
        int found; // items the search finds: the saved one when its whole name was kept
    } cases[] = {
        {"10,000 characters", QString(10000, QChar(0x4E2D)), 0},
        {"control characters", QStringLiteral("a\x01\t\x1b\x7f") + QChar(0) + QStringLiteral("b%_'\\"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *items = openList<TfrmWlList>();
        TfrmWlEdit *item = items->OpenEditor(TfrmEditorBase::omNew);
        EXPECT_GT(pasteEverywhere(item, c.text), 5);
        const QString name = item->edtName->text();
        testMessages().clear();
        item->btnPost->trigger();
        EXPECT_TRUE(testMessages().shown().isEmpty()) << testMessages().lastText().toStdString();
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from Stuff where Name = ?"), {withoutNul(name)})
                      .toInt(),
                  1);

        pasteEverywhere(items, c.text);
        items->filterDelay->runNow();
        EXPECT_TRUE(testMessages().shown().isEmpty()) << testMessages().lastText().toStdString();
        EXPECT_EQ(items->AQryMaster->rowCount(), c.found);
        items->closeScreen();
        settle();

        TfrmDocEdit *doc = newDocument<TfrmRkList>();
        fillHeader(doc, "01", "S01");
        typeLine(doc, "A1", 2, 3);
        pasteEverywhere(doc, c.text);
        const QString note = doc->edtNote->toPlainText();
        EXPECT_LE(note.size(), 255);
        ASSERT_TRUE(save(doc)) << testMessages().lastText().toStdString();
        EXPECT_EQ(db().scalar(QStringLiteral("select Note from WlrkMaster where ID = ?"),
                              {doc->AQryMaster->value(QStringLiteral("ID"))})
                      .toString(),
                  withoutNul(note));
        closed(doc);
    }
    EXPECT_EQ(scalar("select Name from Stuff where ID = 'A1'").toString(), stored);
}

WARV_INSTANTIATE_BACKENDS(BadTextTest);

} // namespace
