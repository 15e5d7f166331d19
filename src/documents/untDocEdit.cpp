#include "untDocEdit.h"

#include "untDocStock.h"

#include "untDates.h"
#include "untDb.h"
#include "untGlobalUI.h"
#include "untLookups.h"
#include "untMasterData.h"
#include "untMessages.h"
#include "untNumbering.h"
#include "untNumbers.h"
#include "untPickClient.h"
#include "untPosting.h"
#include "untPrint.h"
#include "untRecords.h"
#include "untWlPick.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace {

const QString kID = QStringLiteral("ID");

QString formatted(const QVariant &value, int decimals) {
    return formatRounded(value.toDouble(), decimals);
}

bool isEmptyText(const QVariant &value) {
    return value.isNull() || value.toString().isEmpty();
}

} // namespace

// ---- Entry boxes ------------------------------------------------------------------------------------

TEntryEdit::TEntryEdit(QWidget *parent, bool withButton) : TDBButtonEdit(parent) {
    // The text is the user's entry, not a field: nothing is written while typing.
    disconnect(this, &QLineEdit::textEdited, this, nullptr);
    button()->setVisible(withButton);
}

void TEntryEdit::focusOutEvent(QFocusEvent *event) {
    TDBButtonEdit::focusOutEvent(event);
    if (onExit && !isReadOnly())
        RunGuarded(onExit);
}

// ---- Item sides -------------------------------------------------------------------------------------

const ItemSide &ItemSide::receipt() {
    static const ItemSide side{
        QStringLiteral("Ckjj"),         QStringLiteral("Sjrkdj"),     QStringLiteral("Sjrksj"),
        QStringLiteral(" 参考入库价:"), QStringLiteral("Sgjj"),       QStringLiteral(" 最高入库价:"),
        QStringLiteral("Kczx"),         QStringLiteral(" 库存上限:"), QStringLiteral("RK")};
    return side;
}

const ItemSide &ItemSide::issue() {
    static const ItemSide side{
        QStringLiteral("Cksj"),         QStringLiteral("Sjckdj"),     QStringLiteral("Sjcksj"),
        QStringLiteral(" 参考出库价:"), QStringLiteral("Sdsj"),       QStringLiteral(" 最低出库价:"),
        QStringLiteral("Kcxx"),         QStringLiteral(" 库存下限:"), QStringLiteral("CK")};
    return side;
}

// ---- Construction -----------------------------------------------------------------------------------

TfrmDocEdit::TfrmDocEdit(const DocumentKind &kind, QWidget *parent) : TfrmBaseMDIEdit(parent), Kind(kind) {
    setCaption(Kind.title);
    AQryMaster = new TDataSet(this);
    AQryMaster->setObjectName(QStringLiteral("AQryMaster"));
    AQryList = new TDataSet(this);
    AQryList->setObjectName(QStringLiteral("AQryList"));
    AQryCk = new TDataSet(this);
    AQryCk->setObjectName(QStringLiteral("AQryCk"));
    AQryCk->setSql(QStringLiteral("select * from Ck"));

    AQryMaster->addLookupField(QStringLiteral("WarehouseName"), {QStringLiteral("WarehouseID")}, AQryCk,
                               {kID}, QStringLiteral("Name"));
    if (!Kind.partnerField.isEmpty()) {
        AQryMaster->addCalculatedField(Kind.partnerNameField, FieldType::String, [this](const RowView &row) {
            return QVariant(partnerName(row.value(Kind.partnerField).toString()));
        });
        AQryMaster->setOnChange(Kind.partnerField, [this](TDataSet &) { partnerPicked(); });
    }
    AQryMaster->addCalculatedField(QStringLiteral("JbrName"), FieldType::String, [](const RowView &row) {
        const QString id = row.value(QStringLiteral("JbrID")).toString();
        return QVariant(id.isEmpty() ? QString() : EmployeeName(id));
    });
    dsMaster->setDataSet(AQryMaster);
    dsList->setDataSet(AQryList);
    LinkLinesToHeader(AQryList);

    AQryList->setOnChange(QStringLiteral("Amount"), [this](TDataSet &ds) { lineMoneyChange(ds); });
    AQryList->setOnChange(QStringLiteral("UnitPrice"), [this](TDataSet &ds) { lineMoneyChange(ds); });
    AQryList->setOnChange(QStringLiteral("StuffID"), [this](TDataSet &) {
        if (!m_lookingUp && Editing)
            LookupLineItem();
    });

    buildHeader();
    buildGrid();
    SetToolButton(btnAddRow, QStringLiteral("选择物品"), 14);
    StatusBar1->setPanelWidths({480});
}

