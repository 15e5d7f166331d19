/*
 * Edits one employee row through AQryEmployee, which the list fills before showing the editor;
 * dsMaster binds that row to the inputs laid out by TFieldGrid. A new row gets its four-digit code
 * from NextMasterCode and Stop false. Each Name change rewrites the mnemonic codes. SaveRecord
 * checks code and name, runs the base save and then refreshes the owning list. A focus watcher on
 * the whole application turns key preview off while the remark has the focus, and FormClose
 * disconnects it again.
 */
#include "untEmployeeEdit.h"

#include "untMasterData.h"
#include "untMessages.h"

#include <QApplication>

// The list is built once, on the first call, and every later call returns that same object by
// reference. Its order is the order the Nation combo offers, ending with the two catch-all
// entries.
const QStringList &TfrmEmployeeEdit::Nations() {
    static const QStringList nations = {
        QStringLiteral("汉族"),           QStringLiteral("朝鲜族"),     QStringLiteral("满族"),
        QStringLiteral("侗族"),           QStringLiteral("瑶族"),       QStringLiteral("白族"),
        QStringLiteral("土家族"),         QStringLiteral("哈尼族"),     QStringLiteral("哈萨克族"),
        QStringLiteral("傣族"),           QStringLiteral("黎族"),       QStringLiteral("蒙古族"),
        QStringLiteral("僳僳族"),         QStringLiteral("佤族"),       QStringLiteral("畲族"),
        QStringLiteral("高山族"),         QStringLiteral("拉祜族"),     QStringLiteral("水族"),
        QStringLiteral("东乡族"),         QStringLiteral("纳西族"),     QStringLiteral("景颇族"),
        QStringLiteral("柯尔克孜族"),     QStringLiteral("回族"),       QStringLiteral("土族"),
        QStringLiteral("达翰尔族"),       QStringLiteral("仫佬族"),     QStringLiteral("羌族"),
        QStringLiteral("布朗族"),         QStringLiteral("撒拉族"),     QStringLiteral("毛难族"),
        QStringLiteral("仡佬族"),         QStringLiteral("锡伯族"),     QStringLiteral("阿昌族"),
        QStringLiteral("藏族"),           QStringLiteral("普米族"),     QStringLiteral("塔吉克族"),
        QStringLiteral("怒族"),           QStringLiteral("乌孜别克族"), QStringLiteral("俄罗期族"),
        QStringLiteral("鄂温克族"),       QStringLiteral("崩龙族"),     QStringLiteral("保安族"),
        QStringLiteral("裕固族"),         QStringLiteral("京族"),       QStringLiteral("维吾尔族"),
        QStringLiteral("塔塔尔族"),       QStringLiteral("独龙族"),     QStringLiteral("鄂仑春族"),
        QStringLiteral("赫哲族"),         QStringLiteral("门巴族"),     QStringLiteral("珞巴族"),
        QStringLiteral("基诺族"),         QStringLiteral("苗族"),       QStringLiteral("彝族"),
        QStringLiteral("壮族"),           QStringLiteral("布依族"),     QStringLiteral("其它"),
        QStringLiteral("外国血统中国籍"),
    };
    return nations;
}

