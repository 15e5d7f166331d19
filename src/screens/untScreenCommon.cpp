/*
 * Shared helpers of the tool-bar screens: tool buttons with Qt standard pictures, a save dialog
 * for grid export, audit and status-bar hooks on data sets, a label/input grid, a delayed search,
 * a wait cursor and the date-preset menus. Most are free functions a screen calls once while it
 * builds itself. The hooks and menu items keep only what their lambdas capture. The save dialog's
 * chooser is a single process-wide slot, so an installed chooser serves every dialog until it is
 * replaced. The handlers wired here for timers and menu items run inside RunGuarded.
 */
#include "untScreenCommon.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>

#include "untBase.h"
#include "untDBCtrls.h"
#include "untDBGrid.h"
#include "untDataSet.h"
#include "untDates.h"
#include "untDisplayFormat.h"
#include "untRecords.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace {

// Maps tool image numbers to Qt standard pixmaps. Any number not listed, such as 3, yields
// SP_CustomBase, which ToolImage turns into an empty icon.
QStyle::StandardPixmap pixmapOf(int index) {
    switch (index) {
    case 0:
        return QStyle::SP_DialogSaveButton;
    case 1:
        return QStyle::SP_FileIcon;
    case 2:
        return QStyle::SP_TrashIcon;
    case 4:
        return QStyle::SP_ArrowUp;
    case 5:
        return QStyle::SP_ArrowDown;
    case 7:
        return QStyle::SP_BrowserReload;
    case 8:
        return QStyle::SP_FileDialogDetailedView;
    case 10:
        return QStyle::SP_DialogCloseButton;
    case 12:
        return QStyle::SP_DialogCancelButton;
    case 13:
        return QStyle::SP_DialogDiscardButton;
    case 14:
        return QStyle::SP_FileDialogNewFolder;
    case 15:
        return QStyle::SP_FileDialogContentsView;
    case 28:
        return QStyle::SP_DriveFDIcon;
    case 30:
        return QStyle::SP_FileDialogListView;
    default:
        return QStyle::SP_CustomBase;
    }
}

// One chooser is shared by every TSaveDialog, held in a function-local static created on first
// use. It stays empty until setChooser fills it, and while empty, execute falls back to
// QFileDialog.
TSaveDialog::Chooser &chooser() {
    static TSaveDialog::Chooser c;
    return c;
}

// "A|*.a|B|*.b" -> "A (*.a);;B (*.b)"
QStringList qtFilters(const QString &filter) {
    // Parts are taken as name/pattern pairs. An odd last part is dropped, so "A|*.a|B" gives only
    // "A (*.a)", and an empty filter gives no entries.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts.at(i) + QStringLiteral(" (") + parts.at(i + 1) + QLatin1Char(')');
    return out;
}

} // namespace

QIcon ToolImage(int index) {
    const QStyle::StandardPixmap p = pixmapOf(index);
    // SP_CustomBase marks an unmapped number, which gets a null icon instead of whatever the style
    // draws for that value.
    return p == QStyle::SP_CustomBase ? QIcon() : qApp->style()->standardIcon(p);
}

QAction *AddToolButton(QToolBar *bar, const char *name, const QString &caption, int image) {
    auto *action = new QAction(bar);
    action->setObjectName(QString::fromLatin1(name));
    SetToolButton(action, caption, image);
    bar->addAction(action);
    // The button widget exists only once the action is on the bar. It gets the action's name so it
    // can be found by name too.
    if (QWidget *button = bar->widgetForAction(action))
        button->setObjectName(QString::fromLatin1(name));
    return action;
}

void SetToolButton(QAction *button, const QString &caption, int image) {
    button->setText(caption);
    button->setIcon(ToolImage(image));
    // The number is stored so ToolButtonImage can read back which picture a button shows. A button
    // never set this way reads as 0.
    button->setProperty("imageIndex", image);
}

int ToolButtonImage(const QAction *button) {
    return button->property("imageIndex").toInt();
}

TSaveDialog::TSaveDialog(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("SaveDialog"));
}

void TSaveDialog::setChooser(Chooser c) {
    chooser() = std::move(c);
}

bool TSaveDialog::execute(QWidget *parent) {
    QString name;
    int index = m_filterIndex;
    bool ok = false;
    if (chooser()) {
        ok = chooser()(parent, m_filter, &name, &index);
    } else {
        const QStringList filters = qtFilters(m_filter);
        // Qt preselects by filter text, not by number. An out-of-range index gives an empty
        // string, which leaves the choice to the dialog.
        QString selected = filters.value(m_filterIndex - 1);
        name = QFileDialog::getSaveFileName(parent, QStringLiteral("保存"), QString(),
                                            filters.join(QStringLiteral(";;")), &selected);
        ok = !name.isEmpty();
        // Converts back to 1-based: picking "HTML文件 (*.html)" from the export filter gives indexOf
        // 1, so index 2. A selection not found gives 0, which is raised to 1.
        index = int(filters.indexOf(selected)) + 1;
        if (index <= 0)
            index = 1;
    }
    // On cancel the previous file name and filter index stay as they were.
    if (ok) {
        m_fileName = name;
        m_filterIndex = index;
    }
    return ok;
}

