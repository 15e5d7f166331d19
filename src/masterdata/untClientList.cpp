/*
 * The partner list shows Client rows, filtered by kind and by the stop check box. Each user change
 * to either filter rebuilds the query in cbbClientKindChange, and FormShow calls that once
 * directly. RefreshData rebuilds with the stop filter only. Append, edit and view go through
 * OpenEditor. It reads caption, kind and code from the current row before the editor opens, then
 * sets the editor's query and, for viewing, read-only pages.
 */
#include "untClientList.h"

#include "untClientEdit.h"
#include "untMasterData.h"

#include <QHBoxLayout>
#include <QLabel>

TfrmClientList::TfrmClientList(QWidget *parent) : TfrmBaseList(parent) {
    setObjectName(QStringLiteral("frmClientList"));
    setCaption(QStringLiteral("往来单位"));
    AQryMaster = new TDataSet(this);
    AQryMaster->setObjectName(QStringLiteral("AQryMaster"));
    dsMaster->setDataSet(AQryMaster);
    tbSet->setVisible(false);

    // The filter bar shows the kind and the stop check box instead of the dates.
    for (QWidget *w : pnlFilter->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        w->setVisible(false);
    // The cast needs the filter panel's layout to be a QHBoxLayout.
    auto *bar = static_cast<QHBoxLayout *>(pnlFilter->layout());
    cbbClientKind = new QComboBox(pnlFilter);
    cbbClientKind->setObjectName(QStringLiteral("cbbClientKind"));
    // Index 0 means all kinds, and the code below tests for that index, not for the text.
    cbbClientKind->addItems({QString::fromUtf8(kAllKinds), QStringLiteral("客户"), QStringLiteral("供应商")});
    cbStop = new QCheckBox(QStringLiteral("不显示停用单位"), pnlFilter);
    cbStop->setObjectName(QStringLiteral("cbStop"));
    // Stopped partners are hidden by default.
    cbStop->setChecked(true);
    bar->insertWidget(0, new QLabel(QStringLiteral("类别："), pnlFilter));
    bar->insertWidget(1, cbbClientKind);
    bar->insertWidget(2, cbStop);

    grdList->setStopField(QStringLiteral("Stop"));
    grdList->setColumns({
        TColumn(QStringLiteral("Type"), QStringLiteral("类别"))
            .withFooterText(QStringLiteral("合计"))
            .withWidth(60),
        TColumn(QStringLiteral("ID"), QStringLiteral("单位编号")).withFooterCount().withWidth(70),
        TColumn(QStringLiteral("Name"), QStringLiteral("简称")).withWidth(100),
        TColumn(QStringLiteral("FullName"), QStringLiteral("全称")).withWidth(180),
        TColumn(QStringLiteral("Tel"), QStringLiteral("单位电话")).withWidth(100),
        TColumn(QStringLiteral("Fax"), QStringLiteral("单位传真")).withWidth(100),
        TColumn(QStringLiteral("Linkman"), QStringLiteral("负责人")).withWidth(70),
        TColumn(QStringLiteral("Mp"), QStringLiteral("联系手机")).withWidth(100),
        TColumn(QStringLiteral("Postalcode"), QStringLiteral("邮政编码")).withWidth(70),
        TColumn(QStringLiteral("Add"), QStringLiteral("地址")).withWidth(180),
        TColumn(QStringLiteral("EMail"), QStringLiteral("单位邮箱")).withWidth(120),
        TColumn(QStringLiteral("URL"), QStringLiteral("单位网址")).withWidth(120),
        TColumn(QStringLiteral("BankName"), QStringLiteral("开户行")).withWidth(120),
        TColumn(QStringLiteral("Accounts"), QStringLiteral("帐号")).withWidth(120),
        TColumn(QStringLiteral("FRDB"), QStringLiteral("法人代表")).withWidth(70),
        TColumn(QStringLiteral("TaxNo"), QStringLiteral("税号")).withWidth(120),
        TColumn(QStringLiteral("QYDM"), QStringLiteral("企业代码")).withWidth(100),
        TColumn(QStringLiteral("Stop"), QStringLiteral("状态"))
            .withBoolTexts(QStringLiteral("停用"), QStringLiteral("正常")),
    });
    // activated and clicked fire only on user actions, not on setCurrentIndex or setChecked. That
    // is why FormShow calls the change itself.
    connect(cbbClientKind, &QComboBox::activated, this,
            [this] { RunGuarded([this] { cbbClientKindChange(); }); });
    connect(cbStop, &QCheckBox::clicked, this, [this] { RunGuarded([this] { cbbClientKindChange(); }); });
}

void TfrmClientList::FormShow() {
    TfrmBaseList::FormShow();
    cbbClientKind->setCurrentIndex(0);
    cbbClientKindChange();
}

void TfrmClientList::cbbClientKindChange() {
    WaitCursorGuard wait;
    QStringList conditions;
    QVariantList values;
    // For example, picking 客户 with the box ticked gives "select * from Client where [Type] = ? and
    // [Stop] = 0 order by [Type], ID", with "客户" bound to the parameter. Index 0 with the box
    // unticked gives no where clause.
    if (cbbClientKind->currentIndex() > 0) {
        conditions << QStringLiteral(" [Type] = ? ");
        values << cbbClientKind->currentText();
    }
    if (cbStop->isChecked())
        conditions << QStringLiteral(" [Stop] = 0 ");
    QString sql = QStringLiteral(" select * from Client ");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    AQryMaster->close();
    AQryMaster->setSql(sql + QStringLiteral(" order by [Type], ID "), values);
    AQryMaster->open();
}

// This rebuild ignores the kind chosen in the combo box and applies only the stop filter.
void TfrmClientList::RefreshData() {
    AQryMaster->close();
    AQryMaster->setSql(QStringLiteral(" select * from [Client] "));
    if (cbStop->isChecked())
        AQryMaster->addSql(QStringLiteral(" where [Stop] = 0 "));
    AQryMaster->addSql(QStringLiteral(" order by  [Type], ID "));
    AQryMaster->open();
}

TfrmClientEdit *TfrmClientList::OpenEditor(int mode) {
    const bool isNew = mode == TfrmEditorBase::omNew;
    // For example, editing the partner named ABC gives the caption "往来单位[ABC]".
    const QString caption = isNew
                                ? QStringLiteral("往来单位[新增]")
                                : QStringLiteral("往来单位[") +
                                      AQryMaster->value(QStringLiteral("Name")).toString() + QLatin1Char(']');
    // Kind and code are read from the current row now, before the editor opens.
    const QString kind = isNew ? QString() : AQryMaster->value(QStringLiteral("Type")).toString();
    const QString id = isNew ? QString() : AQryMaster->value(QStringLiteral("ID")).toString();
    // The filter's kind becomes the new partner's starting kind. "全部类别" gives none.
    const QString preset = cbbClientKind->currentIndex() > 0 ? cbbClientKind->currentText() : QString();
    return ::OpenEditor<TfrmClientEdit>(
        this, caption, mode,
        [&](TfrmClientEdit &editor) {
            if (isNew) {
                editor.PresetKind = preset;
                // A new partner's query binds an empty code, and the editor's insert then fills
                // the new row.
                editor.AQryMaster->setSql(QStringLiteral(" select * from Client where ID = ? "), {QString()});
            } else {
                // An existing partner is found by both kind and code.
                editor.AQryMaster->setSql(QStringLiteral("select * from Client where [Type] = ? and ID = ? "),
                                          {kind, id});
            }
            editor.AQryMaster->open();
        },
        [&](TfrmClientEdit &editor) {
            // Only viewing locks the pages. New and edit leave them editable.
            if (mode == TfrmEditorBase::omView)
                editor.SetPagesReadOnly(true);
        });
}

void TfrmClientList::AppendRecord() {
    OpenEditor(TfrmEditorBase::omNew);
}

void TfrmClientList::EditRecord() {
    // Edit and view do nothing on an empty list.
    if (hasRows())
        OpenEditor(TfrmEditorBase::omEdit);
}

void TfrmClientList::ViewRecord() {
    if (hasRows())
        OpenEditor(TfrmEditorBase::omView);
}

void TfrmClientList::PrintList() {
    // The shown rows, with both filters applied, are printed through the "dw" template.
    PrintDataSetList(this, QStringLiteral("往来单位信息打印预览"), QStringLiteral("dw"), *AQryMaster);
}
