/*
 * Gives the screens their shared helpers: a message box that maps the program's button flags to
 * Qt's, combo boxes and a category tree filled from the shared database connection, the category
 * codes read back from a tree item, and the open windows looked up by caption. The tree is built
 * level by level from one query grouped by parent, and each item keeps its code under
 * kCategoryCodeRole, which CategoryCode, CategoryInList and CategoryInCondition read back.
 * OpenScreens puts sub-windows before top-level windows, and both FindOpenScreen and
 * OpenScreenByCaption search that order, so both find the same window first.
 */
#include "untGlobalUI.h"

#include "untDb.h"

#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSet>
#include <QSqlRecord>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

namespace {

// MsgIcon::None, and any value the switch does not list, falls through to NoIcon.
QMessageBox::Icon boxIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Each pair links a program flag to a Qt button; show() uses it to add buttons and again to turn
// the pressed Qt button back into the program's flag.
const std::pair<int, QMessageBox::StandardButton> kButtons[] = {
    {mbOK, QMessageBox::Ok},        {mbCancel, QMessageBox::Cancel}, {mbYes, QMessageBox::Yes},
    {mbNo, QMessageBox::No},        {mbAbort, QMessageBox::Abort},   {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore}};

// Throws DbError when there is no shared connection, so callers never get a null database.
Database &shared() {
    Database *db = Database::shared();
    if (!db)
        throw DbError(QStringLiteral("数据库未连接"));
    return *db;
}

// ---- category tree --------------------------------------------------------------------------

struct Category {
    QString id;
    QString name;
};

// Every category of the list, grouped by parent (compared without regard to case, as the column
// compares), each group in code order: one statement for the whole tree.
QHash<QString, QList<Category>> categoriesByParent(Database &db, const QString &listCode) {
    // Ordered by ID, so each parent's list is appended in code order.
    QSqlQuery q = db.exec(
        QStringLiteral("select ID, [Name], Parent from CodeTree where [Code] = ? order by ID"), {listCode});
    QHash<QString, QList<Category>> out;
    while (q.next())
        if (!q.value(2).isNull()) // a row without parent is under no node
            out[q.value(2).toString().toLower()].append({q.value(0).toString(), q.value(1).toString()});
    return out;
}

// Walks depth first, so a child's whole subtree comes before its next sibling's code.
void appendDescendants(const QTreeWidgetItem *item, QStringList &codes) {
    for (int i = 0; i < item->childCount(); ++i) {
        codes << CategoryCode(item->child(i));
        appendDescendants(item->child(i), codes);
    }
}

// ---- open windows ---------------------------------------------------------------------------

bool isScreenWindow(const QWidget *w) {
    // Only visible windows and dialogs count; hidden ones and other window types are skipped.
    const Qt::WindowType type = w->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !w->isHidden();
}

// A sub-window also matches on the title of the widget it holds, since that title can differ from
// the frame's.
bool hasCaption(const QWidget *w, const QString &caption) {
    if (w->windowTitle() == caption)
        return true;
    const auto *sub = qobject_cast<const QMdiSubWindow *>(w);
    return sub && sub->widget() && sub->widget()->windowTitle() == caption;
}

// A minimized window is restored first; a sub-window is also made the area's active one, and then
// its top-level window is raised and activated.
void bringToFront(QWidget *w) {
    if (w->isMinimized())
        w->showNormal();
    else
        w->show();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
        if (QMdiArea *area = sub->mdiArea())
            area->setActiveSubWindow(sub);
        sub->raise();
        w = sub->window();
    }
    w->raise();
    w->activateWindow();
}

} // namespace

int WidgetMessages::show(const MessageRequest &r) {
    QMessageBox box;
    box.setWindowTitle(r.caption);
    box.setText(r.text);
    box.setIcon(boxIcon(r.icon));
    for (const auto &[ours, theirs] : kButtons) {
        if (r.buttons & ours)
            box.addButton(theirs);
        if (r.defaultButton == ours)
            box.setDefaultButton(theirs);
    }
    // exec() returns the standard button that was pressed.
    const int pressed = box.exec();
    for (const auto &[ours, theirs] : kButtons)
        if (pressed == theirs)
            return ours;
    // Any result that is not in the table, such as the box being closed, is reported as mbCancel.
    return mbCancel;
}

