/*
 * Builds the exit prompt: an information icon, the backup hint, and three buttons whose choice is
 * stored in m_choice before the dialog is accepted; Cancel, Esc and the close box reject it and
 * leave the choice at Cancel. The layout is fixed to the size of its content.
 */
#include "untClose.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>

TfrmClose::TfrmClose(QWidget *parent) : TfrmSimpleBase(parent) {
    setObjectName(QStringLiteral("frmClose"));
    setWindowTitle(QStringLiteral("退出提示"));

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgIcon"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto *text = new QLabel(
        QStringLiteral(
            "建议您在退出本系统之前备份数\r\n据,"
            "系统将根据当前时间命名备份\r\n文件并保存到所设置的备份目录\r\n下,以备在您需要恢复时提供!"),
        this);
    text->setObjectName(QStringLiteral("lblHint"));

    auto *backup = new QPushButton(QStringLiteral("备份退出(&B)"), this);
    backup->setObjectName(QStringLiteral("btnBackup"));
    auto *exit = new QPushButton(QStringLiteral("直接退出(&O)"), this);
    exit->setObjectName(QStringLiteral("btnExit"));
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter picks backing up and leaving.
    backup->setDefault(true);
    connect(backup, &QPushButton::clicked, this, [this] { choose(BackupAndExit); });
    connect(exit, &QPushButton::clicked, this, [this] { choose(Exit); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject); // also Esc and the close box

    auto *top = new QHBoxLayout;
    top->setSpacing(16); // the text keeps clear of the icon
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(backup);
    buttons->addWidget(exit);
    buttons->addWidget(cancel);
    contentLayout()->addLayout(top);
    contentLayout()->addLayout(buttons);
    // The dialog takes exactly its content's size and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize); // exactly as large as its content
}

void TfrmClose::choose(Choice choice) {
    // The choice is stored before accept() so the caller can read choice() once exec() returns.
    m_choice = choice;
    accept();
}
