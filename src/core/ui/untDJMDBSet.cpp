/*
 * Shows the fixed settings of the local database (kind, location, program Data path) read-only
 * with one button. The button writes them to the link store and accepts. The dialog refuses Esc
 * and the close box until the button has been used, even when the write then failed.
 */
#include "untDJMDBSet.h"

#include "untErrors.h"
#include "untLinkStore.h"
#include "untMessages.h"
#include "untRecords.h"

#include <QCloseEvent>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

namespace {
// Read-only line edit with an object name, used for each of the three shown values.
QLineEdit *readOnlyField(const QString &name, const QString &text, QWidget *parent) {
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}
} // namespace

TfrmDJMDBSet::TfrmDJMDBSet(QWidget *parent) : TfrmSimpleBase(parent) {
    setObjectName(QStringLiteral("frmDJMDBSet"));
    setWindowTitle(QStringLiteral("ACCESS本地数据库设置"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("数据库类型："),
                 readOnlyField(QStringLiteral("edtKind"), QStringLiteral("ACCESS"), this));
    form->addRow(QStringLiteral("数据库位置："),
                 readOnlyField(QStringLiteral("edtLocation"), QString::fromUtf8(kLocationLocal), this));
    auto *path =
        readOnlyField(QStringLiteral("edtPath"),
                      QDir::toNativeSeparators(RunInfo().ProgramDir + QStringLiteral("Data/")), this);
    path->setMinimumWidth(320);
    form->addRow(QStringLiteral("所在路径："), path);

    auto *ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    ok->setFocus(); // the only thing to do here
    connect(ok, &QPushButton::clicked, this, &TfrmDJMDBSet::btnOKClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    contentLayout()->addLayout(form);
    contentLayout()->addLayout(buttons);
}

void TfrmDJMDBSet::btnOKClick() {
    // Once used the dialog may close even when the write failed: the user must be able to leave.
    m_buttonUsed = true;
    try {
        const LinkStore store(LinkStore::defaultPath());
        // Kind "0" with the local location and an empty DBPATH.
        store.write({{QStringLiteral("DBKIND"), QStringLiteral("0")},
                     {QStringLiteral("DBADD"), QString::fromUtf8(kLocationLocal)},
                     {QStringLiteral("DBPATH"), QString()}});
    } catch (const std::exception &e) {
        // After a failed write the dialog stays open, but Esc and the close box now close it.
        HandleUnhandledError(QString::fromUtf8(e.what()));
        return;
    }
    InfoBox(QStringLiteral("设置成功,必须重新登陆!"));
    accept();
}

void TfrmDJMDBSet::reject() {
    // Esc only closes once the button has been used.
    if (m_buttonUsed)
        TfrmSimpleBase::reject();
}

void TfrmDJMDBSet::closeEvent(QCloseEvent *event) {
    // Without this the close box would still close the dialog.
    if (m_buttonUsed)
        TfrmSimpleBase::closeEvent(event);
    else
        event->ignore();
}