void FillComboBoxes(const QString &sql, const QVariantList &values, const QList<QComboBox *> &combos) {
    for (QComboBox *combo : combos)
        if (combo)
            combo->clear();
    QSqlQuery q = shared().exec(sql, values);
    while (q.next()) {
        // Column i fills combo i, up to whichever count is smaller: a row with 3 columns and 2
        // combos fills only the first two, and null combo entries are skipped.
        const int columns = std::min<int>(q.record().count(), int(combos.size()));
        for (int i = 0; i < columns; ++i)
            if (combos.at(i))
                combos.at(i)->addItem(q.value(i).toString());
    }
}

void FillCategoryTree(QTreeWidget *tree, const QString &rootParent, bool showCodes, const QString &listCode,
                      const QString &rootCaption) {
    tree->clear();
    Database &db = shared();
    // The root stores its caption as its code, so CategoryCode on the root returns rootCaption.
    auto *root = new QTreeWidgetItem(tree, QStringList{rootCaption});
    root->setData(0, kCategoryCodeRole, rootCaption);
    root->setIcon(0, tree->style()->standardIcon(QStyle::SP_DirHomeIcon));

    // Level by level, as the rows are stored; a code already placed is not placed again, so a
    // category that names itself or a descendant as its parent cannot make the walk endless.
    const QHash<QString, QList<Category>> children = categoriesByParent(db, listCode);
    QSet<QString> placed;
    // Children are looked up by the lower-cased parent key and codes are marked placed in upper
    // case, so both comparisons ignore case.
    QList<std::pair<QTreeWidgetItem *, QString>> level{{root, rootParent}};
    while (!level.isEmpty()) {
        QList<std::pair<QTreeWidgetItem *, QString>> next;
        for (const auto &[node, key] : level) {
            for (const Category &c : children.value(key.toLower())) {
                if (placed.contains(c.id.toUpper()))
                    continue;
                placed.insert(c.id.toUpper());
                const QString text = showCodes ? c.id + QLatin1Char(' ') + c.name : c.name;
                auto *child = new QTreeWidgetItem(node, QStringList{text});
                child->setData(0, kCategoryCodeRole, c.id);
                next.append({child, c.id});
            }
        }
        // The walk ends when a level adds no new items.
        level = next;
    }
    tree->expandAll();
}

QString CategoryCode(const QTreeWidgetItem *item) {
    return item ? item->data(0, kCategoryCodeRole).toString() : QString();
}

QStringList CategoryInList(const QTreeWidgetItem *item) {
    if (!item)
        return {};
    // The item's own code comes first, then all of its descendants.
    QStringList codes{CategoryCode(item)};
    appendDescendants(item, codes);
    return codes;
}

SqlFragment CategoryInCondition(const QTreeWidgetItem *item) {
    return InListFragment(CategoryInList(item));
}

QList<QWidget *> OpenScreens() {
    QList<QWidget *> tops;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (isScreenWindow(w))
            tops << w;
    // The active window first, as the most recently used window leads the platform's window list.
    std::stable_partition(tops.begin(), tops.end(),
                          [](QWidget *w) { return w == QApplication::activeWindow(); });
    QList<QWidget *> out;
    for (QWidget *top : std::as_const(tops))
        for (QMdiArea *area : top->findChildren<QMdiArea *>()) {
            const QList<QMdiSubWindow *> stack = area->subWindowList(QMdiArea::StackingOrder);
            // Reversing the stacking order puts the topmost sub-window first.
            for (auto it = stack.rbegin(); it != stack.rend(); ++it)
                if (!(*it)->isHidden())
                    out << *it;
        }
    // All sub-windows come before every top-level window, and the returned indices refer to this
    // combined list.
    return out + tops;
}

int FindOpenScreen(const QString &caption, bool show) {
    const QList<QWidget *> screens = OpenScreens();
    for (int i = 0; i < screens.size(); ++i) {
        if (hasCaption(screens.at(i), caption)) {
            if (show)
                bringToFront(screens.at(i));
            // The index is the window's position in OpenScreens() at the time of the call, or -1
            // when no window has the caption.
            return i;
        }
    }
    return -1;
}

QWidget *OpenScreenByCaption(const QString &caption) {
    for (QWidget *w : OpenScreens())
        if (hasCaption(w, caption))
            return w;
    return nullptr;
}
