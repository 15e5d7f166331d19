/*
 * Asks for the company name and the administrator password, typed twice, in a modal dialog.
 * btnOKClick() checks the fields in order and accepts only when all pass; a refused field gets a
 * message, the focus and a full selection. The caller reads companyName() and adminPassword()
 * after an accepted exec().
 */
#include "untFirstStart.h"

#include "untMessages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const char *const kCaption = "创建数据库";

QLineEdit *passwordEdit(const char *name, QWidget *parent) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    // Input methods are off in the password fields, so typed keys go straight into the hidden
    // text.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    return edit;
}
} // namespace

TfrmFirstStart::TfrmFirstStart(QWidget *parent) : TfrmSimpleBase(parent) {
    setObjectName(QStringLiteral("frmFirstStart"));
    setWindowTitle(QString::fromUtf8(kCaption));

    edtCorpName = new QLineEdit(this);
    edtCorpName->setObjectName(QStringLiteral("edtCorpName"));
    // The company name is limited to 50 characters.
    edtCorpName->setMaxLength(50);
    edtCorpName->setMinimumWidth(260);
    edtPassword = passwordEdit("edtPassword", this);
    edtPassword2 = passwordEdit("edtPassword2", this);

    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TfrmFirstStart::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *intro = new QLabel(QStringLiteral("首次运行: 将创建数据库。请填写公司名称 (打印在报表上) "
                                            "和管理员 (admin) 的密码。"),
                             this);
    intro->setWordWrap(true);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("公司名称："), edtCorpName);
    form->addRow(QStringLiteral("管理员密码："), edtPassword);
    form->addRow(QStringLiteral("确认密码："), edtPassword2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    contentLayout()->addWidget(intro);
    contentLayout()->addLayout(form);
    contentLayout()->addLayout(buttons);
    edtCorpName->setFocus();
}

QString TfrmFirstStart::companyName() const {
    // Trimmed, so a name of only spaces counts as empty and is refused.
    return edtCorpName->text().trimmed();
}

QString TfrmFirstStart::adminPassword() const {
    // Not trimmed: spaces belong to the password.
    return edtPassword->text();
}

void TfrmFirstStart::refuse(const QString &message, QLineEdit *focus) {
    // The message box carries the dialog's caption and only an OK button.
    MessageBox(message, QString::fromUtf8(kCaption), MsgIcon::Information, mbOK, mbOK);
    focus->setFocus();
    focus->selectAll();
}

void TfrmFirstStart::btnOKClick() {
    // The checks run in order and stop at the first that fails.
    if (companyName().isEmpty())
        return refuse(QStringLiteral("请输入公司名称!"), edtCorpName);
    if (edtPassword->text().isEmpty())
        return refuse(QStringLiteral("密码不能为空!"), edtPassword);
    if (edtPassword->text() != edtPassword2->text()) {
        // The confirmation is cleared so it has to be typed again.
        edtPassword2->clear();
        return refuse(QStringLiteral("两次输入的密码不一致!"), edtPassword2);
    }
    accept();
}
