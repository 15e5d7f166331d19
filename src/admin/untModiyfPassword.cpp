/*
 * Lets the logged-in operator replace their own password. The click handler reads the stored value
 * for the operator's ID, checks the old password against it, requires the two new inputs to match,
 * then writes a hash of the new one. The two helpers in the anonymous namespace do the database
 * work: reading throws when there is no database, so the handler can report a failure, while
 * writing turns every error into false. Each failing step shows one message and stops before any
 * later step runs, so the stored value changes only on the last, successful write.
 */
#include "untModiyfPassword.h"

#include "untDb.h"
#include "untMessages.h"
#include "untPassword.h"
#include "untRecords.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <exception>
#include <optional>

namespace {

const char *const kSelectPassword = "select PWD from Operator where OperatorID = ?";
const char *const kUpdatePassword = "update Operator set PWD = ? where OperatorID = ?";

QLineEdit *maskedInput(const char *name, QWidget *parent) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    SetPasswordInput(edit);
    return edit;
}

// The stored password of the operator; nothing when the row is gone.
std::optional<QString> storedPassword(const QString &operatorId) {
    Database *db = Database::shared();
    if (!db)
        throw DbError(QStringLiteral("数据库未连接"));
    QSqlQuery q = db->exec(QString::fromLatin1(kSelectPassword), {operatorId});
    // An operator ID that matches no row gives nullopt, which the handler reports as a wrong old
    // password rather than as an error.
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

// Writes the new password's hash; false when the statement failed or found no row.
bool writePassword(const QString &operatorId, const QString &plain) {
    try {
        Database *db = Database::shared();
        if (!db)
            return false;
        QSqlQuery q = db->exec(QString::fromLatin1(kUpdatePassword), {password::hash(plain), operatorId});
        // Counting affected rows makes an update that matched no operator report failure even
        // though the statement itself ran.
        return q.numRowsAffected() == 1;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

TfrmModifyPassword::TfrmModifyPassword(QWidget *parent) : TfrmSimpleBase(parent) {
    setObjectName(QStringLiteral("frmModifyPassword"));
    setWindowTitle(QStringLiteral("密码修改"));
    edtOldPassword = maskedInput("edtOldPassword", this);
    edtNewPassword = maskedInput("edtNewPassword", this);
    edtAffirmPassword = maskedInput("edtAffirmPassword", this);
    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("输入原密码"), edtOldPassword);
    form->addRow(QStringLiteral("输入新密码"), edtNewPassword);
    form->addRow(QStringLiteral("确认新密码"), edtAffirmPassword);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    contentLayout()->addLayout(form);
    contentLayout()->addLayout(buttons);
    edtOldPassword->setMinimumWidth(180);

    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmModifyPassword::tell(const QString &text) {
    MessageBox(text, QStringLiteral("提示"), MsgIcon::None, mbOK, mbOK);
}

void TfrmModifyPassword::btnOKClick() {
    // The ID comes from OperatorInfo(), so only the logged-in operator's own row is read and
    // written.
    const QString operatorId = OperatorInfo().OperatorID;
    std::optional<QString> stored;
    try {
        stored = storedPassword(operatorId);
    } catch (const std::exception &) {
        tell(QStringLiteral("密码修改失败"));
        return;
    }
    // A missing row takes the same path as a mismatch, so both give the same message and put focus
    // back on the old password.
    if (!stored || !password::verify(*stored, edtOldPassword->text())) {
        tell(QStringLiteral("输入原密码错误"));
        edtOldPassword->setFocus();
        return;
    }
    // The two new texts are compared before any write; an empty new password with an empty
    // confirmation passes this check.
    if (edtNewPassword->text() != edtAffirmPassword->text()) {
        tell(QStringLiteral("输入新密码不一致"));
        edtNewPassword->setFocus();
        return;
    }
    if (!writePassword(operatorId, edtNewPassword->text())) {
        tell(QStringLiteral("密码修改失败"));
        return;
    }
    tell(QStringLiteral("密码修改成功"));
    // The dialog closes only after the success message; every earlier return leaves it open for
    // another try.
    accept();
}
