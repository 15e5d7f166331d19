/*
 * The editor for one partner, working on a single Client row held in AQryMaster. The constructor
 * builds the top fields, then a tab widget with two pages of details. It also watches application
 * focus, so Enter is not taken over while the remark is being typed. FormClose drops that
 * connection. A new row gets a code, a preset kind and Stop false. A failed save names the first
 * empty required field, and any save then refreshes the owning list with the saved code.
 */
#include "untClientEdit.h"

#include "untMasterData.h"
#include "untMessages.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>

TfrmClientEdit::TfrmClientEdit(QWidget *parent) : TfrmBaseSDIEdit(parent) {
    setObjectName(QStringLiteral("frmClientEdit"));
    AQryMaster = new TDataSet(this);
    AQryMaster->setObjectName(QStringLiteral("AQryMaster"));
    AQryMaster->setCachedUpdates(true);
    // A partner without kind, code or short name is refused when it is written.
    for (const char *field : {"Type", "ID", "Name"})
        AQryMaster->setRequired(QString::fromLatin1(field));
    // Every change of the short name recomputes the pinyin and wubi codes.
    AQryMaster->setOnChange(QStringLiteral("Name"), [](TDataSet &ds) { SetMnemonicCodes(ds); });
    dsMaster->setDataSet(AQryMaster);
    btnPrint->setVisible(false);

    TFieldGrid form(pnlContent, dsMaster);
    edtKind =
        form.add(QStringLiteral("类别"), new TDBComboBox(pnlContent), "edtKind", QStringLiteral("Type"));
    edtID = form.add(QStringLiteral("编号"), new TDBEdit(pnlContent), "edtID", QStringLiteral("ID"));
    edtName = form.add(QStringLiteral("简称"), new TDBEdit(pnlContent), "edtName", QStringLiteral("Name"));
    // The check box carries its own text, so its label is left empty.
    cbStop = form.add(QString(), new TDBCheckBox(QStringLiteral("停用"), pnlContent), "cbStop",
                      QStringLiteral("Stop"));
    edtPYJM =
        form.add(QStringLiteral("拼音简码"), new TDBEdit(pnlContent), "edtPYJM", QStringLiteral("PYJM"));
    edtWBJM =
        form.add(QStringLiteral("五笔简码"), new TDBEdit(pnlContent), "edtWBJM", QStringLiteral("WBJM"));
    edtKind->setItems({QStringLiteral("客户"), QStringLiteral("供应商")});
    // Kind, code and the two mnemonic codes are typed with Chinese input off.
    for (QWidget *w : std::initializer_list<QWidget *>{edtKind, edtID, edtPYJM, edtWBJM})
        SetInputMethodOff(w);

    pc1 = new QTabWidget(pnlContent);
    pc1->setObjectName(QStringLiteral("pc1"));
    // The tab widget goes in the next free row below the top fields and spans every column.
    form.layout()->addWidget(pc1, form.layout()->rowCount(), 0, 1, -1);
    tsBase = new QWidget(pc1);
    tsBase->setObjectName(QStringLiteral("tsBase"));
    tsOther = new QWidget(pc1);
    tsOther->setObjectName(QStringLiteral("tsOther"));
    pc1->addTab(tsBase, QStringLiteral("基本信息"));
    pc1->addTab(tsOther, QStringLiteral("其它信息"));

    TFieldGrid base(tsBase, dsMaster);
    edtFullName = base.add(QStringLiteral("全称"), new TDBEdit(tsBase), "edtFullName",
                           QStringLiteral("FullName"), true);
    edtTel = base.add(QStringLiteral("单位电话"), new TDBEdit(tsBase), "edtTel", QStringLiteral("Tel"));
    edtFax = base.add(QStringLiteral("单位传真"), new TDBEdit(tsBase), "edtFax", QStringLiteral("Fax"));
    edtLinkman =
        base.add(QStringLiteral("负责人"), new TDBEdit(tsBase), "edtLinkman", QStringLiteral("Linkman"));
    edtMp = base.add(QStringLiteral("联系手机"), new TDBEdit(tsBase), "edtMp", QStringLiteral("Mp"));
    edtEMail = base.add(QStringLiteral("单位邮箱"), new TDBEdit(tsBase), "edtEMail", QStringLiteral("EMail"));
    edtURL = base.add(QStringLiteral("单位网址"), new TDBEdit(tsBase), "edtURL", QStringLiteral("URL"));
    edtFRDB = base.add(QStringLiteral("法人代表"), new TDBEdit(tsBase), "edtFRDB", QStringLiteral("FRDB"));
    edtPostalcode = base.add(QStringLiteral("邮政编码"), new TDBEdit(tsBase), "edtPostalcode",
                             QStringLiteral("Postalcode"));
    edtAdd = base.add(QStringLiteral("地址"), new TDBEdit(tsBase), "edtAdd", QStringLiteral("Add"), true);

    TFieldGrid other(tsOther, dsMaster);
    edtBankName = other.add(QStringLiteral("开户行"), new TDBEdit(tsOther), "edtBankName",
                            QStringLiteral("BankName"), true);
    edtAccounts =
        other.add(QStringLiteral("账号"), new TDBEdit(tsOther), "edtAccounts", QStringLiteral("Accounts"));
    edtQYDM = other.add(QStringLiteral("企业代码"), new TDBEdit(tsOther), "edtQYDM", QStringLiteral("QYDM"));
    edtTaxNo = other.add(QStringLiteral("税号"), new TDBEdit(tsOther), "edtTaxNo", QStringLiteral("TaxNo"));
    edtNote =
        other.add(QStringLiteral("备注"), new TDBMemo(tsOther), "edtNote", QStringLiteral("Note"), true);
    edtNote->setFixedHeight(70);

    // While the remark has the focus, Enter writes a line break instead of moving on.
    m_noteFocus = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (now == edtNote)
            setKeyPreview(false);
        else if (old == edtNote)
            setKeyPreview(true);
    });
}