void TfrmDocEdit::buildHeader() {
    labTitle = new QLabel(Kind.title, pnlContent);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    labTitle->setAlignment(Qt::AlignCenter);
    QFont title = labTitle->font();
    title.setPointSize(title.pointSize() + 8);
    title.setBold(true);
    labTitle->setFont(title);
    labCancel = new QLabel(QStringLiteral("该单据已作废"), pnlContent);
    labCancel->setObjectName(QStringLiteral("labCancel"));
    labCancel->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    labCancel->setAlignment(Qt::AlignCenter);
    labCancel->setVisible(false);
    auto *content = static_cast<QVBoxLayout *>(pnlContent->layout());
    content->insertWidget(0, labTitle);
    content->insertWidget(1, labCancel);

    TFieldGrid form(pnlRoot, dsMaster, 3);
    edtID = form.add(QStringLiteral("单号:"), new TDBEdit(pnlRoot), "edtID", kID);
    edtID->setFocusPolicy(Qt::ClickFocus); // never a tab stop
    edtID->setEnabled(false);
    edtDate = form.add(QStringLiteral("日期:"), new TDBDateEdit(pnlRoot), "edtDate", QStringLiteral("Date"));
    edtWarehouse = form.add(QStringLiteral("仓库:"), new TDBLookupComboBox(pnlRoot), "edtWarehouse",
                            QStringLiteral("WarehouseID"));
    edtWarehouse->setListSource(AQryCk, kID, QStringLiteral("Name"));
    if (!Kind.partnerField.isEmpty()) {
        edtSupplier = form.add(Kind.partnerLabel, new TEntryEdit(pnlRoot), "edtSupplier");
        edtSupplier->setToolTip(Kind.partnerHint);
        edtSupplier->onExit = [this] {
            edtSupplierExit();
        };
        edtSupplier->onButtonClick = [this] {
            OpenPartnerPicker();
        };
        edtLinkman = form.add(QStringLiteral("联系人:"), new TDBEdit(pnlRoot), "edtLinkman",
                              QStringLiteral("Linkman"));
        edtTel = form.add(QStringLiteral("电话:"), new TDBEdit(pnlRoot), "edtTel", QStringLiteral("Tel"));
        edtAdd = form.add(QStringLiteral("送货地址:"), new TDBEdit(pnlRoot), "edtAdd", QStringLiteral("Add"));
    }
    edtJbrName = form.add(Kind.employeeLabel, new TEntryEdit(pnlRoot, false), "edtJbrName");
    edtJbrName->setToolTip(QStringLiteral("直接输入员工编号、姓名、简码"));
    edtJbrName->onExit = [this] {
        edtJbrNameExit();
    };

    TFieldGrid note(pnlNote, dsMaster, 2);
    edtNote = note.add(QStringLiteral("摘要:"), new TDBMemo(pnlNote), "edtNote", QStringLiteral("Note"));
    edtNote->setFixedHeight(44);
    edtOperatorName =
        note.add(QStringLiteral("制单:"), new TDBEdit(pnlNote), "edtOperatorName", QStringLiteral("Creator"));
    edtOperatorName->setReadOnly(true);
    edtOperatorName->setFocusPolicy(Qt::NoFocus);
}

