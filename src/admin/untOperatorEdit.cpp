/*
 * Builds the user dialog and keeps the list's current row in step with it. The ID, name, note and
 * two flags are data-aware controls bound by setDataSource. The password inputs and the rights
 * check list are plain widgets: PrepareForRow fills the checks from the row's Popedom string, and
 * saving writes a password hash and a rebuilt rights string into the row before posting. Ticking a
 * right or typing a password moves a browsing row into edit state. Posting runs inside a
 * transaction that first makes sure an active administrator remains, and cancelling or closing
 * undoes any pending edit.
 */
#include "untOperatorEdit.h"

#include "untAdmin.h"
#include "untDb.h"
#include "untMainWindow.h"
#include "untMessages.h"
#include "untPassword.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <exception>

namespace {

const char *const kSaveFailed = "保存失败,请确认用户代码不可重复且不可为空";

// User codes and the passwords of this dialog take letters and digits only.
void lettersAndDigitsOnly(QLineEdit *edit) {
    // The pattern accepts empty text or any run of ASCII letters and digits, and input methods are
    // turned off for the edit.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]*")), edit));
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
}

QLineEdit *passwordInput(const char *name, QWidget *parent) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    SetPasswordInput(edit);
    // Passwords are capped at 50 characters before they are hashed.
    edit->setMaxLength(50);
    lettersAndDigitsOnly(edit);
    return edit;
}

QLabel *labelFor(const char *text, QWidget *buddy, QWidget *parent) {
    auto *label = new QLabel(QString::fromUtf8(text), parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TfrmOperatorEdit::TfrmOperatorEdit(QWidget *parent) : TfrmSimpleBase(parent) {
    setObjectName(QStringLiteral("frmOperatorEdit"));
    setAttribute(Qt::WA_DeleteOnClose);

    edtID = new TDBEdit(this);
    edtID->setObjectName(QStringLiteral("edtID"));
    // User codes are capped at 10 characters.
    edtID->setMaxLength(10);
    lettersAndDigitsOnly(edtID);
    edtName = new TDBEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtNote = new TDBEdit(this);
    edtNote->setObjectName(QStringLiteral("edtNote"));
    edtPWD = passwordInput("edtPWD", this);
    edtAffirmPWD = passwordInput("edtAffirmPWD", this);
    for (QLineEdit *e : {edtPWD, edtAffirmPWD})
        e->setPlaceholderText(QStringLiteral("不修改则留空"));

    clbRights = new QListWidget(this);
    clbRights->setObjectName(QStringLiteral("clbRights"));
    // Two columns: the items run down the first column and wrap into the second.
    clbRights->setFlow(QListView::TopToBottom);
    clbRights->setWrapping(true);
    clbRights->setResizeMode(QListView::Adjust);
    const QStringList rights = TfrmMainWindow::RightsCaptions();
    for (const QString &caption : rights) {
        auto *item = new QListWidgetItem(caption, clbRights);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    // Rows per column are rounded up: 9 rights give 5 rows, with 5 items in the first column and 4
    // in the second.
    const int rows = (int(rights.size()) + 1) / 2;
    // Every row is sized from the first item's height, and every grid cell is 160 pixels wide.
    const int rowHeight = clbRights->sizeHintForRow(0);
    clbRights->setGridSize(QSize(160, rowHeight));
    clbRights->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clbRights->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The width fits exactly two 160-pixel columns plus the frame and an 8-pixel margin, and the
    // height fits all rows, so with both scroll bars off every right stays visible.
    clbRights->setFixedSize(2 * 160 + 2 * clbRights->frameWidth() + 8,
                            rows * rowHeight + 2 * clbRights->frameWidth() + 8);

    cbAdministrator = new TDBCheckBox(QStringLiteral("管理员"), this);
    cbAdministrator->setObjectName(QStringLiteral("cbAdministrator"));
    cbStop = new TDBCheckBox(QStringLiteral("暂停使用"), this);
    cbStop->setObjectName(QStringLiteral("cbStop"));

    btnPost = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnPost->setObjectName(QStringLiteral("btnPost"));
    btnClose = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto *grid = new QGridLayout;
    grid->addWidget(labelFor("用户代码(&U)", edtID, this), 0, 0);
    grid->addWidget(edtID, 0, 1);
    grid->addWidget(labelFor("用户名称(&F)", edtName, this), 0, 2);
    grid->addWidget(edtName, 0, 3);
    grid->addWidget(labelFor("密码(&P)", edtPWD, this), 1, 0);
    grid->addWidget(edtPWD, 1, 1);
    grid->addWidget(labelFor("确认密码(&C)", edtAffirmPWD, this), 1, 2);
    grid->addWidget(edtAffirmPWD, 1, 3);
    grid->addWidget(labelFor("描述(&D)", edtNote, this), 2, 0);
    grid->addWidget(edtNote, 2, 1, 1, 3);
    grid->addWidget(labelFor("用户权限(&R)", clbRights, this), 3, 0, Qt::AlignTop);
    grid->addWidget(clbRights, 3, 1, 1, 3);
    auto *flags = new QHBoxLayout;
    flags->addWidget(cbAdministrator);
    flags->addWidget(cbStop);
    flags->addStretch();
    grid->addLayout(flags, 4, 1, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPost);
    buttons->addWidget(btnClose);
    contentLayout()->addLayout(grid);
    contentLayout()->addLayout(buttons);

    connect(btnPost, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnPostClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnCloseClick(); }); });
    connect(clbRights, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // Changes made while PrepareForRow sets the checks are skipped, so loading a row does not
        // put it into edit state.
        if (!m_loadingRights)
            RunGuarded([&] { clbRightsClickCheck(item); });
    });
    // The password input stands for the row's password: typing into it edits the row.
    connect(edtPWD, &QLineEdit::textEdited, this, [this] {
        // The flag is set even when there is no dataset, so a later save still treats the text as
        // a new password.
        m_passwordTyped = true;
        RunGuarded([this] {
            if (TDataSet *ds = dataSet(); ds && ds->state() == DataSetState::Browse)
                ds->edit();
        });
    });
}

