#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>

#include "untSimpleBase.h"

#include <QAction>
#include <QDate>
#include <QMenu>

class QGridLayout;
class QKeyEvent;
class TfrmBase;
class TSaveDialog;
class QLineEdit;
class QTimer;
class QToolBar;
class QWidget;
class TDataSet;
class TDataSource;
class TDBGrid;
class TEventLinks;
class TStatusBar;

// Pictures of the tool buttons, by the image numbers of the shared tool image list (0 save, 1 new,
// 2 delete, 4 prior, 5 next, 7 refresh, 8 print, 10 close, 12 cancel, 13 delete row, 14 add row,
// 15 modify, 28 export, 30 settings).
QIcon ToolImage(int index);

// A tool button: an action named `name` (the button gets the same name), its caption under its
// picture. The image number is kept in the property "imageIndex".
QAction *AddToolButton(QToolBar *bar, const char *name, const QString &caption, int image);

// The tool strip at the top of a screen: a panel named `stripName` holding a tool bar named
// `barName` with captions under the pictures. Returns the tool bar; the panel goes to *strip.
QToolBar *AddToolStrip(QWidget *owner, const char *stripName, const char *barName, QWidget **strip);
// Runs the screen's handler when the button is pressed; an error ends the handler the way every
// unhandled error does.
template <typename Screen, typename Owner>
void OnClick(Screen *screen, QAction *button, void (Owner::*handler)()) {
    QObject::connect(button, &QAction::triggered, screen,
                     [screen, handler] { RunGuarded([&] { (screen->*handler)(); }); });
}

// A focused grid handles its own keys: the screen's key preview is off while the grid has the focus.
void GridTakesKeysWhileFocused(TDBGrid *grid, KeyPreviewTarget *screen);

// The handlers every screen with a tool bar shares.
// 上一条/下一条: one row back or on, when the data set is open.
void StepCursor(TDataSet *ds, bool forward);
// 导出: nothing for a closed or empty data set; otherwise the dialog asks for the file and the
// grid's rows are written to it.
void ExportGridAsked(TDBGrid *grid, TSaveDialog *dialog, QWidget *parent);
// Esc without modifiers: `cancel` while `editing`, otherwise the screen closes. False for any
// other key.
bool EscapeCancelsOrCloses(QKeyEvent *event, TfrmBase *screen, bool editing,
                           const std::function<void()> &cancel = {});
// On closing: every data set the screen owns, then the further ones given (a data set behind one
// of its sources that it does not own), are closed, dropping what was not saved.
void CloseScreenDataSets(QObject *screen, const QList<TDataSet *> &more = {});

void SetToolButton(QAction *button, const QString &caption, int image);
int ToolButtonImage(const QAction *button);

// The file save dialog of the export: the filter in the notation "EXCEL文件|*.xlsx|HTML文件|*.html";
// execute() asks for a file and keeps the name and the 1-based index of the chosen filter.
class TSaveDialog : public QObject {
    Q_OBJECT
public:
    explicit TSaveDialog(QObject *parent = nullptr);

    QString filter() const { return m_filter; }
    void setFilter(const QString &filter) { m_filter = filter; }
    int filterIndex() const { return m_filterIndex; }
    void setFilterIndex(int index) { m_filterIndex = index; }
    QString fileName() const { return m_fileName; }

    bool execute(QWidget *parent);

    // What asks the user (a file dialog); tests install their own answer.
    using Chooser =
        std::function<bool(QWidget *parent, const QString &filter, QString *fileName, int *filterIndex)>;
    static void setChooser(Chooser chooser);

private:
    QString m_filter;
    QString m_fileName;
    int m_filterIndex = 1;
};

// The export filter of every grid.
inline const char *kExportFilter = "EXCEL文件|*.xlsx|HTML文件|*.html";

// Audit fields of a record being entered or changed: the operator's name and the current time.
// Fields the data set lacks are left alone.
void SetCreatedBy(TDataSet &ds);
void SetModifiedBy(TDataSet &ds);

// The modification line of a status bar: empty when ModifyTime is null (or there is no row),
// otherwise timeLabel + ModifyTime + byLabel + Mender.
QString ModifyInfoText(TDataSet &ds, const QString &timeLabel, const QString &byLabel);

// A screen that edits a data set without an editor base keeps its audit fields through these:
// SetCreatedBy after insert and SetModifiedBy after edit, connected through `links`.
void LinkAuditFields(TEventLinks &links, TDataSet *ds);
// Panel 1 of `bar` shows the modification line of the current row after every scroll.
void LinkModifyInfo(TEventLinks &links, TDataSet *ds, TStatusBar *bar, const QString &timeLabel,
                    const QString &byLabel);

// Labelled inputs on an editor's panel, in tab order: `pairsPerLine` label/input pairs a line; a
// wide input takes a line of its own and spans the remaining columns. Data-aware inputs are bound
// to the source and the field given.
class TFieldGrid {
public:
    TFieldGrid(QWidget *panel, TDataSource *source, int pairsPerLine = 2);

    // Places `input` named `name` after the label (none when empty) and returns it.
    template <class Input>
    Input *add(const QString &label, Input *input, const char *name, const QString &field = QString(),
               bool wide = false) {
        place(label, input, name, field, wide);
        return input;
    }
    void place(const QString &label, QWidget *input, const char *name, const QString &field, bool wide);
    // Continues on a new line.
    void newLine();
    QGridLayout *layout() const { return m_grid; }

private:
    QWidget *m_panel;
    TDataSource *m_source;
    QGridLayout *m_grid;
    int m_pairsPerLine;
    int m_line = 0;
    int m_column = 0;
};

// A search that queries on every change of a text box runs once typing has paused for `delayMs`,
// so a large table stays responsive while the user types. trigger() (also on every text change)
// restarts the pause; runNow() runs a pending or a fresh search at once (a click on a check box
// of the filter, tests); errors go where every unhandled error goes.
class TDelayedSearch : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultDelayMs = 300;

    TDelayedSearch(QLineEdit *edit, std::function<void()> search, int delayMs = kDefaultDelayMs);

    void trigger();
    void runNow();
    // A search is waiting for the pause to end.
    bool pending() const;
    int delayMs() const;

private:
    QTimer *m_timer;
    std::function<void()> m_search;
};
// The date-preset menu `pmDate` of the list and report screens: "昨天" ... "本年度", a separator,
// "最近一周", "最近一月", "最近一年"; choosing an item calls `apply` with it.
QMenu *CreateDatePresetMenu(QWidget *owner, const std::function<void(QAction *)> &apply);
// Adds at the top of the menu an item captioned with the year of `today` whose sub-items are the
// months 1 up to today's month ("3月"), each calling `apply`. Returns the year item.
QAction *AddYearMonthPresets(QMenu *menu, const QDate &today, const std::function<void(QAction *)> &apply);

// The hourglass for the life of the guard.
class WaitCursorGuard {
public:
    WaitCursorGuard();
    ~WaitCursorGuard();
    WaitCursorGuard(const WaitCursorGuard &) = delete;
    WaitCursorGuard &operator=(const WaitCursorGuard &) = delete;
};