void SetCreatedBy(TDataSet &ds) {
    // fieldIndex is negative for a field the data set lacks, so such fields are skipped without
    // error.
    if (ds.fieldIndex(QStringLiteral("Creator")) >= 0)
        ds.setValue(QStringLiteral("Creator"), OperatorInfo().OperatorName);
    if (ds.fieldIndex(QStringLiteral("Creatime")) >= 0)
        ds.setValue(QStringLiteral("Creatime"), CurrentDateTime());
}

void SetModifiedBy(TDataSet &ds) {
    if (ds.fieldIndex(QStringLiteral("Mender")) >= 0)
        ds.setValue(QStringLiteral("Mender"), OperatorInfo().OperatorName);
    if (ds.fieldIndex(QStringLiteral("ModifyTime")) >= 0)
        ds.setValue(QStringLiteral("ModifyTime"), CurrentDateTime());
}

QString ModifyInfoText(TDataSet &ds, const QString &timeLabel, const QString &byLabel) {
    // An inactive data set or no current row (negative recNo) leaves nothing to show.
    if (!ds.active() || ds.recNo() < 0)
        return {};
    const QVariant time = ds.value(QStringLiteral("ModifyTime"));
    if (time.isNull() || !time.isValid())
        return {};
    return timeLabel + displayformat::dateTimeText(time.toDateTime()) + byLabel +
           ds.value(QStringLiteral("Mender")).toString();
}

void LinkAuditFields(TEventLinks &links, TDataSet *ds) {
    // The lambdas use the data set passed with the signal, so they capture nothing that could go
    // stale.
    links.connect(ds, &TDataSet::afterInsert, [](TDataSet &set) { SetCreatedBy(set); });
    links.connect(ds, &TDataSet::afterEdit, [](TDataSet &set) { SetModifiedBy(set); });
}

void LinkModifyInfo(TEventLinks &links, TDataSet *ds, TStatusBar *bar, const QString &timeLabel,
                    const QString &byLabel) {
    // The labels are captured by value and the bar by pointer, so the bar has to outlive the
    // connection.
    links.connect(ds, &TDataSet::afterScroll, [bar, timeLabel, byLabel](TDataSet &set) {
        bar->setPanelText(1, ModifyInfoText(set, timeLabel, byLabel));
    });
}

TFieldGrid::TFieldGrid(QWidget *panel, TDataSource *source, int pairsPerLine)
    : m_panel(panel), m_source(source), m_grid(new QGridLayout(panel)), m_pairsPerLine(pairsPerLine) {}

// Only advances when the current line already holds something, so repeated calls never leave empty
// lines.
void TFieldGrid::newLine() {
    if (m_column != 0) {
        ++m_line;
        m_column = 0;
    }
}

void TFieldGrid::place(const QString &label, QWidget *input, const char *name, const QString &field,
                       bool wide) {
    input->setObjectName(QString::fromLatin1(name));
    // Only data-aware controls given a field name are bound. Other widgets, and an empty field,
    // are placed unbound.
    if (auto *control = dynamic_cast<TDBControl *>(input); control && !field.isEmpty()) {
        control->setDataSource(m_source);
        control->setDataField(field);
    }
    // A wide input first ends a partly filled line, so it always starts at column 0.
    if (wide)
        newLine();
    if (!label.isEmpty())
        m_grid->addWidget(new QLabel(label, m_panel), m_line, m_column);
    // Each pair takes a label column and an input column. With 2 pairs a line that is columns 0 to
    // 3, so lastColumn is 3.
    const int lastColumn = m_pairsPerLine * 2 - 1;
    // A wide input at column 0 spans lastColumn - 0 = 3 columns, 1 through 3. A normal input takes
    // one column.
    m_grid->addWidget(input, m_line, m_column + 1, 1, wide ? lastColumn - m_column : 1);
    m_column += 2;
    // With 2 pairs a line, the second pair brings m_column to 4, which is past 3, so the next
    // input starts a new line. A wide input always ends its line.
    if (wide || m_column > lastColumn) {
        ++m_line;
        m_column = 0;
    }
}

TDelayedSearch::TDelayedSearch(QLineEdit *edit, std::function<void()> search, int delayMs)
    : QObject(edit), m_timer(new QTimer(this)), m_search(std::move(search)) {
    // Single shot: restarting it on each change pushes the search back, so it runs once per pause,
    // not once per keystroke.
    m_timer->setSingleShot(true);
    m_timer->setInterval(delayMs);
    connect(m_timer, &QTimer::timeout, this, [this] { RunGuarded([this] { m_search(); }); });
    connect(edit, &QLineEdit::textChanged, this, &TDelayedSearch::trigger);
}

void TDelayedSearch::trigger() {
    m_timer->start();
}

void TDelayedSearch::runNow() {
    // Stopping the timer first keeps a pending timeout from running the same search again
    // afterwards.
    m_timer->stop();
    m_search();
}

