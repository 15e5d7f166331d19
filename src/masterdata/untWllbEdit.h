#pragma once

#include "untSimpleBase.h"

#include <QLineEdit>
#include <QPushButton>

// The small dialog of one item category: code, name, remark and the path of its parent. The
// mnemonic codes follow the name. "确定(&O)" closes with OK once code and name are given.
class TfrmWllbEdit : public TfrmSimpleBase {
    Q_OBJECT
public:
    explicit TfrmWllbEdit(QWidget *parent = nullptr);

    QLineEdit *edtID = nullptr;
    QLineEdit *edtName = nullptr;
    QLineEdit *edtNote = nullptr;
    QLineEdit *edtParent = nullptr; // read-only: the parent path
    QLineEdit *edtPYJM = nullptr;   // hidden
    QLineEdit *edtWBJM = nullptr;   // hidden
    QPushButton *btn1 = nullptr;
    QPushButton *btn2 = nullptr;

    void btn1Click();
    void edtNameChange();

protected:
    void FormShow() override;
};

// Category codes are letters and digits: the characters a key may type into the code box
// (Backspace and Enter pass as keys).
bool IsCategoryCodeKey(const QString &typed);