void TfrmDocEdit::buildGrid() {
    grdList->setColumns({
        TColumn(QStringLiteral("StuffID"), QStringLiteral("物品编码"))
            .withFooterText(QStringLiteral("合计"))
            .withWidth(100)
            .withoutInputMethod(),
        TColumn(QStringLiteral("StuffName"), QStringLiteral("物品名称")).asReadOnly().withWidth(160),
        TColumn(QStringLiteral("Specs"), QStringLiteral("规格")).asReadOnly().withWidth(90),
        TColumn(QStringLiteral("Unit"), QStringLiteral("单位")).asReadOnly().withWidth(50),
        TColumn(QStringLiteral("Amount"), QStringLiteral("数量"))
            .withFormat(FormatSource::Quantity)
            .withFooterSum()
            .withoutInputMethod(),
        TColumn(QStringLiteral("UnitPrice"), QStringLiteral("单价"))
            .withFormat(FormatSource::Price)
            .withoutInputMethod(),
        TColumn(QStringLiteral("Money"), QStringLiteral("金额"))
            .withFormat(FormatSource::Money)
            .withFooterSum()
            .withoutInputMethod(),
        TColumn(QStringLiteral("Note"), QStringLiteral("备注")).withWidth(160),
    });
    grdList->onEnterKey = [this] {
        grdListEnterKey();
    };
}

void TfrmDocEdit::FormShow() {
    TfrmBaseMDIEdit::FormShow();
    AQryCk->open();
    SetOperatorInputMethod(edtNote);
    for (const QString &name : Kind.chineseInputs)
        if (auto *input = findChild<QWidget *>(name))
            SetOperatorInputMethod(input);
    grdList->refreshColumns(); // the display formats of the settings
    m_hooks.connect(AQryMaster, &TDataSet::afterScroll, [this](TDataSet &) { headerRowChanged(); });
    m_hooks.connect(AQryMaster, &TDataSet::afterCancel, [this](TDataSet &) { showEntryTexts(); });
}

void TfrmDocEdit::FormClose() {
    m_hooks.disconnectAll();
    TfrmBaseMDIEdit::FormClose();
    AQryCk->close();
}

void TfrmDocEdit::OpenDocument(const QString &number, bool manualNumbering) {
    m_manualNumbering = manualNumbering;
    edtID->setEnabled(manualNumbering);
    AQryMaster->close();
    AQryMaster->setSql(QStringLiteral("select * from %1 where ID = ?").arg(Kind.headerTable), {number});
    AQryList->close();
    AQryList->setSql(QStringLiteral("select * from %1 where ID = ?").arg(Kind.lineTable), {number});
    AQryMaster->open();
    AQryList->open();
    headerRowChanged();
}

// ---- Header -----------------------------------------------------------------------------------------

void TfrmDocEdit::MasterAfterInsert(TDataSet &ds) {
    TfrmBaseMDIEdit::MasterAfterInsert(ds);
    ds.setValue(kID, QStringLiteral("*"));
    ds.setValue(QStringLiteral("Date"), QDateTime(Today(), QTime(0, 0)));
    ds.setValue(QStringLiteral("Audit"), false);
    ds.setValue(QStringLiteral("Cancel"), false);
    if (!Kind.code.isEmpty() && ds.fieldIndex(QStringLiteral("Code")) >= 0)
        ds.setValue(QStringLiteral("Code"), Kind.code);
    const QString warehouseField = StockCheckWarehouseField();
    ds.setValue(warehouseField, LastWarehouseID.isEmpty() ? QVariant() : QVariant(LastWarehouseID));
}

void TfrmDocEdit::FocusFirstInput() {
    edtWarehouse->setFocus();
}

void TfrmDocEdit::headerRowChanged() {
    if (!AQryMaster->active())
        return;
    StatusBar1->setPanelText(
        1, ModifyInfoText(*AQryMaster, QStringLiteral("最近修改时间:"), QStringLiteral(" 修改人:")));
    labCancel->setVisible(AQryMaster->value(QStringLiteral("Cancel")).toBool());
    if (!AQryMaster->isEmpty())
        setCaption(Kind.caption(AQryMaster->value(kID).toString()));
    showEntryTexts();
}

void TfrmDocEdit::showEntryTexts() {
    if (!AQryMaster->active())
        return;
    if (edtSupplier)
        edtSupplier->setText(AQryMaster->value(Kind.partnerNameField).toString());
    edtJbrName->setText(AQryMaster->value(QStringLiteral("JbrName")).toString());
}

