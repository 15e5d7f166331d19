/*
 * Lets a document editor choose a partner of one type. Open finds or creates the picker, and
 * Configure stores the tag and the type and lists the partners of that type. The delayed search
 * rebuilds the statement from the typed text. OK or a double-click writes the chosen ID into the
 * field that TargetField gives for the tag, in the data set behind the owner's dsMaster, and then
 * closes the picker.
 */
#include "untPickClient.h"

#include "untDb.h"
#include "untMasterData.h"
#include "untScreenCommon.h"

#include <QHBoxLayout>
#include <QLabel>

// The data source is named "dsPick" and the cancel button "btnCancel".
TfrmPickClient::TfrmPickClient(QWidget *parent)
    : TfrmPickerBase(parent, QStringLiteral("dsPick"), QStringLiteral("btnCancel")) {
    setObjectName(QStringLiteral("frmPickClient"));
    setCaption(QStringLiteral("选择单位"));
    resize(820, 460);

    // Both widgets go in front of the OK and Cancel buttons of the top row.
    addToTopRow(new QLabel(QStringLiteral("查找:"), this));
    edtValue = new QLineEdit(this);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->setMinimumWidth(220);
    addToTopRow(edtValue);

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
    // The grid fills the space below the top row.
    contentLayout()->addWidget(grdList, 1);

    valueDelay = new TDelayedSearch(edtValue, [this] { edtValueChange(); });
    // A double-click does the same as OK.
    grdList->onDblClick = [this] {
        RunGuarded([this] { btnOKClick(); });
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
    // m_partnerType is kept because the later search must stay within the same type.
    AQryMaster->setSql(QStringLiteral(" select * from Client  where [Type] = ? "), {partnerType});
    AQryMaster->open();
}

void TfrmPickClient::edtValueChange() {
    WaitCursorGuard wait;
    // The type condition and its value come first, then the four search values. activeOnly is
    // false, so stopped partners are listed too. With type "客户" and text "a" the statement reads "
    // select * from Client  where [Type] = ? and (ID like ? escape '\' or ...)", with the values
    // "客户" and then "%a%" four times.
    const SqlFragment statement =
        QuickSearchStatement(AQryMaster->database().dialect(), QStringLiteral(" select * from Client "),
                             {QStringLiteral("[Type] = ?"), {m_partnerType}}, edtValue->text(), false);
    AQryMaster->close();
    AQryMaster->setSql(statement.sql, statement.values);
    AQryMaster->open();
}

void TfrmPickClient::btnOKClick() {
    // On a closed or empty list OK does nothing and the picker stays open.
    if (!AQryMaster->active() || AQryMaster->isEmpty())
        return;
    TfrmBase *owner = ownerScreen();
    // The owner's data set is found through its child named "dsMaster". If there is no owner, no
    // such source, an inactive data set or an unknown tag, nothing is written, but the picker
    // still closes.
    auto *source = owner ? owner->findChild<TDataSource *>(QStringLiteral("dsMaster")) : nullptr;
    TDataSet *document = source ? source->dataSet() : nullptr;
    const QString field = TargetField(Tag);
    if (document && document->active() && !field.isEmpty()) {
        // The document is put into edit first so that the value can be set.
        if (!document->editing())
            document->edit();
        document->setValue(field, AQryMaster->value(QStringLiteral("ID")));
    }
    closeScreen();
}

TfrmPickClient *TfrmPickClient::Open(TfrmBase *editor, const QString &caption, const QString &tag,
                                     const QString &partnerType) {
    bool created = false;
    auto *picker = FindOrCreate<TfrmPickClient>(editor, caption, &created);
    // Only a newly created picker is configured and shown; an open one is just brought to the
    // front and keeps its tag and type.
    if (created) {
        picker->Configure(tag, partnerType);
        picker->showScreen();
    }
    return picker;
}