void TfrmOperatorEdit::setDataSource(TDataSource *source) {
    m_source = source;
    // Only these five controls are data-aware; btnPostClick copies the password and the rights
    // into the row.
    for (TDBControl *control :
         std::initializer_list<TDBControl *>{edtID, edtName, edtNote, cbAdministrator, cbStop})
        control->setDataSource(source);
    edtID->setDataField(QStringLiteral("OperatorID"));
    edtName->setDataField(QStringLiteral("OperatorName"));
    edtNote->setDataField(QStringLiteral("Note"));
    cbAdministrator->setDataField(QStringLiteral("Administrator"));
    cbStop->setDataField(QStringLiteral("Stop"));
}

TDataSet *TfrmOperatorEdit::dataSet() const {
    return m_source ? m_source->dataSet() : nullptr;
}

void TfrmOperatorEdit::FormShow() {
    SetOperatorInputMethod(edtName);
    SetOperatorInputMethod(edtNote);
}

void TfrmOperatorEdit::PrepareForRow() {
    // The flag is reset for each row, so a password typed for one user is never applied to the
    // next.
    m_passwordTyped = false;
    edtPWD->clear();
    edtAffirmPWD->clear();
    // Character i of the rights string decides item i, and only '1' checks it; a shorter string or
    // no dataset leaves the remaining items unchecked, so "101" over five items checks the first
    // and third.
    const QString rights = dataSet() ? dataSet()->value(QStringLiteral("Popedom")).toString() : QString();
    m_loadingRights = true;
    for (int i = 0; i < clbRights->count(); ++i)
        clbRights->item(i)->setCheckState(i < rights.size() && rights[i] == QLatin1Char('1') ? Qt::Checked
                                                                                             : Qt::Unchecked);
    m_loadingRights = false;
}

QString TfrmOperatorEdit::RightsText() const {
    QString rights;
    for (int i = 0; i < clbRights->count(); ++i)
        rights += clbRights->item(i)->checkState() == Qt::Checked ? QLatin1Char('1') : QLatin1Char('0');
    return rights;
}