QString TfrmDocEdit::partnerName(const QString &id) const {
    if (id.isEmpty() || !AQryMaster->active())
        return {};
    return AQryMaster->database()
        .scalar(QStringLiteral("select [Name] from [Client] where ID = ? and [Type] = ?"),
                {id, Kind.partnerType})
        .toString();
}

PartnerInfo TfrmDocEdit::partnerById(const QString &id) const {
    QSqlQuery q = AQryMaster->database().exec(
        QStringLiteral("select ID, [Name], Linkman, Mp, [Add] from [Client] where ID = ? and [Type] = ?"),
        {id, Kind.partnerType});
    if (!q.next())
        return {};
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
            q.value(4).toString()};
}

void TfrmDocEdit::setPartner(const PartnerInfo &partner) {
    m_settingPartner = true;
    try {
        AQryMaster->setValue(Kind.partnerField, partner.ID);
        AQryMaster->setValue(QStringLiteral("Linkman"), partner.Linkman);
        AQryMaster->setValue(QStringLiteral("Tel"), partner.Mp);
        AQryMaster->setValue(QStringLiteral("Add"), partner.Add);
    } catch (...) {
        m_settingPartner = false;
        throw;
    }
    m_settingPartner = false;
    edtSupplier->setText(partner.Name);
}

void TfrmDocEdit::partnerPicked() {
    // A code written by the partner picker: the header takes that partner's contact fields too.
    if (m_settingPartner || !AQryMaster->editing())
        return;
    setPartner(partnerById(AQryMaster->value(Kind.partnerField).toString()));
}

void TfrmDocEdit::edtSupplierExit() {
    if (!AQryMaster->editing())
        return;
    PartnerInfo partner;
    const QString text = edtSupplier->text();
    const QString current = AQryMaster->value(Kind.partnerField).toString();
    // The box still shows the chosen partner's name: keep that partner, even where another one
    // has the same name.
    if (!current.isEmpty() && text == partnerName(current))
        partner = partnerById(current);
    else if (!text.isEmpty())
        FindPartner(text, Kind.partnerType, partner);
    setPartner(partner);
}

void TfrmDocEdit::edtJbrNameExit() {
    if (!AQryMaster->editing())
        return;
    EmployeeInfo employee;
    const QString text = edtJbrName->text();
    if (!text.isEmpty())
        FindEmployee(text, false, employee);
    AQryMaster->setValue(QStringLiteral("JbrID"), employee.ID);
    edtJbrName->setText(employee.Name);
}

// ---- Lines ------------------------------------------------------------------------------------------

void TfrmDocEdit::lineMoneyChange(TDataSet &line) {
    const double amount = line.value(QStringLiteral("Amount")).toDouble();
    const double price = line.value(QStringLiteral("UnitPrice")).toDouble();
    line.setValue(QStringLiteral("Money"), amount * price);
}

void TfrmDocEdit::LookupLineItem() {
    if (!AQryList->editing())
        return;
    const ItemSide &side = *Kind.items;
    const QString priceField = GSSSInfo().KDMLDJ != 0 ? side.referencePrice : side.latestPrice;
    const QString sql =
        QStringLiteral(
            "select ID as StuffID, [Name] as StuffName, Unit as Unit, Specs as Specs, %1 as UnitPrice, "
            "%2, %3, %4, %5 from Stuff where [Stop] = 0 and (ID = ? or [Name] = ? or PYJM = ? or WBJM = ?)")
            .arg(priceField, side.stockLimit, side.limitPrice, side.referencePrice, side.latestPrice);
    const QString typed = AQryList->value(QStringLiteral("StuffID")).toString();
    QSqlQuery query = AQryList->database().exec(sql, {typed, typed, typed, typed});
    QVariantMap item;
    if (!typed.isEmpty() && query.next()) {
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            item.insert(record.fieldName(i), query.value(i));
    }
    m_lookingUp = true;
    try {
        for (const char *field : {"StuffID", "StuffName", "Unit", "Specs", "UnitPrice"}) {
            const QString name = QString::fromLatin1(field);
            QVariant value;
            for (auto it = item.cbegin(); it != item.cend(); ++it)
                if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                    value = it.value();
            AQryList->setValue(name, isEmptyText(value) ? QVariant() : value);
        }
    } catch (...) {
        m_lookingUp = false;
        throw;
    }
    m_lookingUp = false;
    StatusBar1->setPanelText(0, item.isEmpty() ? QString() : ItemHint(item));
}

