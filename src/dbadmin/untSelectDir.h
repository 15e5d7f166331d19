#pragma once

#include "untSimpleBase.h"

class QFileSystemModel;
class QPushButton;
class QTreeView;

// The directory chooser "选择路径": a folder tree of the file system. "确定(&O)" is accepted only
// when a folder is selected; the caller then reads its path.
class TfrmSelectDir : public TfrmSimpleBase {
    Q_OBJECT
public:
    explicit TfrmSelectDir(QWidget *parent = nullptr);

    // Selects the folder (when it exists) and shows it.
    void setPath(const QString &path);
    // The selected folder; empty when none is selected.
    QString path() const;

    QTreeView *Dir = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    QFileSystemModel *m_model = nullptr;
};