void TfrmOperatorEdit::clbRightsClickCheck(QListWidgetItem *) {
    if (TDataSet *ds = dataSet(); ds && ds->state() == DataSetState::Browse)
        ds->edit();
}

bool TfrmOperatorEdit::newPasswordGiven() const {
    const TDataSet *ds = dataSet();
    // A new row always counts as having a new password, so on insert the typed text is hashed even
    // when it is empty.
    return m_passwordTyped || (ds && ds->state() == DataSetState::Insert);
}

bool TfrmOperatorEdit::PasswordsAgree() const {
    if (newPasswordGiven())
        return edtPWD->text() == edtAffirmPWD->text();
    // The stored password stays: a confirmation typed on its own does not match it.
    return edtAffirmPWD->text().isEmpty();
}

void TfrmOperatorEdit::btnPostClick() {
    TDataSet *ds = dataSet();
    // Nothing happens unless the dataset reports editing; for a viewed row the button is also
    // disabled.
    if (!ds || !ds->editing())
        return;
    // An empty user code sends focus back to its input without a message.
    if (ds->value(QStringLiteral("OperatorID")).toString().isEmpty()) {
        edtID->setFocus();
        return;
    }
    if (!PasswordsAgree()) {
        MessageBox(QStringLiteral("密码输入不一致"), QStringLiteral("提示"), MsgIcon::Information, mbOK,
                   mbOK);
        edtPWD->setFocus();
        return;
    }
    // Without a new password the stored hash is left as it is.
    if (newPasswordGiven())
        ds->setValue(QStringLiteral("PWD"), password::hash(edtPWD->text()));
    // The rights string is written on every save, changed or not.
    ds->setValue(QStringLiteral("Popedom"), RightsText());
    if (!PostRow())
        return;
    const QString id = ds->value(QStringLiteral("OperatorID")).toString();
    // Reopening reloads the list from the database, and locate moves the cursor back to the saved
    // user by its code.
    ds->close();
    ds->open();
    ds->locate(QStringLiteral("OperatorID"), id);
    accept();
}

bool TfrmOperatorEdit::PostRow() {
    TDataSet *ds = dataSet();
    Database &db = ds->database();
    // oldValue is the row as it was before the edit; an inserted row never counts as having been
    // an active administrator.
    const bool wasActiveAdministrator = ds->state() == DataSetState::Edit &&
                                        ds->oldValue(QStringLiteral("Administrator")).toInt() != 0 &&
                                        ds->oldValue(QStringLiteral("Stop")).toInt() == 0;
    const bool staysActiveAdministrator = ds->value(QStringLiteral("Administrator")).toInt() != 0 &&
                                          ds->value(QStringLiteral("Stop")).toInt() == 0;
    try {
        Transaction tx(db);
        // Posting is refused only when the row loses active-administrator status, by clearing the
        // flag or setting Stop, and OtherActiveAdministrators reports zero for the code the row
        // had before the edit.
        if (wasActiveAdministrator && !staysActiveAdministrator &&
            OtherActiveAdministrators(db, ds->oldValue(QStringLiteral("OperatorID")).toString()) == 0) {
            MessageBox(QString::fromUtf8(kLastAdministratorMessage), QStringLiteral("提示"),
                       MsgIcon::Information, mbOK, mbOK);
            // Returning here leaves the transaction uncommitted and the row still in edit state,
            // so the user can change it and save again.
            return false;
        }
        ds->post();
        tx.commit();
    } catch (const EAbort &) {
        // EAbort is rethrown unchanged; any other exception ends in the save-failed message with
        // focus on the user code.
        throw;
    } catch (const std::exception &) {
        MessageBox(QString::fromUtf8(kSaveFailed), QStringLiteral("提示"), MsgIcon::Information, mbOK, mbOK);
        edtID->setFocus();
        return false;
    }
    return true;
}

void TfrmOperatorEdit::btnCloseClick() {
    reject();
}

void TfrmOperatorEdit::reject() {
    RunGuarded([this] {
        // The dataset is cancelled before the dialog closes, which undoes the bound inputs and any
        // values set before a failed post.
        if (TDataSet *ds = dataSet(); ds && ds->editing())
            ds->cancel();
    });
    TfrmSimpleBase::reject();
}
