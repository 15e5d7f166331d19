/*
 * Builds the login dialog and checks an operator against the Operator table. FormShow restores the
 * "记住用户名" tick and, when it is set, the saved name from the RunParameter settings, then focuses
 * the first empty field. On OK, CheckOperator runs its checks in a fixed order: a name was given,
 * a row exists, it is not stopped, and the password matches. On the first failure, refuse shows a
 * message and selects the field to correct. On success the shared OperatorInfo is filled, and only
 * then does btnOKClick save the settings and accept the dialog.
 */
#include "untSystemLogin.h"

#include "untColors.h"
#include "untDb.h"
#include "untErrors.h"
#include "untMessages.h"
#include "untPassword.h"
#include "untRecords.h"
#include "untSettings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>

#include <exception>

namespace {

const char *const kCaption = "系统登陆";
const char *const kChkStatus = "ChkStatus";
const char *const kChkName = "ChkName";

// Both helpers work only on keys under kRunParameterSection, turning the Latin-1 key constants
// into QStrings.
QString runParameter(const char *key) {
    return IniRead(QString::fromLatin1(kRunParameterSection), QString::fromLatin1(key));
}

void setRunParameter(const char *key, const QString &value) {
    IniWrite(QString::fromLatin1(kRunParameterSection), QString::fromLatin1(key), value);
}

QLineEdit *plainTextEdit(const char *name, QWidget *parent) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // Login names and passwords are typed without the input method.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    return edit;
}

// The operator's row, read fresh at every attempt.
struct OperatorRow {
    // Stays false when no row matches, and the other fields then keep their defaults.
    bool found = false;
    QString name;
    QString storedPassword;
    QString rights;
    bool administrator = false;
    bool stopped = false;
    QString inputMethod;
    QString stopColor;
};

// Throws DbError when no shared database exists, and a failing query can also throw; btnOKClick
// catches both. Only the first matching row is read.
OperatorRow readOperator(const QString &operatorId) {
    Database *db = Database::shared();
    if (!db)
        throw DbError(QStringLiteral("数据库未连接"));
    QSqlQuery q = db->exec(QStringLiteral("select * from Operator where OperatorID = ?"), {operatorId});
    OperatorRow row;
    if (!q.next())
        return row;
    const QSqlRecord r = q.record();
    row.found = true;
    row.name = r.value(QStringLiteral("OperatorName")).toString();
    row.storedPassword = r.value(QStringLiteral("PWD")).toString();
    row.rights = r.value(QStringLiteral("Popedom")).toString();
    // Administrator and Stop are read as integers, and any non-zero value counts as true.
    row.administrator = r.value(QStringLiteral("Administrator")).toInt() != 0;
    row.stopped = r.value(QStringLiteral("Stop")).toInt() != 0;
    row.inputMethod = r.value(QStringLiteral("IME")).toString();
    row.stopColor = r.value(QStringLiteral("StopColor")).toString();
    return row;
}

} // namespace

TfrmSystemLogin::TfrmSystemLogin(QWidget *parent) : TfrmSimpleBase(parent) {
    setObjectName(QStringLiteral("frmSystemLogin"));
    setWindowTitle(QString::fromUtf8(kCaption));

    edtOperatorID = plainTextEdit("edtOperatorID", this);
    edtOperatorID->setMaxLength(10); // the width of Operator.OperatorID
    edtPassword = plainTextEdit("edtPassword", this);
    SetPasswordInput(edtPassword);

    cbSaveName = new QCheckBox(QStringLiteral("记住用户名"), this);
    cbSaveName->setObjectName(QStringLiteral("cbSaveName"));

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TfrmSystemLogin::btnOKClick);
    // Cancel rejects at once, with no checks and no settings written.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), edtOperatorID);
    form->addRow(QStringLiteral("密　码："), edtPassword);
    form->addRow(QString(), cbSaveName);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    contentLayout()->addLayout(form);
    contentLayout()->addLayout(buttons);
    edtOperatorID->setMinimumWidth(200);
}

void TfrmSystemLogin::FormShow() {
    // A missing or unreadable ChkStatus value gives no value from TextToBool, which counts as
    // unticked.
    cbSaveName->setChecked(TextToBool(runParameter(kChkStatus)).value_or(false));
    if (cbSaveName->isChecked())
        edtOperatorID->setText(runParameter(kChkName));
    (edtOperatorID->text().isEmpty() ? edtOperatorID : edtPassword)->setFocus();
}

void TfrmSystemLogin::refuse(const QString &message, QWidget *focus) {
    MessageBox(message, QString::fromUtf8(kCaption), MsgIcon::Information, mbOK, mbOK);
    // The focus widget must not be null; every caller passes one of the two edits.
    focus->setFocus();
    // What was wrong is selected, so that typing again replaces it instead of adding to it.
    if (auto *edit = qobject_cast<QLineEdit *>(focus))
        edit->selectAll();
}

bool TfrmSystemLogin::CheckOperator() {
    const QString operatorId = edtOperatorID->text();
    if (operatorId.isEmpty()) {
        refuse(QStringLiteral("登陆提示:请输入用户名"), edtOperatorID);
        return false;
    }
    // The database read can throw from here, and the exception is handled in btnOKClick.
    const OperatorRow row = readOperator(operatorId);
    if (!row.found) {
        refuse(QStringLiteral("登陆提示:输入用户名错误"), edtOperatorID);
        return false;
    }
    if (row.stopped) {
        refuse(QStringLiteral("登陆提示:输入的用户名停止使用"), edtOperatorID);
        return false;
    }
    // The stored PWD value and the typed text go to password::verify. A mismatch moves the focus
    // to the password field and leaves the name as typed.
    if (!password::verify(row.storedPassword, edtPassword->text())) {
        refuse(QStringLiteral("登陆提示:输入密码错误"), edtPassword);
        return false;
    }

    // Written only after every check has passed, so a failed attempt leaves the previous
    // OperatorInfo unchanged.
    TOperatorInfo &op = OperatorInfo();
    op.OperatorID = operatorId;
    op.OperatorName = row.name;
    op.Popedom = row.rights;
    op.Administrator = row.administrator;
    op.IME = row.inputMethod;
    op.StopColor = StopColorFromText(row.stopColor);
    return true;
}

void TfrmSystemLogin::btnOKClick() {
    try {
        if (!CheckOperator())
            return;
    } catch (const std::exception &e) {
        // A failing database read: reported, and the dialog stays open for another attempt.
        HandleUnhandledError(QString::fromUtf8(e.what()));
        return;
    }
    // Both keys are written even when the box is unticked, so the last name is always stored.
    // FormShow ignores it unless ChkStatus reads true.
    setRunParameter(kChkStatus, BoolToText(cbSaveName->isChecked()));
    setRunParameter(kChkName, edtOperatorID->text());
    accept();
}