TfrmEmployeeEdit::TfrmEmployeeEdit(QWidget *parent) : TfrmBaseSDIEdit(parent) {
    setObjectName(QStringLiteral("frmEmployeeEdit"));
    AQryEmployee = new TDataSet(this);
    AQryEmployee->setObjectName(QStringLiteral("AQryEmployee"));
    AQryEmployee->setCachedUpdates(true);
    // Every change of Name goes through AQryEmployeeNameChange to SetMnemonicCodes, so PYJM and
    // WBJM are rewritten from the new name.
    AQryEmployee->setOnChange(QStringLiteral("Name"), [this](TDataSet &ds) { AQryEmployeeNameChange(ds); });
    dsMaster->setDataSet(AQryEmployee);
    btnPrint->setVisible(false);

    // Inputs in tab order, all directly on the content panel.
    TFieldGrid form(pnlContent, dsMaster);
    // Each add binds the control to the field given last, labels it and names the object; the
    // order of the calls is the tab order.
    edtID = form.add(QStringLiteral("员工编号"), new TDBEdit(pnlContent), "edtID", QStringLiteral("ID"));
    edtName = form.add(QStringLiteral("姓名"), new TDBEdit(pnlContent), "edtName", QStringLiteral("Name"));
    cbbSex = form.add(QStringLiteral("性别"), new TDBComboBox(pnlContent), "cbbSex", QStringLiteral("Sex"));
    edtJobID = form.add(QStringLiteral("职务"), new TDBEdit(pnlContent), "edtJobID", QStringLiteral("JobID"));
    dtpBirthday = form.add(QStringLiteral("出生日期"), new TDBDateEdit(pnlContent), "dtpBirthday",
                           QStringLiteral("Birthday"));
    edtTelephone = form.add(QStringLiteral("联系电话"), new TDBEdit(pnlContent), "edtTelephone",
                            QStringLiteral("Telephone"));
    cbbNation =
        form.add(QStringLiteral("民族"), new TDBComboBox(pnlContent), "cbbNation", QStringLiteral("Nation"));
    edtIDCard =
        form.add(QStringLiteral("身份证号"), new TDBEdit(pnlContent), "edtIDCard", QStringLiteral("IDCard"));
    edtMailCode = form.add(QStringLiteral("邮政编码"), new TDBEdit(pnlContent), "edtMailCode",
                           QStringLiteral("MailCode"));
    edtAddress = form.add(QStringLiteral("地址"), new TDBEdit(pnlContent), "edtAddress",
                          QStringLiteral("Address"), true);
    edtNote =
        form.add(QStringLiteral("备注"), new TDBMemo(pnlContent), "edtNote", QStringLiteral("Note"), true);
    edtPYJM =
        form.add(QStringLiteral("拼音简码"), new TDBEdit(pnlContent), "edtPYJM", QStringLiteral("PYJM"));
    edtWBJM =
        form.add(QStringLiteral("五笔简码"), new TDBEdit(pnlContent), "edtWBJM", QStringLiteral("WBJM"));
    cbStop = form.add(QString(), new TDBCheckBox(QStringLiteral("离职"), pnlContent), "cbStop",
                      QStringLiteral("Stop"));
    cbbSex->setItems({QStringLiteral("男"), QStringLiteral("女")});
    cbbNation->setItems(Nations());
    edtNote->setFixedHeight(60);
    // The code, phone, ID card, postal code and mnemonic fields have the input method switched off
    // here; the free-text fields get theirs in FormShow instead.
    for (TDBEdit *e : {edtID, edtTelephone, edtIDCard, edtMailCode, edtPYJM, edtWBJM})
        SetInputMethodOff(e);

    // While the remark has the focus, Enter writes a line break instead of moving on.
    m_noteFocus = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // The watcher hears focus changes of every widget in the program, so it acts only when the
        // remark is the new or the old focus. The connection is kept in m_noteFocus so FormClose
        // can undo it.
        if (now == edtNote)
            setKeyPreview(false);
        else if (old == edtNote)
            setKeyPreview(true);
    });
}

void TfrmEmployeeEdit::FormShow() {
    TfrmBaseSDIEdit::FormShow();
    // Runs after the base show, every time the form is shown, for the four inputs that take free
    // text.
    for (QWidget *w : std::initializer_list<QWidget *>{edtName, edtJobID, edtAddress, edtNote})
        SetOperatorInputMethod(w);
}

void TfrmEmployeeEdit::MasterAfterInsert(TDataSet &ds) {
    TfrmBaseSDIEdit::MasterAfterInsert(ds);
    // Four digits, with errors not swallowed: if "0041" is the largest four-digit code, the new
    // employee gets "0042", and with none it gets "0001". A failing statement throws out of the
    // insert.
    ds.setValue(QStringLiteral("ID"), NextMasterCode(*AQryGlobal, QStringLiteral("Employee"), 4, false));
    ds.setValue(QStringLiteral("Stop"), false);
}

void TfrmEmployeeEdit::FocusFirstInput() {
    // Focus skips the code, which the insert has already filled in.
    edtName->setFocus(Qt::OtherFocusReason);
}

void TfrmEmployeeEdit::AQryEmployeeNameChange(TDataSet &ds) {
    SetMnemonicCodes(ds);
}

bool TfrmEmployeeEdit::SaveRecord() {
    // Both checks trim, so a code or a name made only of blanks counts as empty and nothing is
    // written.
    if (AQryEmployee->value(QStringLiteral("ID")).toString().trimmed().isEmpty()) {
        InfoBox(QStringLiteral("员工编号不能为空!"));
        return false;
    }
    if (AQryEmployee->value(QStringLiteral("Name")).toString().trimmed().isEmpty()) {
        InfoBox(QStringLiteral("员工姓名不能为空!"));
        return false;
    }
    // The code is read before the base save and handed to RefreshOwnerWithSaved with the table
    // name; the third argument is true only for an editor opened as new.
    const QString id = AQryEmployee->value(QStringLiteral("ID")).toString();
    const bool written = TfrmBaseSDIEdit::SaveRecord();
    RefreshOwnerWithSaved(QStringLiteral("Employee"), id, OpenMode == omNew);
    return written;
}

void TfrmEmployeeEdit::btnDelClick() {
    const bool deleted = deleteWithQuestion();
    Q_UNUSED(deleted);
    // The owning list is refreshed after the delete question. An editor whose caption marks it as
    // new stays open; any other closes.
    refreshOwnerList();
    if (!caption().contains(QStringLiteral("[新增]")))
        closeScreen();
}

void TfrmEmployeeEdit::FormClose() {
    // Disconnected before the base close, so the focus watcher no longer switches key preview
    // while the form closes or afterwards.
    disconnect(m_noteFocus);
    TfrmBaseSDIEdit::FormClose();
    // SavedIDs is emptied after the base close, so codes saved in this session do not carry over
    // into a later one.
    SavedIDs.clear();
}