QString TfrmDocEdit::ItemHint(const QVariantMap &found) const {
    // Column names come back in the back-end's spelling; match them without regard to case.
    auto item = [&found](const QString &name) {
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return it.value();
        return QVariant();
    };
    const ItemSide &side = *Kind.items;
    const TGSSSInfo &settings = GSSSInfo();
    const QString stuffId = item(QStringLiteral("StuffID")).toString();
    const QVariant balance = AQryMaster->database().scalar(
        QStringLiteral("select [Amount] from WlKcl where WarehouseID = ? and StuffID = ?"),
        {AQryMaster->value(StockCheckWarehouseField()).toString(), stuffId});
    return item(QStringLiteral("StuffName")).toString() + QStringLiteral(" 最近成交价:") +
           formatted(item(side.latestPrice), settings.DJXSD) + side.referenceCaption +
           formatted(item(side.referencePrice), settings.DJXSD) + side.limitPriceCaption +
           formatted(item(side.limitPrice), settings.DJXSD) + side.stockLimitCaption +
           formatted(item(side.stockLimit), settings.SLXSD) + QStringLiteral(" 剩余库存:") +
           formatted(balance, settings.SLXSD);
}

void TfrmDocEdit::grdListEnterKey() {
    if (!Editing || !AQryList->active())
        return;
    static const QStringList skipped = {QStringLiteral("StuffName"), QStringLiteral("Specs"),
                                        QStringLiteral("Unit"), QStringLiteral("Money")};
    int column = grdList->nextVisibleColumn(grdList->selectedColumn());
    if (column < 0) {
        if (AQryMaster->state() == DataSetState::Insert) {
            AQryList->append();
        } else {
            AQryList->next();
            if (AQryList->eof() && AQryList->recNo() == AQryList->rowCount() - 1 && !AQryList->editing())
                AQryList->first();
        }
        column = grdList->firstVisibleColumn();
    }
    while (column >= 0 && skipped.contains(grdList->column(column).fieldName, Qt::CaseInsensitive))
        column = grdList->nextVisibleColumn(column);
    if (column >= 0)
        grdList->setSelectedColumn(column);
}

void TfrmDocEdit::btnAddRowClick() {
    TfrmBaseMDIEdit::btnAddRowClick();
    if (!Editing)
        return;
    if (AQryMaster->value(StockCheckWarehouseField()).toString().isEmpty()) {
        MessageBox(QStringLiteral("请先选择仓库!"), QStringLiteral("提示"), MsgIcon::Information, mbOK, mbOK);
        return;
    }
    OpenItemPicker();
}

void TfrmDocEdit::OpenItemPicker() {
    // The picker appends the marked items to dsList, priced by the kind's side of the stock, with
    // the balance of the warehouse the stock test reads; an open one comes to the front.
    TfrmWlPick::Open(this, Kind.itemPickerCaption(), AQryMaster->value(StockCheckWarehouseField()).toString(),
                     Kind.items->pickerKind);
}

void TfrmDocEdit::OpenPartnerPicker() {
    if (!AQryMaster->editing())
        return;
    // The choice arrives as a change of the partner field (partnerPicked).
    TfrmPickClient::Open(this, Kind.partnerPickerCaption(), Kind.partnerPickerTag, Kind.partnerType);
}

// ---- Save -------------------------------------------------------------------------------------------

bool TfrmDocEdit::ValidateHeader() {
    if (AQryMaster->value(QStringLiteral("WarehouseID")).toString().isEmpty()) {
        MessageBox(QStringLiteral("仓库不能为空!"), QStringLiteral("提示"), MsgIcon::Information, mbOK, mbOK);
        return false;
    }
    return true;
}

