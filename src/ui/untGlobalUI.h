#pragma once

#include "untMessages.h"
#include "untQuery.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Shared routines that show or fill widgets.

// Message boxes of the running program, shown with QMessageBox.
class WidgetMessages final : public MessageService {
public:
    int show(const MessageRequest &request) override;
};

// Combo filler: clears every combo box, runs the query on the shared connection and appends the
// text of column i of every row to combo box i (one column per combo box, in order, so that the
// boxes hold parallel lists). Database errors propagate (DbError).
void FillComboBoxes(const QString &sql, const QVariantList &values, const QList<QComboBox *> &combos);

// The item role that holds a category tree node's code.
constexpr int kCategoryCodeRole = Qt::UserRole;

// Category tree fill: clears the tree and fills it from CodeTree rows of `listCode`: a root item
// captioned `rootCaption` (its code is the caption itself) with the categories whose Parent is
// `rootParent` below it, each with its children below it. Items show "ID Name" when `showCodes`,
// else the name, and carry their code in kCategoryCodeRole. The tree is expanded.
void FillCategoryTree(QTreeWidget *tree, const QString &rootParent, bool showCodes, const QString &listCode,
                      const QString &rootCaption);

// The code of a category tree node; empty for none.
QString CategoryCode(const QTreeWidgetItem *item);
// Category IN-list: the node's code followed by the codes of all nodes below it, each node before
// its children, siblings in tree order.
QStringList CategoryInList(const QTreeWidgetItem *item);
// The same list as "(?, ?, ...)" with the codes bound, for callers that write " LbID in " in front.
SqlFragment CategoryInCondition(const QTreeWidgetItem *item);

// The program's open windows: the sub-windows of every MDI area (front-most first), then the
// top-level windows (the active one first).
QList<QWidget *> OpenScreens();
// Open-screen lookup: the index in OpenScreens() of the first window whose caption equals `caption`
// exactly, brought to the front when `show` is set; -1 when none.
int FindOpenScreen(const QString &caption, bool show);
// The window FindOpenScreen finds, or nullptr.
QWidget *OpenScreenByCaption(const QString &caption);