void TfrmClientEdit::FormShow() {
    TfrmBaseSDIEdit::FormShow();
    // Fields that hold Chinese text use the operator's input method.
    for (QWidget *w : std::initializer_list<QWidget *>{edtName, edtFullName, edtLinkman, edtAdd, edtBankName,
                                                       edtFRDB, edtNote})
        SetOperatorInputMethod(w);
    // The editor always opens on the first page.
    pc1->setCurrentIndex(0);
}

void TfrmClientEdit::MasterAfterInsert(TDataSet &ds) {
    TfrmBaseSDIEdit::MasterAfterInsert(ds);
    // The code comes from the Client table, four digits wide, and is shared by customers and
    // suppliers.
    ds.setValue(QStringLiteral("ID"), NextMasterCode(*AQryGlobal, QStringLiteral("Client"), 4, true));
    // With no preset, Type stays null, so the required check refuses the record until a kind is
    // picked.
    ds.setValue(QStringLiteral("Type"), PresetKind.isEmpty() ? QVariant() : QVariant(PresetKind));
    ds.setValue(QStringLiteral("Stop"), false);
}

void TfrmClientEdit::FocusFirstInput() {
    edtKind->setFocus(Qt::OtherFocusReason);
}

void TfrmClientEdit::SetPagesReadOnly(bool readOnly) {
    // Only TDBControl children of the two pages change, along with the two mnemonic inputs. Kind,
    // code, name and Stop keep their state.
    for (QWidget *page : {tsBase, tsOther})
        for (QWidget *w : page->findChildren<QWidget *>())
            if (auto *control = dynamic_cast<TDBControl *>(w))
                control->setControlReadOnly(readOnly);
    edtPYJM->setControlReadOnly(readOnly);
    edtWBJM->setControlReadOnly(readOnly);
}

bool TfrmClientEdit::FormKeyDown(QKeyEvent *event) {
    // Both Return and keypad Enter in the address are taken here and do not reach the base
    // handler.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() == edtAdd) {
        edtAddKeyPress();
        return true;
    }
    return TfrmBaseSDIEdit::FormKeyDown(event);
}

void TfrmClientEdit::edtAddKeyPress() {
    pc1->setCurrentWidget(tsOther);
    edtBankName->setFocus(Qt::OtherFocusReason);
}

bool TfrmClientEdit::SaveRecord() {
    const bool written = TfrmBaseSDIEdit::SaveRecord();
    // The check runs only when the save failed and the record is still being edited. Values are
    // trimmed, so " " counts as empty. With Type "客户" and ID blank, the message is "编号不能为空!". On
    // the first empty field the method returns false and skips the refresh below.
    if (!written && AQryMaster->editing()) {
        const std::pair<const char *, const char *> required[] = {
            {"Type", "类别不能为空!"}, {"ID", "编号不能为空!"}, {"Name", "简称不能为空!"}};
        for (const auto &[field, message] : required) {
            if (AQryMaster->value(QString::fromLatin1(field)).toString().trimmed().isEmpty()) {
                InfoBox(QString::fromUtf8(message));
                return false;
            }
        }
    }
    // The owning list is refreshed with the saved code. The last argument tells it whether the
    // record was new.
    RefreshOwnerWithSaved(QStringLiteral("Client"), AQryMaster->value(QStringLiteral("ID")).toString(),
                          OpenMode == omNew);
    return written;
}

void TfrmClientEdit::btnDelClick() {
    // After the delete question, the list is refreshed whatever the answer was. The screen closes
    // unless it is the new-partner editor.
    deleteWithQuestion();
    refreshOwnerList();
    if (!caption().contains(QStringLiteral("[新增]")))
        closeScreen();
}

void TfrmClientEdit::FormClose() {
    // The connection is cut before the base closes, so the lambda can no longer touch edtNote.
    disconnect(m_noteFocus);
    TfrmBaseSDIEdit::FormClose();
}