QStringList TfrmDocEdit::HeaderFieldsIntoLines() const {
    QStringList fields = {kID,
                          QStringLiteral("Date"),
                          QStringLiteral("Audit"),
                          QStringLiteral("Cancel"),
                          QStringLiteral("WarehouseID"),
                          QStringLiteral("Code"),
                          QStringLiteral("Creator"),
                          QStringLiteral("Creatime"),
                          QStringLiteral("Mender"),
                          QStringLiteral("ModifyTime"),
                          QStringLiteral("JbrID")};
    if (!Kind.partnerField.isEmpty())
        fields.insert(5, Kind.partnerField);
    return fields;
}

bool TfrmDocEdit::KeepLine(TDataSet &line) const {
    return !isEmptyText(line.value(QStringLiteral("StuffName"))) &&
           !line.value(QStringLiteral("Amount")).isNull();
}

QVector<StockMove> TfrmDocEdit::MovesOfLine(const std::function<QVariant(const QString &)> &field) const {
    StockMove move;
    move.warehouseId = field(QStringLiteral("WarehouseID")).toString();
    move.code = field(QStringLiteral("Code")).toString();
    if (move.code.isEmpty())
        move.code = Kind.code;
    move.stuffId = field(QStringLiteral("StuffID")).toString();
    move.amount = field(QStringLiteral("Amount")).toDouble();
    move.money = field(QStringLiteral("Money")).toDouble();
    move.date = field(QStringLiteral("Date")).toDateTime();
    return {move};
}

bool TfrmDocEdit::checkNumber() {
    const QString number = AQryMaster->value(kID).toString();
    const bool isNew = AQryMaster->state() == DataSetState::Insert;
    if (isNew && !m_manualNumbering)
        return true; // numbered inside the save transaction
    if (number.isEmpty() || number == QStringLiteral("*")) {
        MessageBox(QStringLiteral("单号不能为空"), QStringLiteral("提示"), MsgIcon::Information, mbOK, mbOK);
        return false;
    }
    // A new number, or a stored document's number the user changed, must not belong to another
    // document of the table (whatever its kind).
    const bool changed = !isNew && AQryMaster->oldValue(kID).toString() != number;
    if (m_manualNumbering && (isNew || changed) && NumberExists(Kind.headerTable, number, kID)) {
        MessageBox(QStringLiteral("单号已存在"), QStringLiteral("提示"), MsgIcon::Information, mbOK, mbOK);
        return false;
    }
    return true;
}

bool TfrmDocEdit::checkPrices() {
    const TGSSSInfo &settings = GSSSInfo();
    const bool ceiling = Kind.priceCheck == PriceCheck::Ceiling && !settings.SGXJKD;
    const bool floor = Kind.priceCheck == PriceCheck::Floor && !settings.SDXJKD;
    // A check that runs starts the list of saved documents afresh: the list then shows this one.
    if (ceiling || Kind.priceCheck == PriceCheck::Floor || Kind.stockCheck)
        SavedIDs.clear();
    if (!ceiling && !floor)
        return true;
    const QString limitField = Kind.items->limitPrice;
    QString message;
    ControlsDisabled quiet(AQryList);
    for (int row = 0; row < AQryList->rowCount(); ++row) {
        const RowView line = AQryList->rowView(row);
        const QString price = formatted(line.value(QStringLiteral("UnitPrice")), settings.DJXSD);
        const QString limit = formatted(
            AQryMaster->database().scalar(QStringLiteral("select %1 from Stuff where ID = ?").arg(limitField),
                                          {line.value(QStringLiteral("StuffID"))}),
            settings.DJXSD);
        const bool offends =
            ceiling ? limit.toDouble() < price.toDouble() : price.toDouble() < limit.toDouble();
        if (offends)
            message += QLatin1Char('\n') + line.value(QStringLiteral("StuffName")).toString() +
                       QStringLiteral(" 单价:") + price + Kind.items->limitPriceCaption + limit;
    }
    if (message.isEmpty())
        return true;
    const QString title = ceiling ? QStringLiteral("以下物品单价超出最高入库价:")
                                  : QStringLiteral("以下物品单价低于最低出库价!");
    MessageBox(title + QLatin1Char('\n') + message, QStringLiteral("提示"), MsgIcon::Information, mbOK, mbOK);
    return false;
}

