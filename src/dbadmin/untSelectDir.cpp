/*
 * Modal folder chooser built on QFileSystemModel. The tree lists only folders and drives, and
 * every column except the name is hidden. setPath preselects a folder and scrolls to it. path()
 * reads the current index back only while that index is also selected. OK accepts only when path()
 * is non-empty, so after an acceptance the caller has a path to read.
 */
#include "untSelectDir.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>

TfrmSelectDir::TfrmSelectDir(QWidget *parent) : TfrmSimpleBase(parent) {
    setObjectName(QStringLiteral("frmSelectDir"));
    setWindowTitle(QStringLiteral("选择路径"));
    m_model = new QFileSystemModel(this);
    // NoDotAndDotDot keeps "." and ".." out of the tree; Drives adds the drive roots.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // With the model rooted at the file system root, any absolute path given to setPath can be
    // indexed.
    m_model->setRootPath(QDir::rootPath());
    Dir = new QTreeView(this);
    Dir->setObjectName(QStringLiteral("Dir"));
    Dir->setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column)
        Dir->hideColumn(column);
    Dir->header()->hide();
    Dir->setMinimumSize(320, 360);
    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    contentLayout()->addWidget(Dir);
    contentLayout()->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (!path().isEmpty())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSelectDir::setPath(const QString &path) {
    // cleanPath drops doubled and trailing separators, so "C:/data/" is looked up as "C:/data". A
    // path the model cannot index leaves the current selection as it is.
    const QModelIndex index = m_model->index(QDir::cleanPath(path));
    if (!index.isValid())
        return;
    Dir->setCurrentIndex(index);
    Dir->scrollTo(index);
}

QString TfrmSelectDir::path() const {
    const QModelIndex index = Dir->currentIndex();
    // The current index can remain after the selection is cleared, so it only counts while it is
    // also selected.
    if (!index.isValid() || !Dir->selectionModel()->isSelected(index))
        return {};
    return m_model->filePath(index);
}
