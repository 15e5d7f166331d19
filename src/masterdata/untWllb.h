#pragma once

#include "untSimpleBase.h"

#include <QToolBar>
#include <QTreeWidget>
#include <functional>

class TfrmWllbEdit;

// "物品类别": the item category tree (rows of CodeTree with Code 'Wllb'), a modal dialog. Adds a
// category beside or below the selected one, renames (sub-categories follow a changed code) and
// deletes categories without sub-categories. Every change is written at once.
class TfrmWLLB : public TfrmSimpleBase {
    Q_OBJECT
public:
    explicit TfrmWLLB(QWidget *parent = nullptr);

    QToolBar *ToolBar = nullptr;
    QAction *btnAppendTJ = nullptr;
    QAction *btnAppendXJ = nullptr;
    QAction *btnEdit = nullptr;
    QAction *btnDelete = nullptr;
    QAction *btnRefresh = nullptr;
    QAction *btnPrint = nullptr;
    QAction *btnClose = nullptr;
    QTreeWidget *tvWllbName = nullptr;

    // Runs the category dialog modally; true when it closed with OK. Tests answer it themselves.
    std::function<bool(TfrmWllbEdit &)> ExecuteEditor;

    void FillTree();
    void tvWllbNameChange();
    void btnAppendTJClick();
    void btnAppendXJClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnPrintClick();

    // The text of "所    属": the captions from the root down to `parent`, each followed by "\";
    // only the root caption when a category is added directly under the root.
    static QString ParentPath(const QTreeWidgetItem *parent, bool adding);

protected:
    void FormShow() override;

private:
    QTreeWidgetItem *selectedNode() const;
    bool isRoot(const QTreeWidgetItem *node) const;
    // Adds a category under `parent` (the root: a top-level one) through the dialog.
    void addCategory(QTreeWidgetItem *parent, const QString &caption);
    bool codeExists(const QString &code, const QString &caption);
};