bool TDelayedSearch::pending() const {
    return m_timer->isActive();
}

int TDelayedSearch::delayMs() const {
    return m_timer->interval();
}

WaitCursorGuard::WaitCursorGuard() {
    // Qt keeps a stack of override cursors. Each guard pushes one and its destructor pops one, so
    // nested guards restore correctly.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
WaitCursorGuard::~WaitCursorGuard() {
    QApplication::restoreOverrideCursor();
}

QToolBar *AddToolStrip(QWidget *owner, const char *stripName, const char *barName, QWidget **strip) {
    auto *panel = new QWidget(owner);
    panel->setObjectName(QString::fromLatin1(stripName));
    auto *layout = new QHBoxLayout(panel);
    // Zero margins let the tool bar fill the strip panel. `strip` must point to writable storage.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(panel);
    bar->setObjectName(QString::fromLatin1(barName));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    layout->addWidget(bar);
    *strip = panel;
    return bar;
}

void StepCursor(TDataSet *ds, bool forward) {
    // A null or closed data set is ignored.
    if (!ds || !ds->active())
        return;
    if (forward)
        ds->next();
    else
        ds->prior();
}

void ExportGridAsked(TDBGrid *grid, TSaveDialog *dialog, QWidget *parent) {
    TDataSet *ds = grid->dataSet();
    // Returns before the dialog opens, so the user is never asked for a file when there is nothing
    // to export.
    if (!ds || !ds->active() || ds->isEmpty())
        return;
    if (dialog->execute(parent))
        GridExport(grid, dialog->fileName(), dialog->filterIndex());
}

bool EscapeCancelsOrCloses(QKeyEvent *event, TfrmBase *screen, bool editing,
                           const std::function<void()> &cancel) {
    // Esc with any modifier held is not handled; false lets the caller pass the key on.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier)
        return false;
    // While editing with no cancel function given, Esc closes the screen instead.
    if (editing && cancel)
        cancel();
    else
        screen->closeScreen();
    return true;
}

void CloseScreenDataSets(QObject *screen, const QList<TDataSet *> &more) {
    // findChildren searches recursively, so data sets under child widgets are closed too.
    for (TDataSet *owned : screen->findChildren<TDataSet *>())
        owned->close();
    for (TDataSet *ds : more)
        if (ds)
            ds->close();
}

void GridTakesKeysWhileFocused(TDBGrid *grid, KeyPreviewTarget *screen) {
    // Assigning replaces any onEnter or onExit handler the grid already had.
    grid->onEnter = [screen] {
        screen->setKeyPreview(false);
    };
    grid->onExit = [screen] {
        screen->setKeyPreview(true);
    };
}

namespace {
// Menu order follows this table, and the all-null row stands for the separator. The object names
// are what the apply callback can tell the items apart by.
const char *const kDatePresets[][2] = {
    {"miYestoday", "昨天"},       {"miToday", "今天"},           {"miLastWeek", "上周"},
    {"miThisWeek", "本周"},       {"miLastMonth", "上月"},       {"miThisMonth", "本月"},
    {"miLastYear", "上年度"},     {"miThisYear", "本年度"},      {nullptr, nullptr},
    {"miRecentWeek", "最近一周"}, {"miRecentMonth", "最近一月"}, {"miRecentYear", "最近一年"},
};
} // namespace

QMenu *CreateDatePresetMenu(QWidget *owner, const std::function<void(QAction *)> &apply) {
    auto *menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("pmDate"));
    for (const auto &preset : kDatePresets) {
        if (!preset[0]) {
            menu->addSeparator();
            continue;
        }
        QAction *item = menu->addAction(QString::fromUtf8(preset[1]));
        item->setObjectName(QString::fromLatin1(preset[0]));
        // The owner is the connection's context, so the connection ends when the owner is
        // destroyed. Each item's lambda holds its own copy of apply.
        QObject::connect(item, &QAction::triggered, owner,
                         [apply, item] { RunGuarded([&] { apply(item); }); });
    }
    return menu;
}

QAction *AddYearMonthPresets(QMenu *menu, const QDate &today, const std::function<void(QAction *)> &apply) {
    QMenu *year = new QMenu(QString::number(today.year()), menu);
    year->setObjectName(QStringLiteral("miYear"));
    // Only months up to today's month are listed: a today in March gives 1月, 2月 and 3月.
    for (int month = 1; month <= today.month(); ++month) {
        QAction *item = year->addAction(QString::number(month) + QStringLiteral("月"));
        item->setObjectName(QStringLiteral("miMonth%1").arg(month));
        QObject::connect(item, &QAction::triggered, menu,
                         [apply, item] { RunGuarded([&] { apply(item); }); });
    }
    const QList<QAction *> items = menu->actions();
    // Inserting before the first existing action puts the year item at the top. In an empty menu
    // the null before-action appends it instead.
    menu->insertAction(items.isEmpty() ? nullptr : items.first(), year->menuAction());
    return year->menuAction();
}