void TfrmDocEdit::setHeaderTotals() {
    const TGSSSInfo &settings = GSSSInfo();
    double amount = 0, money = 0;
    for (int row = 0; row < AQryList->rowCount(); ++row) {
        const RowView line = AQryList->rowView(row);
        amount += line.value(QStringLiteral("Amount")).toDouble();
        money += line.value(QStringLiteral("Money")).toDouble();
    }
    AQryMaster->setValue(QStringLiteral("Amount"), roundHalfAway(amount, settings.SLXSD));
    AQryMaster->setValue(QStringLiteral("Money"), roundHalfAway(money, settings.JEXSD));
}

bool TfrmDocEdit::SaveDocument() {
    if (!AQryMaster->active() || AQryMaster->isEmpty())
        return false;
    if (!AQryMaster->editing() && !hasUnsavedChanges())
        return false;
    if (!AQryMaster->editing())
        AQryMaster->edit();
    if (!ValidateHeader() || !checkNumber())
        return false;
    if (AQryMaster->value(QStringLiteral("Date")).isNull())
        AQryMaster->setValue(QStringLiteral("Date"), QDateTime(Today(), QTime(0, 0)));
    LastWarehouseID = AQryMaster->value(StockCheckWarehouseField()).toString();

    const TGSSSInfo &settings = GSSSInfo();
    CopyHeaderIntoLines(*AQryList, HeaderFieldsIntoLines(),
                        {{QStringLiteral("Amount"), settings.SLXSD},
                         {QStringLiteral("UnitPrice"), settings.DJXSD},
                         {QStringLiteral("Money"), settings.JEXSD}},
                        [this](TDataSet &line) { return KeepLine(line); });
    if (!checkPrices())
        return false;
    setHeaderTotals();

    m_saving = true;
    m_isNew = AQryMaster->state() == DataSetState::Insert;
    m_stockMessage.clear();
    m_lastNumber.clear();
    bool saved = false;
    try {
        saved = TfrmBaseMDIEdit::SaveDocument();
    } catch (...) {
        m_saving = false;
        throw;
    }
    m_saving = false;
    if (!saved) {
        if (!m_stockMessage.isEmpty())
            MessageBox(QStringLiteral("以下物品库存不足!\n") + m_stockMessage, QStringLiteral("提示"),
                       MsgIcon::Information, mbOK, mbOK);
        return false;
    }
    const QString number = AQryMaster->value(kID).toString();
    setCaption(Kind.caption(number));
    RunGuarded([&] { RefreshOwnerWithSaved(Kind.headerTable, number, true); });
    return true;
}

bool TfrmDocEdit::NumberDocument(int attempt) {
    if (m_saving)
        lockAndCheckStock();
    if (m_manualNumbering)
        return false;
    const QDate date = AQryMaster->value(QStringLiteral("Date")).toDate();
    const QString number = attempt == 0 || m_lastNumber.isEmpty()
                               ? NextDocumentNumber(Kind.title, Kind.headerTable, date)
                               : NextDocumentNumberAfter(Kind.title, Kind.headerTable, date, m_lastNumber);
    m_lastNumber = number;
    AQryMaster->setValue(kID, number);
    ControlsDisabled quiet(AQryList);
    for (AQryList->first(); !AQryList->eof(); AQryList->next()) {
        AQryList->edit();
        AQryList->setValue(kID, number);
        AQryList->post();
    }
    return true;
}

void TfrmDocEdit::BeforeStoredChange() {
    if (m_saving)
        lockAndCheckStock();
    StockPosting posting(AQryMaster->database());
    postLines(posting, StoredLines(), -1.0);
}

void TfrmDocEdit::SaveWithinTransaction() {
    if (Kind.updatesItems)
        updateItems();
    StockPosting posting(AQryMaster->database());
    postCurrentLines(posting);
}

void TfrmDocEdit::postLines(StockPosting &posting, const TStoredRows &rows, double sign) {
    for (int row = 0; row < rows.count(); ++row) {
        const auto field = [&](const QString &name) {
            return rows.value(row, name);
        };
        for (const StockMove &m : MovesOfLine(field))
            posting.post(m.warehouseId, m.code, m.stuffId, decimalText(sign * m.amount),
                         decimalText(sign * m.money), m.date);
    }
}

