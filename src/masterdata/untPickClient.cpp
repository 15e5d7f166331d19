#include "untPickClient.h"

#include "untMasterData.h"
#include "untScreenCommon.h"

#include <QHBoxLayout>
#include <QLabel>

TfrmPickClient::TfrmPickClient(QWidget *parent) : TfrmBase(parent) {
    setObjectName(QStringLiteral("frmPickClient"));
    setCaption(QStringLiteral("选择单位"));
    resize(820, 460);
    AQryMaster = new TDataSet(this);
    AQryMaster->setObjectName(QStringLiteral("AQryMaster"));
    dsMaster = new TDataSource(this);
    dsMaster->setObjectName(QStringLiteral("dsPick"));
    dsMaster->setDataSet(AQryMaster);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("查找:"), this));
    edtValue = new QLineEdit(this);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->setMinimumWidth(220);
    top->addWidget(edtValue);
    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    top->addWidget(btnOK);
    top->addWidget(btnCancel);
    top->addStretch();
    contentLayout()->addLayout(top);

    grdList = new TDBGrid(this);
    grdList->setObjectName(QStringLiteral("grdList"));
    grdList->setDataSource(dsMaster);
    grdList->setFooterVisible(true);
    grdList->setTitleButtons(true);
    grdList->setColumns({
        TColumn(QStringLiteral("ID"), QStringLiteral("编号"))
            .withFooterText(QStringLiteral("合计"))
            .withWidth(70),
        TColumn(QStringLiteral("Name"), QStringLiteral("简称")).withFooterCount().withWidth(100),
        TColumn(QStringLiteral("FullName"), QStringLiteral("全称")).withWidth(180),
        TColumn(QStringLiteral("Tel"), QStringLiteral("电话")).withWidth(100),
        TColumn(QStringLiteral("Fax"), QStringLiteral("传真")).withWidth(100),
        TColumn(QStringLiteral("EMail"), QStringLiteral("电子邮箱")).withWidth(120),
        TColumn(QStringLiteral("Linkman"), QStringLiteral("负责人")).withWidth(70),
        TColumn(QStringLiteral("Mp"), QStringLiteral("手机号")).withWidth(100),
        TColumn(QStringLiteral("Postalcode"), QStringLiteral("邮政编码")).withWidth(70),
        TColumn(QStringLiteral("Add"), QStringLiteral("地址")).withWidth(180),
    });
    contentLayout()->addWidget(grdList, 1);

    valueDelay = new TDelayedSearch(edtValue, [this] { edtValueChange(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { closeScreen(); });
    grdList->onDblClick = [this] {
        RunGuarded([this] { btnOKClick(); });
    };
    grdList->onTitleClick = [this](int column) {
        RunGuarded([&] { GridTitleSort(grdList, column); });
    };
}

QString TfrmPickClient::TargetField(const QString &tag) {
    if (tag == QLatin1String("RKDGYS") || tag == QLatin1String("RKTCDGYS"))
        return QStringLiteral("SupplierID");
    if (tag == QLatin1String("CKDKH") || tag == QLatin1String("CKTHDKH"))
        return QStringLiteral("ClientID");
    return {};
}

void TfrmPickClient::Configure(const QString &tag, const QString &partnerType) {
    Tag = tag;
    m_partnerType = partnerType;
    AQryMaster->close();
    AQryMaster->setSql(QStringLiteral(" select * from Client  where [Type] = ? "), {partnerType});
    AQryMaster->open();
}

void TfrmPickClient::edtValueChange() {
    WaitCursorGuard wait;
    AQryMaster->close();
    AQryMaster->setSql(QStringLiteral(" select * from Client  where [Type] = ? "), {m_partnerType});
    if (!edtValue->text().isEmpty()) {
        const SqlFragment search = ContainsAnyCondition(
            {QStringLiteral("Name"), QStringLiteral("PYJM"), QStringLiteral("WBJM"), QStringLiteral("ID")},
            edtValue->text());
        AQryMaster->addSql(QStringLiteral(" and ") + search.sql, search.values);
    }
    AQryMaster->open();
}

void TfrmPickClient::btnOKClick() {
    if (!AQryMaster->active() || AQryMaster->isEmpty())
        return;
    TfrmBase *owner = ownerScreen();
    auto *source = owner ? owner->findChild<TDataSource *>(QStringLiteral("dsMaster")) : nullptr;
    TDataSet *document = source ? source->dataSet() : nullptr;
    const QString field = TargetField(Tag);
    if (document && document->active() && !field.isEmpty()) {
        if (!document->editing())
            document->edit();
        document->setValue(field, AQryMaster->value(QStringLiteral("ID")));
    }
    closeScreen();
}

TfrmPickClient *TfrmPickClient::Open(TfrmBase *editor, const QString &caption, const QString &tag,
                                     const QString &partnerType) {
    if (TfrmBase *open = TfrmBase::findScreen(caption)) {
        open->bringToFront();
        return qobject_cast<TfrmPickClient *>(open);
    }
    auto *picker = new TfrmPickClient;
    picker->setOwnerScreen(editor);
    picker->setCaption(caption);
    picker->Configure(tag, partnerType);
    picker->showScreen();
    return picker;
}
