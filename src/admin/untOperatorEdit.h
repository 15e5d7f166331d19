#pragma once

#include "untDBCtrls.h"
#include "untSimpleBase.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// "用户[...]": the user dialog. Its inputs are bound to the data source of the user list and edit
// the list's current row; the rights list has one item per rights-controlled function of the main
// window, in the order of the rights string.
//
// The password is stored as a salted hash, so the two password inputs start empty for an existing
// user: left untouched they keep the stored password; typing into the password input sets a new
// one, which the confirmation must repeat.
class TfrmOperatorEdit : public TfrmSimpleBase {
    Q_OBJECT
public:
    explicit TfrmOperatorEdit(QWidget *parent = nullptr);

    TDBEdit *edtID = nullptr;
    TDBEdit *edtName = nullptr;
    TDBEdit *edtNote = nullptr;
    QLineEdit *edtPWD = nullptr;
    QLineEdit *edtAffirmPWD = nullptr;
    QListWidget *clbRights = nullptr;
    TDBCheckBox *cbAdministrator = nullptr;
    TDBCheckBox *cbStop = nullptr;
    QPushButton *btnPost = nullptr;
    QPushButton *btnClose = nullptr;

    // Binds the inputs to the list's data source.
    void setDataSource(TDataSource *source);
    TDataSet *dataSet() const;

    // Sets the dialog up for the list's current row: the rights checked from its rights string,
    // the password inputs untouched.
    void PrepareForRow();
    // The rights string of the check list: "1" for a checked item, "0" otherwise, in order.
    QString RightsText() const;

    void clbRightsClickCheck(QListWidgetItem *item);
    void btnPostClick();
    void btnCloseClick();

    // Esc and the window's close button cancel as "取消(&C)" does.
    void reject() override;

protected:
    void FormShow() override;

private:
    bool PasswordsAgree() const;
    bool newPasswordGiven() const;
    // Posts the row under the check that an active administrator remains; false (after the
    // message) when posting was refused or failed.
    bool PostRow();

    TDataSource *m_source = nullptr;
    bool m_passwordTyped = false;
    bool m_loadingRights = false;
};
