#include "untEmployeeEdit.h"

#include "untMasterData.h"
#include "untMessages.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>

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
    AQryEmployee->setOnChange(QStringLiteral("Name"), [this](TDataSet &ds) { AQryEmployeeNameChange(ds); });
    dsMaster->setDataSet(AQryEmployee);
    btnPrint->setVisible(false);

    // Inputs in tab order, all directly on the content panel.
    auto *grid = new QGridLayout(pnlContent);
    int line = 0;
    int column = 0;
    auto place = [&](const char *label, QWidget *input, const char *name, const char *field,
                     bool wide = false) {
        input->setObjectName(QString::fromLatin1(name));
        if (auto *control = dynamic_cast<TDBControl *>(input)) {
            control->setDataSource(dsMaster);
            control->setDataField(QString::fromLatin1(field));
        }
        if (wide && column != 0) {
            ++line;
            column = 0;
        }
        if (label)
            grid->addWidget(new QLabel(QString::fromUtf8(label), pnlContent), line, column);
        grid->addWidget(input, line, column + 1, 1, wide ? 3 : 1);
        column += 2;
        if (wide || column >= 4) {
            ++line;
            column = 0;
        }
    };
    place("员工编号", edtID = new TDBEdit(pnlContent), "edtID", "ID");
    place("姓名", edtName = new TDBEdit(pnlContent), "edtName", "Name");
    place("性别", cbbSex = new TDBComboBox(pnlContent), "cbbSex", "Sex");
    place("职务", edtJobID = new TDBEdit(pnlContent), "edtJobID", "JobID");
    place("出生日期", dtpBirthday = new TDBDateEdit(pnlContent), "dtpBirthday", "Birthday");
    place("联系电话", edtTelephone = new TDBEdit(pnlContent), "edtTelephone", "Telephone");
    place("民族", cbbNation = new TDBComboBox(pnlContent), "cbbNation", "Nation");
    place("身份证号", edtIDCard = new TDBEdit(pnlContent), "edtIDCard", "IDCard");
    place("邮政编码", edtMailCode = new TDBEdit(pnlContent), "edtMailCode", "MailCode");
    place("地址", edtAddress = new TDBEdit(pnlContent), "edtAddress", "Address", true);
    place("备注", edtNote = new TDBMemo(pnlContent), "edtNote", "Note", true);
    place("拼音简码", edtPYJM = new TDBEdit(pnlContent), "edtPYJM", "PYJM");
    place("五笔简码", edtWBJM = new TDBEdit(pnlContent), "edtWBJM", "WBJM");
    place(nullptr, cbStop = new TDBCheckBox(QStringLiteral("离职"), pnlContent), "cbStop", "Stop");
    cbbSex->setItems({QStringLiteral("男"), QStringLiteral("女")});
    cbbNation->setItems(Nations());
    edtNote->setFixedHeight(60);
    for (TDBEdit *e : {edtID, edtTelephone, edtIDCard, edtMailCode, edtPYJM, edtWBJM})
        SetInputMethodOff(e);

    // While the remark has the focus, Enter writes a line break instead of moving on.
    m_noteFocus = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (now == edtNote)
            setKeyPreview(false);
        else if (old == edtNote)
            setKeyPreview(true);
    });
}

void TfrmEmployeeEdit::FormShow() {
    TfrmBaseSDIEdit::FormShow();
    for (QWidget *w : std::initializer_list<QWidget *>{edtName, edtJobID, edtAddress, edtNote})
        SetOperatorInputMethod(w);
}

void TfrmEmployeeEdit::MasterAfterInsert(TDataSet &ds) {
    TfrmBaseSDIEdit::MasterAfterInsert(ds);
    ds.setValue(QStringLiteral("ID"), NextMasterCode(*AQryGlobal, QStringLiteral("Employee"), 4, false));
    ds.setValue(QStringLiteral("Stop"), false);
}

void TfrmEmployeeEdit::FocusFirstInput() {
    edtName->setFocus(Qt::OtherFocusReason);
}

void TfrmEmployeeEdit::AQryEmployeeNameChange(TDataSet &ds) {
    SetMnemonicCodes(ds);
}

bool TfrmEmployeeEdit::SaveRecord() {
    if (AQryEmployee->value(QStringLiteral("ID")).toString().trimmed().isEmpty()) {
        InfoBox(QStringLiteral("员工编号不能为空!"));
        return false;
    }
    if (AQryEmployee->value(QStringLiteral("Name")).toString().trimmed().isEmpty()) {
        InfoBox(QStringLiteral("员工姓名不能为空!"));
        return false;
    }
    const QString id = AQryEmployee->value(QStringLiteral("ID")).toString();
    const bool written = TfrmBaseSDIEdit::SaveRecord();
    refreshOwnerAfterSave(id);
    return written;
}

void TfrmEmployeeEdit::refreshOwnerAfterSave(const QString &id) {
    WaitCursorGuard wait;
    m_savedIDs << id;
    TDataSet *list = ownerMasterDataSet();
    if (!list)
        return;
    list->close();
    if (OpenMode == omNew) {
        // The list shows the employees this editor saved.
        QStringList marks;
        QVariantList values;
        for (const QString &saved : m_savedIDs) {
            marks << QStringLiteral("?");
            values << saved;
        }
        list->setSql(
            QStringLiteral("select * from Employee WHERE ID in (%1)").arg(marks.join(QLatin1Char(','))),
            values);
    }
    list->open();
    list->locate(QStringLiteral("ID"), id);
}

void TfrmEmployeeEdit::btnDelClick() {
    const bool deleted = deleteWithQuestion();
    Q_UNUSED(deleted);
    refreshOwnerList();
    if (!caption().contains(QStringLiteral("[新增]")))
        closeScreen();
}

void TfrmEmployeeEdit::FormClose() {
    disconnect(m_noteFocus);
    TfrmBaseSDIEdit::FormClose();
    m_savedIDs.clear();
}
