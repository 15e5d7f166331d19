/*
 * The company-information screen edits the single record of the corp table through seven labelled
 * inputs. FormShow reopens the query, then either appends a row or edits the first one, and writes
 * the company name from CorpInfo. OK posts and closes. Cancel, or Escape, cancels and closes.
 * Closing the screen closes the query, so nothing left unconfirmed is kept. Audit fields and the
 * last-modified status are linked to the query.
 */
#include "untCorp.h"

#include "untMessages.h"
#include "untRecords.h"
#include "untScreenCommon.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

TfrmCorp::TfrmCorp(QWidget *parent) : TfrmBase(parent) {
    setObjectName(QStringLiteral("frmCorp"));
    setCaption(QStringLiteral("公司信息"));
    AQryCorp = new TDataSet(this);
    AQryCorp->setObjectName(QStringLiteral("AQryCorp"));
    AQryCorp->setSql(QStringLiteral("select * from corp"));
    dsCorp = new TDataSource(this);
    dsCorp->setDataSet(AQryCorp);

    auto *form = new QWidget(this);
    auto *grid = new QGridLayout(form);
    struct Row {
        // Each row holds a reference to a member pointer, so the loop below fills the members
        // themselves.
        TDBEdit *&edit;
        const char *name;
        const char *label;
        const char *field;
    };
    const Row rows[] = {
        {edtCorpName, "edtCorpName", "公司名称", "CorpName"},
        {edtAdd, "edtAdd", "公司地址", "Address"},
        {edtOwner, "edtOwner", "公司法人", "Owner"},
        {edtTelephone, "edtTelephone", "公司电话", "Telephone"},
        {edtFax, "edtFax", "公司传真", "Fax"},
        {edtEMail, "edtEMail", "公司邮箱", "EMail"},
        {edtURL, "edtURL", "公司网址", "URL"},
    };
    int line = 0;
    for (const Row &r : rows) {
        r.edit = new TDBEdit(form);
        r.edit->setObjectName(QString::fromLatin1(r.name));
        r.edit->setDataSource(dsCorp);
        r.edit->setDataField(QString::fromLatin1(r.field));
        r.edit->setMinimumWidth(320);
        grid->addWidget(new QLabel(QString::fromUtf8(r.label), form), line, 0);
        grid->addWidget(r.edit, line, 1);
        ++line;
    }
    // The company name cannot be typed or focused, because FormShow overwrites it from CorpInfo.
    edtCorpName->setReadOnly(true);
    edtCorpName->setFocusPolicy(Qt::NoFocus);
    for (TDBEdit *e : {edtTelephone, edtFax, edtEMail, edtURL, edtOwner})
        SetInputMethodOff(e);

    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6); // the screen's own layout has none to pass on
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    contentLayout()->setContentsMargins(10, 10, 10, 10);
    contentLayout()->addWidget(form);
    contentLayout()->addLayout(buttons);
    // The window takes the size of its contents and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnCancelClick(); }); });
    // The links are kept in m_links for the screen's lifetime.
    LinkAuditFields(m_links, AQryCorp);
    LinkModifyInfo(m_links, AQryCorp, StatusBar1, QStringLiteral("最近修改时间:"),
                   QStringLiteral(" 修改人:"));
    StatusBar1->setPanelWidths({200});
}

void TfrmCorp::FormShow() {
    AQryCorp->close();
    AQryCorp->open();
    // An empty table gets a new row. Otherwise the first row is edited, so the query is in edit
    // state before the name is set.
    if (AQryCorp->isEmpty())
        AQryCorp->append();
    else
        AQryCorp->edit();
    // The stored name is replaced on every show, so the record always carries the CorpInfo name.
    AQryCorp->setValue(QStringLiteral("CorpName"), CorpInfo().CorpName);
    for (QWidget *w : std::initializer_list<QWidget *>{edtCorpName, edtAdd, edtOwner})
        SetOperatorInputMethod(w);
}

void TfrmCorp::btnOKClick() {
    AQryCorp->post(); // an error here is logged and the screen stays open
    InfoBox(QStringLiteral("保存成功!"));
    closeScreen();
}

void TfrmCorp::btnCancelClick() {
    AQryCorp->cancel();
    closeScreen();
}

bool TfrmCorp::FormKeyDown(QKeyEvent *event) {
    // Only a plain Escape cancels. With any modifier held, the key goes to the base handler.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btnCancel->click();
        return true;
    }
    return TfrmBase::FormKeyDown(event);
}

void TfrmCorp::FormClose() {
    TfrmBase::FormClose();
    AQryCorp->close(); // what was not confirmed goes
}