void TfrmDocEdit::postCurrentLines(StockPosting &posting) {
    for (int row = 0; row < AQryList->rowCount(); ++row) {
        const RowView line = AQryList->rowView(row);
        const auto field = [&](const QString &name) {
            return line.value(name);
        };
        for (const StockMove &m : MovesOfLine(field))
            posting.post(m.warehouseId, m.code, m.stuffId, decimalText(m.amount), decimalText(m.money),
                         m.date);
    }
}

void TfrmDocEdit::updateItems() {
    const ItemSide &side = *Kind.items;
    Database &db = AQryMaster->database();
    const bool isNew = m_isNew;
    const QVariant date = AQryMaster->value(QStringLiteral("Date"));
    for (int row = 0; row < AQryList->rowCount(); ++row) {
        const RowView line = AQryList->rowView(row);
        const QVariant stuffId = line.value(QStringLiteral("StuffID"));
        if (isNew)
            db.exec(QStringLiteral("update Stuff set %1 = ? where ID = ?").arg(side.latestDate),
                    {date, stuffId});
        db.exec(QStringLiteral("update Stuff set %1 = ? where ID = ?").arg(side.latestPrice),
                {line.value(QStringLiteral("UnitPrice")), stuffId});
    }
}

void TfrmDocEdit::lockAndCheckStock() {
    if (!Kind.stockCheck || GSSSInfo().HKCCK)
        return;
    const TGSSSInfo &settings = GSSSInfo();
    const QString warehouseField = StockCheckWarehouseField();
    const QString warehouse = AQryMaster->value(warehouseField).toString();
    const TStoredRows &stored = StoredLines();
    // What each line additionally takes: a stored line that keeps its item and warehouse counts
    // with its change, any other line with its whole quantity.
    QVector<StockDemand> demands;
    for (int row = 0; row < AQryList->rowCount(); ++row) {
        const RowView line = AQryList->rowView(row);
        const QString code = line.value(QStringLiteral("StuffID")).toString();
        double quantity = line.value(QStringLiteral("Amount")).toDouble();
        const QVariant no = line.value(QStringLiteral("No"));
        for (int s = 0; !no.isNull() && s < stored.count(); ++s) {
            if (stored.value(s, QStringLiteral("No")) != no)
                continue;
            if (stored.value(s, QStringLiteral("StuffID")).toString() == code &&
                stored.value(s, warehouseField).toString() == warehouse)
                quantity -= stored.value(s, QStringLiteral("Amount")).toDouble();
            break;
        }
        AddStockDemand(demands, code, line.value(QStringLiteral("StuffName")).toString(),
                       roundHalfAway(quantity, settings.SLXSD));
    }
    m_stockMessage = LockStockAndFindShortages(AQryMaster->database(), warehouse, demands, settings.SLXSD);
    if (!m_stockMessage.isEmpty())
        throw EAbort(); // told after the rollback
}

TfrmBaseMDIEdit::Statement TfrmDocEdit::GetDeleteDetailSQL() {
    return {QStringLiteral("delete from %1 where ID = ?").arg(Kind.lineTable), {AQryMaster->value(kID)}};
}

// ---- Print ------------------------------------------------------------------------------------------

void TfrmDocEdit::PrintRecord() {
    if (!AQryMaster->active() || AQryMaster->isEmpty())
        return;
    const DataSetReportSource header(*AQryMaster);
    const DataSetReportSource lines(*AQryList);
    PrintRequest request;
    request.owner = this;
    request.caption = Kind.previewCaption(AQryMaster->value(kID).toString());
    request.templateName = Kind.documentTemplate;
    request.master = &header;
    request.list = &lines;
    request.skipWhenEmpty = false;
    request.memoTexts = {{QStringLiteral("mmoTitleName"), Kind.documentTitle}};
    if (Kind.documentNumberFormats)
        request.numberFormats = DocumentNumberFormats();
    PrintReport(request);
}
