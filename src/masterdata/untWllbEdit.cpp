/*
 * Builds the edit dialog for one category as a grid of labelled line edits. A key filter on the
 * code box lets through only letters, digits and editing keys, and it drops composed input-method
 * text. The parent box is for display only. Two hidden boxes get upper-cased mnemonic codes,
 * recomputed from the name each time the name changes. The caller fills the boxes before exec and
 * reads them afterwards; OK accepts only when both code and name are present.
 */
#include "untWllbEdit.h"

#include "untDBCtrls.h"
#include "untGDI.h"
#include "untMessages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

namespace {

// Drops every key that would type something other than a letter or a digit.
class CodeKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Keys in the control list always pass, and so do keys that produce no text, such as Shift.
    // Any other key press is consumed by returning true, unless IsCategoryCodeKey accepts its
    // text. For example, "-" is dropped and "a" reaches the edit.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool control =
                key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Return ||
                key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
                key->key() == Qt::Key_Escape || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                key->key() == Qt::Key_Home || key->key() == Qt::Key_End || key->key() == Qt::Key_Delete;
            if (!control && !key->text().isEmpty() && !IsCategoryCodeKey(key->text()))
                return true;
        }
        if (event->type() == QEvent::InputMethod)
            return true; // composed text (Chinese) never reaches the code
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Accepts only ASCII digits and letters, so full-width digits or accented letters fail. An empty
// string returns false.
bool IsCategoryCodeKey(const QString &typed) {
    for (const QChar c : typed) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')))
            return false;
    }
    return !typed.isEmpty();
}

TfrmWllbEdit::TfrmWllbEdit(QWidget *parent) : TfrmSimpleBase(parent) {
    setObjectName(QStringLiteral("frmWllbEdit"));
    auto *form = new QGridLayout;
    contentLayout()->addLayout(form);
    // Each call puts a label in column 0 and its edit in column 1 of the given grid row, and
    // returns the edit.
    auto addLine = [&](const QString &label, const char *name, int row) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMinimumWidth(260);
        form->addWidget(new QLabel(label, this), row, 0);
        form->addWidget(edit, row, 1);
        return edit;
    };
    edtID = addLine(QStringLiteral("类别编号"), "edtID", 0);
    edtName = addLine(QStringLiteral("类别名称"), "edtName", 1);
    edtNote = addLine(QStringLiteral("备    注"), "edtNote", 2);
    edtParent = addLine(QStringLiteral("所    属"), "edtParent", 3);
    // The parent path is set by the caller and cannot be edited; without focus, Tab skips this
    // box.
    edtParent->setReadOnly(true);
    edtParent->setFocusPolicy(Qt::NoFocus);
    // A code is at most ten characters long.
    edtID->setMaxLength(10);
    edtID->installEventFilter(new CodeKeyFilter(edtID));
    edtID->setProperty(kDataBoundProperty, true);
    SetInputMethodOff(edtID);
    edtPYJM = new QLineEdit(this);
    edtPYJM->setObjectName(QStringLiteral("edtPYJM"));
    edtWBJM = new QLineEdit(this);
    edtWBJM->setObjectName(QStringLiteral("edtWBJM"));
    // The hidden boxes are filled only by edtNameChange or by the caller, and the caller reads
    // them for the PYJM and WBJM columns.
    for (QLineEdit *hidden : {edtPYJM, edtWBJM})
        hidden->setVisible(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btn1 = new QPushButton(QStringLiteral("确定(&O)"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn2 = new QPushButton(QStringLiteral("取消(&C)"), this);
    btn2->setObjectName(QStringLiteral("btn2"));
    buttons->addWidget(btn1);
    buttons->addWidget(btn2);
    contentLayout()->addLayout(buttons);
    // OK accepts only through btn1Click's checks, while Cancel rejects straight away.
    connect(btn1, &QPushButton::clicked, this, [this] { RunGuarded([this] { btn1Click(); }); });
    connect(btn2, &QPushButton::clicked, this, &QDialog::reject);
    // textChanged fires both for typing and for setText, so a caller that fills edtName also
    // triggers the mnemonic recomputation.
    connect(edtName, &QLineEdit::textChanged, this, [this] { edtNameChange(); });
}

void TfrmWllbEdit::FormShow() {
    TfrmSimpleBase::FormShow();
    edtID->setFocus(Qt::OtherFocusReason);
    SetOperatorInputMethod(edtName);
    SetOperatorInputMethod(edtNote);
}

void TfrmWllbEdit::edtNameChange() {
    // Both mnemonic codes are stored in upper case.
    edtPYJM->setText(GetHZPY(edtName->text()).toUpper());
    edtWBJM->setText(GetWBBM(edtName->text()).toUpper());
}

void TfrmWllbEdit::btn1Click() {
    // Code is checked before name. Each message uses the dialog's window title, which the caller
    // sets to the action's caption. accept() makes exec return Accepted.
    if (edtID->text().isEmpty()) {
        MessageBox(QStringLiteral("类别编号不能为空!"), windowTitle(), MsgIcon::Information, mbOK, mbOK);
        return;
    }
    if (edtName->text().isEmpty()) {
        MessageBox(QStringLiteral("类别名称不能为空!"), windowTitle(), MsgIcon::Information, mbOK, mbOK);
        return;
    }
    accept();
}
