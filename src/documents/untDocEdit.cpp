/*
 * Generic stock document editor driven by a DocumentKind. The header lives in AQryMaster. The
 * lines live in one grid, or in two when the kind has a lower code, and each grid is registered in
 * m_grids with its code, item side, totals and stock test. OpenDocument loads the header and lines
 * by number. Edits trigger item lookups, money recalculation, and resolution of the partner and
 * employee boxes. SaveDocument validates, copies header fields into the lines, checks prices and
 * sets totals, then hands over to the base save. During that save, NumberDocument,
 * BeforeStoredChange and SaveWithinTransaction lock items, test stock, reverse the stored
 * movements and post the new ones.
 */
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
#include "untQuery.h"
#include "untRecords.h"
#include "untWlPick.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QSqlRecord>
#include <QVBoxLayout>
#include <memory>

namespace {

const QString kID = QStringLiteral("ID");

// Rounds to the given decimals and returns text. checkPrices compares these shown values rather
// than the raw doubles.
QString formatted(const QVariant &value, int decimals) {
    return formatRounded(value.toDouble(), decimals);
}

// Null and empty strings both count as empty.
bool isEmptyText(const QVariant &value) {
    return value.isNull() || value.toString().isEmpty();
}

} // namespace

// ---- Entry boxes ------------------------------------------------------------------------------------

TEntryEdit::TEntryEdit(QWidget *parent, bool withButton) : TDBButtonEdit(parent) {
    // The text is the user's entry, not a field: nothing is written while typing.
    disconnect(this, &QLineEdit::textEdited, this, nullptr);
    // The picker button is shown only when requested; the employee box has none.
    button()->setVisible(withButton);
}

void TEntryEdit::focusOutEvent(QFocusEvent *event) {
    TDBButtonEdit::focusOutEvent(event);
    // onExit runs through RunGuarded, after the base focus-out handling, and only in an editable
    // box. Leaving a read-only box therefore does not resolve its text.
    if (onExit && !isReadOnly())
        RunGuarded(onExit);
}

// ---- Item sides -------------------------------------------------------------------------------------

const ItemSide &ItemSide::receipt() {
    // The receipt side: names of Stuff columns and the captions ItemHint prints beside them, with
    // RK as the picker kind. The issue side below fills the same slots with its own columns,
    // captions and CK.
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
    // AQryCk is the warehouse list shared by the lookup fields and the warehouse boxes. It opens
    // in FormShow and closes in FormClose.
    AQryCk->setSql(QStringLiteral("select * from Ck"));

    // The warehouse name is a lookup: the header's warehouse field is matched against Ck.ID, which
    // gives Ck.Name.
    AQryMaster->addLookupField(Kind.warehouseNameField, {Kind.warehouseField}, AQryCk, {kID},
                               QStringLiteral("Name"));
    if (!Kind.secondWarehouseField.isEmpty())
        AQryMaster->addLookupField(Kind.secondWarehouseNameField, {Kind.secondWarehouseField}, AQryCk, {kID},
                                   QStringLiteral("Name"));
    if (!Kind.partnerField.isEmpty()) {
        // The partner name is calculated per row from Client, filtered by the kind's partner type,
        // so a customer code does not resolve to a supplier with the same code.
        AQryMaster->addCalculatedField(Kind.partnerNameField, FieldType::String, [this](const RowView &row) {
            return QVariant(partnerName(row.value(Kind.partnerField).toString()));
        });
        // A change of the partner field, such as one written by the partner picker, fills the
        // contact fields through partnerPicked.
        AQryMaster->setOnChange(Kind.partnerField, [this](TDataSet &) { partnerPicked(); });
    }
    // An empty JbrID gives an empty name without calling EmployeeName.
    AQryMaster->addCalculatedField(QStringLiteral("JbrName"), FieldType::String, [](const RowView &row) {
        const QString id = row.value(QStringLiteral("JbrID")).toString();
        return QVariant(id.isEmpty() ? QString() : EmployeeName(id));
    });
    dsMaster->setDataSet(AQryMaster);
    dsList->setDataSet(AQryList);
    LinkLinesToHeader(AQryList);
    // The upper grid is the first entry of m_grids, and its stock test follows the kind. The lower
    // grid registered by buildLowerGrid never takes part in the stock test.
    m_grids.push_back(
        {AQryList, grdList, Kind.code, Kind.items, Kind.amountTotal, Kind.moneyTotal, Kind.stockCheck});

    buildHeader();
    buildGrid(grdList);
    grdList->onEnterKey = [this] {
        grdListEnterKey();
    };
    if (!Kind.lower.code.isEmpty())
        buildLowerGrid();
    for (const LineGrid &g : m_grids) {
        // In every grid, changes of Amount or UnitPrice recompute Money. A StuffID change starts a
        // lookup only while the document is being edited, and not while LookupLineItem itself
        // writes StuffID back, which would otherwise recurse.
        g.ds->setOnChange(QStringLiteral("Amount"), [this](TDataSet &ds) { lineMoneyChange(ds); });
        g.ds->setOnChange(QStringLiteral("UnitPrice"), [this](TDataSet &ds) { lineMoneyChange(ds); });
        g.ds->setOnChange(QStringLiteral("StuffID"), [this](TDataSet &ds) {
            if (!m_lookingUp && Editing)
                LookupLineItem(&ds);
        });
    }
    // m_currentLines follows focus. Whichever grid, or widget inside a grid, last took focus
    // decides where add row, delete row and the item picker act. It starts as the upper grid.
    m_currentLines = AQryList;
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        for (const LineGrid &g : m_grids)
            if (now && (now == g.grid || g.grid->isAncestorOf(now)))
                m_currentLines = g.ds;
    });
    SetToolButton(btnAddRow, Kind.addRowCaption, 14);
    // Room for the longest item hint (names, three prices, a limit and the balance) in panel 0 and
    // for the modification line beside it.
    StatusBar1->setPanelWidths({560});
    resize(960, height());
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
    // labTitle and labCancel are inserted at indices 0 and 1, above whatever the content layout
    // already holds.
    auto *content = static_cast<QVBoxLayout *>(pnlContent->layout());
    content->insertWidget(0, labTitle);
    content->insertWidget(1, labCancel);

    // Three label and input pairs per row put the inputs in columns 1, 3 and 5, which the loop
    // below stretches equally.
    TFieldGrid form(pnlRoot, dsMaster, 3);
    edtID = form.add(QStringLiteral("单号:"), new TDBEdit(pnlRoot), "edtID", kID);
    edtID->setFocusPolicy(Qt::ClickFocus); // never a tab stop
    // The number box starts disabled; OpenDocument enables it only with manual numbering.
    edtID->setEnabled(false);
    edtDate = form.add(QStringLiteral("日期:"), new TDBDateEdit(pnlRoot), "edtDate", QStringLiteral("Date"));
    edtWarehouse =
        form.add(Kind.warehouseLabel, new TDBLookupComboBox(pnlRoot), "edtWarehouse", Kind.warehouseField);
    edtWarehouse->setListSource(AQryCk, kID, QStringLiteral("Name"));
    if (!Kind.secondWarehouseField.isEmpty()) {
        edtInWarehouse = form.add(Kind.secondWarehouseLabel, new TDBLookupComboBox(pnlRoot), "edtInWarehouse",
                                  Kind.secondWarehouseField);
        edtInWarehouse->setListSource(AQryCk, kID, QStringLiteral("Name"));
    }
    if (!Kind.partnerField.isEmpty()) {
        // The partner box is not bound to a field. It holds typed text, which is resolved into the
        // partner field when focus leaves it (edtSupplierExit) or chosen with its button.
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
    // The employee box is also unbound and has no button; its text is resolved into JbrID when
    // focus leaves it.
    edtJbrName = form.add(Kind.employeeLabel, new TEntryEdit(pnlRoot, false), "edtJbrName");
    edtJbrName->setToolTip(QStringLiteral("直接输入员工编号、姓名、简码"));
    edtJbrName->onExit = [this] {
        edtJbrNameExit();
    };
    // The inputs share the width equally, whatever kind of box a column holds (a warehouse list
    // beside text boxes would otherwise shrink to its text).
    for (int column = 1; column < 6; column += 2)
        form.layout()->setColumnStretch(column, 1);

    TFieldGrid note(pnlNote, dsMaster, 2);
    edtNote = note.add(QStringLiteral("摘要:"), new TDBMemo(pnlNote), "edtNote", QStringLiteral("Note"));
    edtNote->setFixedHeight(44);
    edtOperatorName =
        note.add(QStringLiteral("制单:"), new TDBEdit(pnlNote), "edtOperatorName", QStringLiteral("Creator"));
    edtOperatorName->setReadOnly(true);
    edtOperatorName->setFocusPolicy(Qt::NoFocus);
}

void TfrmDocEdit::buildGrid(TDBGrid *grid) {
    // Both grids get the same columns. Name, specs and unit are read-only because LookupLineItem
    // fills them from the item code. Amount and Money show footer sums, and the columns with typed
    // codes and numbers run without the input method.
    grid->setColumns({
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
}

void TfrmDocEdit::buildLowerGrid() {
    // The lower grid and its data set exist only for kinds with a lower code. AQryRight is handed
    // to the base editor and linked to the header just as the upper lines are, and its grid gets
    // the Enter, title-sort and Escape handlers.
    AQryRight = new TDataSet(this);
    AQryRight->setObjectName(QStringLiteral("AQryRight"));
    labBand = new QLabel(Kind.lower.band, pnlGrid);
    labBand->setObjectName(QStringLiteral("labBand"));
    labBand->setAlignment(Qt::AlignCenter);
    grdRight = new TDBGrid(pnlGrid);
    grdRight->setObjectName(QStringLiteral("grdRight"));
    auto *dsRight = new TDataSource(this);
    dsRight->setDataSet(AQryRight);
    grdRight->setDataSource(dsRight);
    pnlGrid->layout()->addWidget(labBand);
    pnlGrid->layout()->addWidget(grdRight);
    buildGrid(grdRight);
    grdRight->setFooterVisible(true);
    grdRight->onEnterKey = [this] {
        grdRightEnterKey();
    };
    grdRight->onTitleClick = [this](int column) {
        GridTitleSort(grdRight, column);
    };
    grdRight->onKeyDown = [this](QKeyEvent *event) {
        return escapeKey(event);
    };
    AddLineDataSet(AQryRight, grdRight);
    LinkLinesToHeader(AQryRight);
    // The last value, false, keeps the lower lines out of lockAndCheckStock.
    m_grids.push_back({AQryRight, grdRight, Kind.lower.code, Kind.lower.items, Kind.lower.amountTotal,
                       Kind.lower.moneyTotal, false});
}

void TfrmDocEdit::FormShow() {
    TfrmBaseMDIEdit::FormShow();
    AQryCk->open();
    SetOperatorInputMethod(edtNote);
    // Kind.chineseInputs names widgets by object name; a name with no matching widget is skipped.
    for (const QString &name : Kind.chineseInputs)
        if (auto *input = findChild<QWidget *>(name))
            SetOperatorInputMethod(input);
    for (const LineGrid &g : m_grids) {
        g.grid->refreshColumns(); // the display formats of the settings
        // The hooks are connected through m_hooks on each show and are all dropped in FormClose,
        // so they do not pile up when the form is shown again.
        m_hooks.connect(g.ds, &TDataSet::afterInsert, [this](TDataSet &ds) { linesInserted(ds); });
    }
    m_hooks.connect(AQryMaster, &TDataSet::afterScroll, [this](TDataSet &) { headerRowChanged(); });
    m_hooks.connect(AQryMaster, &TDataSet::afterCancel, [this](TDataSet &) { showEntryTexts(); });
}

void TfrmDocEdit::FormClose() {
    // The hooks are dropped before the base class closes anything, and the warehouse list is
    // closed last.
    m_hooks.disconnectAll();
    TfrmBaseMDIEdit::FormClose();
    AQryCk->close();
}

void TfrmDocEdit::OpenDocument(const QString &number, bool manualNumbering) {
    m_manualNumbering = manualNumbering;
    // The number can be typed only with manual numbering; otherwise NumberDocument assigns it
    // during the save.
    edtID->setEnabled(manualNumbering);
    AQryMaster->close();
    AQryMaster->setSql(QStringLiteral("select * from %1 where ID = ?").arg(Kind.headerTable), {number});
    // With a kind value the header is also matched on Kind, because kinds sharing a table
    // (assembly and disassembly) use it to tell their rows apart.
    if (Kind.kindValue.isEmpty()) {
        AQryMaster->setSql(QStringLiteral("select * from %1 where ID = ?").arg(Kind.headerTable), {number});
    } else {
        AQryMaster->setSql(QStringLiteral("select * from %1 where ID = ? and Kind = ?").arg(Kind.headerTable),
                           {number, Kind.kindValue});
    }
    for (const LineGrid &g : m_grids) {
        // The grid's lines are told apart by their code; kind and code are this program's constants.
        QString sql = QStringLiteral("select * from %1 where ID = ?").arg(Kind.lineTable);
        if (!Kind.kindValue.isEmpty())
            sql += QStringLiteral(" and Kind = '%1' and [Code] = '%2'").arg(Kind.kindValue, g.code);
        g.ds->close();
        g.ds->setSql(sql, {number});
    }
    // The header opens first, then every grid's lines. headerRowChanged then fills the status
    // panel, the cancel mark, the caption and the entry boxes for the loaded row.
    AQryMaster->open();
    for (const LineGrid &g : m_grids)
        g.ds->open();
    headerRowChanged();
}

// ---- Header -----------------------------------------------------------------------------------------

void TfrmDocEdit::MasterAfterInsert(TDataSet &ds) {
    TfrmBaseMDIEdit::MasterAfterInsert(ds);
    // A new header starts with "*" as its number, today's date at midnight, not audited and not
    // cancelled, plus the kind's code and kind value where it has them. checkNumber treats "*" as
    // no number.
    ds.setValue(kID, QStringLiteral("*"));
    ds.setValue(QStringLiteral("Date"), QDateTime(Today(), QTime(0, 0)));
    ds.setValue(QStringLiteral("Audit"), false);
    ds.setValue(QStringLiteral("Cancel"), false);
    if (Kind.headerHasCode)
        ds.setValue(QStringLiteral("Code"), Kind.code);
    if (!Kind.kindValue.isEmpty())
        ds.setValue(QStringLiteral("Kind"), Kind.kindValue);
    // The warehouse defaults to that of the last document this editor saved (LastWarehouseID),
    // written into the field the stock test reads. It is null when nothing has been saved yet.
    const QString warehouseField = StockCheckWarehouseField();
    ds.setValue(warehouseField, LastWarehouseID.isEmpty() ? QVariant() : QVariant(LastWarehouseID));
}

void TfrmDocEdit::FocusFirstInput() {
    edtWarehouse->setFocus();
}

void TfrmDocEdit::headerRowChanged() {
    if (!AQryMaster->active())
        return;
    // Status panel 1 shows the modification line; panel 0 is left for the item hint.
    StatusBar1->setPanelText(
        1, ModifyInfoText(*AQryMaster, QStringLiteral("最近修改时间:"), QStringLiteral(" 修改人:")));
    labCancel->setVisible(AQryMaster->value(QStringLiteral("Cancel")).toBool());
    // The caption carries the number only when there is a header row.
    if (!AQryMaster->isEmpty())
        setCaption(Kind.caption(AQryMaster->value(kID).toString()));
    showEntryTexts();
}

// The entry boxes are unbound, so their texts come from the calculated name fields. This also runs
// after a cancel, where the boxes would otherwise keep the discarded typing.
void TfrmDocEdit::showEntryTexts() {
    if (!AQryMaster->active())
        return;
    if (edtSupplier)
        edtSupplier->setText(AQryMaster->value(Kind.partnerNameField).toString());
    edtJbrName->setText(AQryMaster->value(QStringLiteral("JbrName")).toString());
}

QString TfrmDocEdit::partnerName(const QString &id) const {
    // An empty code or a closed header gives an empty name without a query.
    if (id.isEmpty() || !AQryMaster->active())
        return {};
    return AQryMaster->database()
        .scalar(QStringLiteral("select [Name] from [Client] where ID = ? and [Type] = ?"),
                {id, Kind.partnerType})
        .toString();
}

// Returns a default PartnerInfo when no partner of the kind's type has the code. The fields come
// in select order: ID, name, contact, mobile (written to Tel) and address.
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
    // m_settingPartner stops partnerPicked from reacting while the partner field is written here,
    // and it is reset even when a write throws. A default PartnerInfo clears the partner and all
    // three contact fields.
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
    // The box shows the partner's name, not the code that went into the field.
    edtSupplier->setText(partner.Name);
}

void TfrmDocEdit::partnerPicked() {
    // A code written by the partner picker: the header takes that partner's contact fields too.
    if (m_settingPartner || !AQryMaster->editing())
        return;
    // The header must be in edit for a pick to count; a change while browsing is ignored above.
    setPartner(partnerById(AQryMaster->value(Kind.partnerField).toString()));
}

void TfrmDocEdit::edtSupplierExit() {
    if (!AQryMaster->editing())
        return;
    // With empty text, partner stays default-constructed, so clearing the box clears the partner
    // and its contact fields.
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
    // Empty text leaves employee default, so JbrID and the box are cleared. Otherwise FindEmployee
    // resolves the typed code, name or short code, and the box is rewritten with the name found.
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
    // Money is Amount times UnitPrice, unrounded, with null read as 0; e.g. 3 at 2.5 gives 7.5.
    line.setValue(QStringLiteral("Money"), amount * price);
}

void TfrmDocEdit::linesInserted(TDataSet &lines) {
    // A line belongs to its grid by its code.
    if (lines.fieldIndex(QStringLiteral("Code")) < 0)
        return;
    for (const LineGrid &g : m_grids)
        if (g.ds == &lines)
            lines.setValue(QStringLiteral("Code"), g.code);
}

const ItemSide &TfrmDocEdit::ItemsOf(const TDataSet *lines) const {
    for (const LineGrid &g : m_grids)
        if (g.ds == lines)
            return *g.items;
    // A set that belongs to no grid falls back to the kind's own item side.
    return *Kind.items;
}

TDataSet *TfrmDocEdit::CurrentLines() const {
    // While m_currentLines is null, the upper grid's lines are used.
    return m_currentLines ? m_currentLines.data() : AQryList;
}

void TfrmDocEdit::SetCurrentLines(TDataSet *lines) {
    m_currentLines = lines;
}

void TfrmDocEdit::LookupLineItem(TDataSet *lines) {
    // The local AQryList is the set that was passed in or, for nullptr, the upper grid's set; the
    // rest of the method works on it.
    TDataSet *AQryList = lines ? lines : this->AQryList;
    if (!AQryList->editing())
        return;
    const ItemSide &side = ItemsOf(AQryList);
    // KDMLDJ selects the price written to UnitPrice: when it is nonzero, the side's reference
    // price; when it is zero, its latest price.
    const QString priceField = GSSSInfo().KDMLDJ != 0 ? side.referencePrice : side.latestPrice;
    // The typed text matches an item that is not stopped by its code, name or either short code
    // (PYJM, WBJM). Only the first row returned is used.
    const QString sql =
        QStringLiteral(
            "select ID as StuffID, [Name] as StuffName, Unit as Unit, Specs as Specs, %1 as UnitPrice, "
            "%2, %3, %4, %5 from Stuff where [Stop] = 0 and (ID = ? or [Name] = ? or PYJM = ? or WBJM = ?)")
            .arg(priceField, side.stockLimit, side.limitPrice, side.referencePrice, side.latestPrice);
    const QString typed = AQryList->value(QStringLiteral("StuffID")).toString();
    QSqlQuery query = AQryList->database().exec(sql, {typed, typed, typed, typed});
    QVariantMap item;
    // Empty text or no match leaves item empty, so the loop below clears all five fields.
    if (!typed.isEmpty() && query.next()) {
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            item.insert(record.fieldName(i), query.value(i));
    }
    // m_lookingUp stops the StuffID change handler from starting another lookup while StuffID is
    // written back. It is reset even if a write throws.
    m_lookingUp = true;
    try {
        for (const char *field : {"StuffID", "StuffName", "Unit", "Specs", "UnitPrice"}) {
            const QString name = QString::fromLatin1(field);
            QVariant value;
            // The same case-blind key match as in ItemHint is used.
            for (auto it = item.cbegin(); it != item.cend(); ++it)
                if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                    value = it.value();
            // Empty texts are written as null, so a missing Specs stays null rather than becoming
            // an empty string.
            AQryList->setValue(name, isEmptyText(value) ? QVariant() : value);
        }
    } catch (...) {
        m_lookingUp = false;
        throw;
    }
    m_lookingUp = false;
    // Panel 0 gets the hint only when an item was found; otherwise it is cleared.
    StatusBar1->setPanelText(0, item.isEmpty() ? QString() : ItemHint(item, side));
}

QString TfrmDocEdit::ItemHint(const QVariantMap &found, const ItemSide &side) const {
    // Column names come back in the back-end's spelling; match them without regard to case.
    auto item = [&found](const QString &name) {
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return it.value();
        return QVariant();
    };
    const TGSSSInfo &settings = GSSSInfo();
    const QString stuffId = item(QStringLiteral("StuffID")).toString();
    // The balance comes from WlKcl for the stock test's warehouse and this item. A missing row
    // gives a null, which converts to 0 before formatting.
    const QVariant balance = AQryMaster->database().scalar(
        QStringLiteral("select [Amount] from WlKcl where WarehouseID = ? and StuffID = ?"),
        {AQryMaster->value(StockCheckWarehouseField()).toString(), stuffId});
    // Prices use DJXSD decimals; the stock limit and the balance use SLXSD decimals. The order is
    // name, latest price, reference price, limit price, stock limit and balance, each after its
    // caption.
    return item(QStringLiteral("StuffName")).toString() + QStringLiteral(" 最近成交价:") +
           formatted(item(side.latestPrice), settings.DJXSD) + side.referenceCaption +
           formatted(item(side.referencePrice), settings.DJXSD) + side.limitPriceCaption +
           formatted(item(side.limitPrice), settings.DJXSD) + side.stockLimitCaption +
           formatted(item(side.stockLimit), settings.SLXSD) + QStringLiteral(" 剩余库存:") +
           formatted(balance, settings.SLXSD);
}

void TfrmDocEdit::grdListEnterKey() {
    linesEnterKey(grdList, AQryList);
}

void TfrmDocEdit::grdRightEnterKey() {
    // grdRight exists only when the kind has a lower grid.
    if (grdRight)
        linesEnterKey(grdRight, AQryRight);
}

void TfrmDocEdit::linesEnterKey(TDBGrid *grdList, TDataSet *AQryList) {
    if (!Editing || !AQryList->active())
        return;
    static const QStringList skipped = {QStringLiteral("StuffName"), QStringLiteral("Specs"),
                                        QStringLiteral("Unit"), QStringLiteral("Money")};
    // Enter moves to the next visible column. Past the last column it moves to another line and
    // starts again at the first column.
    int column = grdList->nextVisibleColumn(grdList->selectedColumn());
    if (column < 0) {
        // While the header is being inserted, each Enter past the last column appends a new line;
        // for a stored document it moves down instead.
        if (AQryMaster->state() == DataSetState::Insert) {
            AQryList->append();
        } else {
            AQryList->next();
            // At the end of the lines, with no row in edit, the cursor returns to the first line.
            if (AQryList->eof() && AQryList->recNo() == AQryList->rowCount() - 1 && !AQryList->editing())
                AQryList->first();
        }
        column = grdList->firstVisibleColumn();
    }
    // Name, specs, unit and money are not typed, so Enter skips them. If skipping runs past the
    // last column, the selection stays where it was.
    while (column >= 0 && skipped.contains(grdList->column(column).fieldName, Qt::CaseInsensitive))
        column = grdList->nextVisibleColumn(column);
    if (column >= 0)
        grdList->setSelectedColumn(column);
}

void TfrmDocEdit::btnAddRowClick() {
    // A line is appended to the grid worked in last whenever its set is open, even outside
    // editing. The picker opens only while editing, and only after a warehouse has been chosen.
    if (TDataSet *lines = CurrentLines(); lines->active())
        lines->append();
    if (!Editing)
        return;
    if (AQryMaster->value(StockCheckWarehouseField()).toString().isEmpty()) {
        MessageBox(Kind.pickWarehouseFirst, QStringLiteral("提示"), MsgIcon::Information, mbOK, mbOK);
        return;
    }
    OpenItemPicker();
}

void TfrmDocEdit::btnDelRowClick() {
    TDataSet *lines = CurrentLines();
    if (!lines->active() || lines->isEmpty())
        return;
    // Only Yes deletes, and only the current line of the grid worked in last.
    if (QuestionBox(QStringLiteral("确定要删除吗?")) == mbYes)
        lines->deleteRecord();
}

void TfrmDocEdit::OpenItemPicker() {
    // The picker appends the marked items to the grid the user worked in last, priced by that
    // grid's side of the stock, with the balance of the warehouse the stock test reads; an open one
    // comes to the front.
    TDataSet *lines = CurrentLines();
    TfrmWlPick::Open(this, Kind.itemPickerCaption(), AQryMaster->value(StockCheckWarehouseField()).toString(),
                     ItemsOf(lines).pickerKind, lines);
}

void TfrmDocEdit::OpenPartnerPicker() {
    if (!AQryMaster->editing())
        return;
    // The choice arrives as a change of the partner field (partnerPicked).
    TfrmPickClient::Open(this, Kind.partnerPickerCaption(), Kind.partnerPickerTag, Kind.partnerType);
}

// ---- Save -------------------------------------------------------------------------------------------

bool TfrmDocEdit::ValidateHeader() {
    auto refuse = [](const QString &message) {
        MessageBox(message, QStringLiteral("提示"), MsgIcon::Information, mbOK, mbOK);
        return false;
    };
    // The first warehouse is always required. Where the kind has a second warehouse, that one must
    // be set and must differ from the first; e.g. 01 and 01 refuses the save.
    const QString warehouse = AQryMaster->value(Kind.warehouseField).toString();
    if (warehouse.isEmpty())
        return refuse(Kind.warehouseMissing);
    if (Kind.secondWarehouseField.isEmpty())
        return true;
    const QString second = AQryMaster->value(Kind.secondWarehouseField).toString();
    if (second.isEmpty())
        return refuse(Kind.secondWarehouseMissing);
    if (second == warehouse)
        return refuse(QStringLiteral("调出、调入仓库不可一致!"));
    return true;
}

QStringList TfrmDocEdit::HeaderFieldsIntoLines() const {
    // These are the header fields repeated on every line at save: number, date, flags, warehouse,
    // second warehouse, partner, code and kind where the kind has them, and the creation,
    // modification and employee fields. MovesOfLine then reads the warehouse, code and date from
    // the line itself.
    QStringList fields = {kID, QStringLiteral("Date"), QStringLiteral("Audit"), QStringLiteral("Cancel"),
                          Kind.warehouseField};
    if (!Kind.secondWarehouseField.isEmpty())
        fields << Kind.secondWarehouseField;
    if (!Kind.partnerField.isEmpty())
        fields << Kind.partnerField;
    if (Kind.headerHasCode)
        fields << QStringLiteral("Code");
    if (!Kind.kindValue.isEmpty())
        fields << QStringLiteral("Kind");
    fields << QStringLiteral("Creator") << QStringLiteral("Creatime") << QStringLiteral("Mender")
           << QStringLiteral("ModifyTime") << QStringLiteral("JbrID");
    return fields;
}

bool TfrmDocEdit::KeepLine(TDataSet &line) const {
    // A line is kept only with an item name and a quantity: an Amount of 0 counts, a null one does
    // not.
    return !isEmptyText(line.value(QStringLiteral("StuffName"))) &&
           !line.value(QStringLiteral("Amount")).isNull();
}

QVector<StockMove> TfrmDocEdit::MovesOfLine(const std::function<QVariant(const QString &)> &field) const {
    // Builds one move per line: warehouse, item, quantity, money and date, with the line's own
    // code or, when that is empty, the kind's code.
    StockMove move;
    move.warehouseId = field(Kind.warehouseField).toString();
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
    // Manual numbers, and every stored document, need a real number; "*" is the placeholder
    // written by MasterAfterInsert.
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
    // With neither limit active the save continues without reading Stuff.
    if (!ceiling && !floor)
        return true;
    // The limits of every item of the lines, read at once (codes compare without regard to case).
    QStringList items;
    // Only the upper grid's lines are checked, against the limit column of the kind's own item
    // side.
    for (int row = 0; row < AQryList->rowCount(); ++row)
        items << AQryList->rowView(row).value(QStringLiteral("StuffID")).toString();
    QHash<QString, QVariant> limits;
    if (!items.isEmpty()) {
        const SqlFragment read =
            QStringLiteral("select ID, %1 from Stuff where ID in ").arg(Kind.items->limitPrice) +
            InListFragment(items);
        QSqlQuery q = AQryMaster->database().exec(read.sql, read.values);
        // Keys are lower-cased, so a line with "a01" finds the limit stored for "A01".
        while (q.next())
            limits.insert(q.value(0).toString().toLower(), q.value(1));
    }
    QString message;
    ControlsDisabled quiet(AQryList);
    for (int row = 0; row < AQryList->rowCount(); ++row) {
        const RowView line = AQryList->rowView(row);
        const QString price = formatted(line.value(QStringLiteral("UnitPrice")), settings.DJXSD);
        const QString limit = formatted(
            limits.value(line.value(QStringLiteral("StuffID")).toString().toLower()), settings.DJXSD);
        // Both values are compared as rounded to DJXSD decimals; with two decimals, 10.004 against
        // a ceiling of 10.00 does not offend. An item with no limit compares against 0: under a
        // ceiling any positive price offends, under a floor no non-negative price does.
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
    // Each grid sums its own lines into its own header fields, rounded half away from zero; e.g.
    // amounts 1.25 and 2 with one SLXSD decimal give 3.3.
    for (const LineGrid &g : m_grids) {
        double amount = 0, money = 0;
        for (int row = 0; row < g.ds->rowCount(); ++row) {
            const RowView line = g.ds->rowView(row);
            amount += line.value(QStringLiteral("Amount")).toDouble();
            money += line.value(QStringLiteral("Money")).toDouble();
        }
        AQryMaster->setValue(g.amountTotal, roundHalfAway(amount, settings.SLXSD));
        AQryMaster->setValue(g.moneyTotal, roundHalfAway(money, settings.JEXSD));
    }
}

bool TfrmDocEdit::SaveDocument() {
    if (!AQryMaster->active() || AQryMaster->isEmpty())
        return false;
    // With no edit and no pending change there is nothing to save, and false comes back without a
    // message.
    if (!AQryMaster->editing() && !hasUnsavedChanges())
        return false;
    // A pending line change alone puts the header into edit, so the totals and copied fields can
    // be written.
    if (!AQryMaster->editing())
        AQryMaster->edit();
    if (!ValidateHeader() || !checkNumber())
        return false;
    // A cleared date is saved as today at midnight.
    if (AQryMaster->value(QStringLiteral("Date")).isNull())
        AQryMaster->setValue(QStringLiteral("Date"), QDateTime(Today(), QTime(0, 0)));
    // The warehouse is remembered before the checks, so the next new document defaults to it even
    // when this save fails.
    LastWarehouseID = AQryMaster->value(StockCheckWarehouseField()).toString();

    const TGSSSInfo &settings = GSSSInfo();
    // Every grid's kept lines receive the header fields, with the decimals for quantity, price and
    // money. KeepLine decides which lines stay.
    for (const LineGrid &g : m_grids)
        CopyHeaderIntoLines(*g.ds, HeaderFieldsIntoLines(),
                            {{QStringLiteral("Amount"), settings.SLXSD},
                             {QStringLiteral("UnitPrice"), settings.DJXSD},
                             {QStringLiteral("Money"), settings.JEXSD}},
                            [this](TDataSet &line) { return KeepLine(line); });
    if (!checkPrices())
        return false;
    setHeaderTotals();

    // m_saving tells NumberDocument and BeforeStoredChange to lock items and test stock during the
    // base save. It is reset even when the save throws.
    m_saving = true;
    m_isNew = AQryMaster->state() == DataSetState::Insert;
    // lockAndCheckStock fills m_stockMessage and aborts. The message is shown below, after the
    // base save has returned false.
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
        if (!m_stockMessage.isEmpty()) {
            // Only kinds with shortageNamesWarehouse start the message with the warehouse name.
            const QString warehouse = Kind.shortageNamesWarehouse
                                          ? AQryMaster->value(Kind.warehouseNameField).toString()
                                          : QString();
            MessageBox(warehouse + Kind.shortageTitle + QLatin1Char('\n') + m_stockMessage,
                       QStringLiteral("提示"), MsgIcon::Information, mbOK, mbOK);
        }
        return false;
    }
    const QString number = AQryMaster->value(kID).toString();
    setCaption(Kind.caption(number));
    // The owning list is refreshed so that it shows the saved number.
    RunGuarded([&] { RefreshOwnerWithSaved(Kind.headerTable, number, true); });
    return true;
}

bool TfrmDocEdit::NumberDocument(int attempt) {
    // The locks come first, even with manual numbering, which then returns false and keeps the
    // typed number.
    if (m_saving) {
        lockItems();
        lockAndCheckStock();
    }
    if (m_manualNumbering)
        return false;
    const QDate date = AQryMaster->value(QStringLiteral("Date")).toDate();
    // The first attempt, or one with no earlier number, asks for the next number of the date. A
    // later attempt asks for the number after the one tried last, so a collision is not repeated.
    const QString number = attempt == 0 || m_lastNumber.isEmpty()
                               ? NextDocumentNumber(Kind.title, Kind.headerTable, date)
                               : NextDocumentNumberAfter(Kind.title, Kind.headerTable, date, m_lastNumber);
    m_lastNumber = number;
    AQryMaster->setValue(kID, number);
    for (const LineGrid &g : m_grids) {
        ControlsDisabled quiet(g.ds);
        // Every line of every grid is stamped with the same number as the header.
        for (g.ds->first(); !g.ds->eof(); g.ds->next()) {
            g.ds->edit();
            g.ds->setValue(kID, number);
            g.ds->post();
        }
    }
    return true;
}

void TfrmDocEdit::BeforeStoredChange() {
    // Runs before a stored document is overwritten. It locks the document and checks it is
    // unchanged, locks its items, tests stock during a save, then posts every stored line's
    // movements with sign -1 to take them back.
    lockStoredDocument();
    lockItems();
    if (m_saving)
        lockAndCheckStock();
    // The stored lines of every grid are reversed together, in the order they were posted.
    QVector<StockMovement> reversal;
    for (const LineGrid &g : m_grids) {
        const TStoredRows &rows = StoredLines(g.ds);
        for (int row = 0; row < rows.count(); ++row)
            addMovements(
                reversal, [&](const QString &name) { return rows.value(row, name); }, -1.0);
    }
    // Posting the reversal and the new lines separately still nets each change; e.g. 5 of A stored
    // and 8 now posts -5 here and +8 in SaveWithinTransaction.
    StockPosting(AQryMaster->database()).post(reversal);
}

void TfrmDocEdit::SaveWithinTransaction() {
    // Item prices are updated only for kinds that ask for it; then every line of every grid is
    // posted with sign +1.
    if (Kind.updatesItems)
        updateItems();
    QVector<StockMovement> posting;
    for (const LineGrid &g : m_grids) {
        for (int row = 0; row < g.ds->rowCount(); ++row) {
            const RowView line = g.ds->rowView(row);
            addMovements(
                posting, [&](const QString &name) { return line.value(name); }, 1.0);
        }
    }
    StockPosting(AQryMaster->database()).post(posting);
}

void TfrmDocEdit::addMovements(QVector<StockMovement> &movements,
                               const std::function<QVariant(const QString &)> &field, double sign) const {
    // Quantity and money are multiplied by the sign and turned into decimal text; the warehouse,
    // code, item and date pass through unchanged.
    for (const StockMove &m : MovesOfLine(field))
        movements.push_back({m.warehouseId, m.code, m.stuffId, decimalText(sign * m.amount),
                             decimalText(sign * m.money), m.date});
}

void TfrmDocEdit::lockItems() {
    QStringList items;
    auto add = [&](const std::function<QVariant(const QString &)> &field) {
        for (const StockMove &m : MovesOfLine(field))
            items << m.stuffId;
    };
    // Both the stored and the current lines of every grid count, so an item removed from the
    // document is locked too before its reversal is posted.
    for (const LineGrid &g : m_grids) {
        const TStoredRows &stored = StoredLines(g.ds);
        for (int row = 0; row < stored.count(); ++row)
            add([&](const QString &name) { return stored.value(row, name); });
        for (int row = 0; row < g.ds->rowCount(); ++row) {
            const RowView line = g.ds->rowView(row);
            add([&](const QString &name) { return line.value(name); });
        }
    }
    LockItemsForPosting(AQryMaster->database(), items);
}

QString TfrmDocEdit::storedLinesText(const TStoredRows &rows) const {
    // What the reversal of the stored document takes back: the stock movements of its lines.
    QStringList moves;
    for (int row = 0; row < rows.count(); ++row) {
        const auto field = [&](const QString &name) {
            return rows.value(row, name);
        };
        for (const StockMove &m : MovesOfLine(field))
            moves << QStringList{m.warehouseId,        m.code,
                                 m.stuffId.toLower(),  decimalText(m.amount),
                                 decimalText(m.money), m.date.toString(Qt::ISODateWithMs)}
                         .join(QLatin1Char('|'));
    }
    // Item codes are lower-cased and the rows sorted, so a different row order or code case still
    // compares as equal. Dates keep their milliseconds.
    moves.sort();
    return moves.join(QLatin1Char('\n'));
}

void TfrmDocEdit::lockStoredDocument() {
    // Another workstation may have changed or deleted this document since it was loaded: its
    // reversal would then take back what is no longer stored. The header row is locked (until the
    // transaction ends nobody else changes the document) and the stored lines are compared with
    // those loaded.
    Database &db = AQryMaster->database();
    // oldValue is the number as loaded, so a number the user changed is still found under its
    // stored value.
    QVariant number = AQryMaster->oldValue(kID);
    if (number.isNull())
        number = AQryMaster->value(kID);
    // An update that changes nothing takes the row lock. With a kind value, only this kind's row
    // matches.
    QString lock = QStringLiteral("update %1 set ID = ID where ID = ?").arg(Kind.headerTable);
    QVariantList keys{number};
    if (!Kind.kindValue.isEmpty()) {
        lock += QStringLiteral(" and Kind = ?");
        keys << Kind.kindValue;
    }
    // Zero affected rows means the header is gone, which counts as changed.
    const bool present = db.exec(lock, keys).numRowsAffected() > 0;
    bool unchanged = present;
    // The comparison stops at the first grid whose stored lines differ from those loaded.
    for (const LineGrid &g : m_grids) {
        if (!unchanged)
            break;
        QString sql = QStringLiteral("select * from %1 where ID = ?").arg(Kind.lineTable);
        QVariantList values{number};
        if (!Kind.kindValue.isEmpty()) {
            sql += QStringLiteral(" and Kind = ? and [Code] = ?");
            values << Kind.kindValue << g.code;
        }
        TDataSet current;
        current.setDatabase(&db);
        current.setSql(sql, values);
        current.open();
        TStoredRows now;
        now.take(current);
        unchanged = storedLinesText(now) == storedLinesText(StoredLines(g.ds));
    }
    if (!unchanged)
        throw DataSetError(QStringLiteral("记录已被其他用户修改或删除,无法保存"));
}

void TfrmDocEdit::updateItems() {
    // The latest price of an item is its last line's; new documents also record their date. One
    // statement per column, whatever the number of lines.
    const ItemSide &side = *Kind.items;
    Database &db = AQryMaster->database();
    QStringList items;
    QHash<QString, int> indexOf; // item codes compare without regard to case
    QVariantList prices;
    for (int row = 0; row < AQryList->rowCount(); ++row) {
        const RowView line = AQryList->rowView(row);
        const QString stuffId = line.value(QStringLiteral("StuffID")).toString();
        const QString key = stuffId.toLower();
        // A repeated item keeps its first position and takes the price of its last line; e.g. "A"
        // at 2 and then "a" at 3 updates A to 3.
        if (!indexOf.contains(key)) {
            indexOf.insert(key, int(items.size()));
            items << stuffId;
            prices << QVariant();
        }
        prices[indexOf.value(key)] = line.value(QStringLiteral("UnitPrice"));
    }
    if (items.isEmpty())
        return;
    const SqlFragment which = InListFragment(items);
    // Only new documents write the latest date, one statement for all listed items.
    if (m_isNew) {
        const SqlFragment date =
            SqlFragment{QStringLiteral("update Stuff set %1 = ? where ID in ").arg(side.latestDate),
                        {AQryMaster->value(QStringLiteral("Date"))}} +
            which;
        db.exec(date.sql, date.values);
    }
    // A single CASE statement gives each item its own price, with one " when ? then cast(...)" per
    // item, while the in-list limits the rows updated. Only the upper grid's lines count.
    SqlFragment price{QStringLiteral("update Stuff set %1 = case ID").arg(side.latestPrice), {}};
    for (int i = 0; i < items.size(); ++i)
        price += SqlFragment{QStringLiteral(" when ? then cast(? as double precision)"),
                             {items.at(i), prices.at(i)}};
    price += QStringLiteral(" end where ID in ") + which;
    db.exec(price.sql, price.values);
}

void TfrmDocEdit::lockAndCheckStock() {
    // Skipped for kinds without a stock test, or when HKCCK is set.
    if (!Kind.stockCheck || GSSSInfo().HKCCK)
        return;
    const TGSSSInfo &settings = GSSSInfo();
    const QString warehouseField = StockCheckWarehouseField();
    const QString warehouse = AQryMaster->value(warehouseField).toString();
    // What each line additionally takes: a stored line that keeps its item and warehouse counts
    // with its change, any other line with its whole quantity.
    QVector<StockDemand> demands;
    for (const LineGrid &g : m_grids) {
        if (!g.stockTested)
            continue;
        const TStoredRows &stored = StoredLines(g.ds);
        for (int row = 0; row < g.ds->rowCount(); ++row) {
            const RowView line = g.ds->rowView(row);
            const QString code = line.value(QStringLiteral("StuffID")).toString();
            double quantity = line.value(QStringLiteral("Amount")).toDouble();
            const QVariant no = line.value(QStringLiteral("No"));
            // Lines are matched to stored rows by No; a new line has none. E.g. 5 of A stored and
            // 8 of A now in the same warehouse demands 3, while a line changed to another item
            // demands its full quantity.
            for (int s = 0; !no.isNull() && s < stored.count(); ++s) {
                if (stored.value(s, QStringLiteral("No")) != no)
                    continue;
                if (stored.value(s, QStringLiteral("StuffID")).toString() == code &&
                    stored.value(s, warehouseField).toString() == warehouse)
                    quantity -= stored.value(s, QStringLiteral("Amount")).toDouble();
                break;
            }
            // Only grids with stockTested add demands, each quantity first rounded to SLXSD
            // decimals.
            AddStockDemand(demands, code, line.value(QStringLiteral("StuffName")).toString(),
                           roundHalfAway(quantity, settings.SLXSD));
        }
    }
    m_stockMessage = LockStockAndFindShortages(AQryMaster->database(), warehouse, demands, settings.SLXSD);
    if (!m_stockMessage.isEmpty())
        throw EAbort(); // told after the rollback
}

TfrmBaseMDIEdit::Statement TfrmDocEdit::GetDeleteDetailSQL() {
    // With a kind value, only this kind's lines under the number are deleted; another kind's lines
    // with the same number in the shared table stay.
    if (!Kind.kindValue.isEmpty())
        return {QStringLiteral("delete from %1 where ID = ? and Kind = ?").arg(Kind.lineTable),
                {AQryMaster->value(kID), Kind.kindValue}};
    return {QStringLiteral("delete from %1 where ID = ?").arg(Kind.lineTable), {AQryMaster->value(kID)}};
}

// ---- Print ------------------------------------------------------------------------------------------

void TfrmDocEdit::PrintRecord() {
    if (!AQryMaster->active() || AQryMaster->isEmpty())
        return;
    const DataSetReportSource header(*AQryMaster);
    const DataSetReportSource lines(*AQryList);
    // The lower source exists only when there is a lower grid; it is passed as list2, and null
    // otherwise.
    std::unique_ptr<DataSetReportSource> lower;
    if (AQryRight)
        lower = std::make_unique<DataSetReportSource>(*AQryRight);
    PrintRequest request;
    request.owner = this;
    request.caption = Kind.previewCaption(AQryMaster->value(kID).toString());
    request.templateName = Kind.documentTemplate;
    request.master = &header;
    request.list = &lines;
    request.list2 = lower.get();
    request.skipWhenEmpty = false;
    if (!Kind.documentTitle.isEmpty())
        request.memoTexts = {{QStringLiteral("mmoTitleName"), Kind.documentTitle}};
    // Two-sided kinds print with the assembly number formats. Other kinds use the standard
    // document formats unless documentNumberFormats is off, in which case the template keeps its
    // own.
    if (Kind.twoSidedPrintouts)
        request.numberFormats = AssemblyDocumentNumberFormats();
    else if (Kind.documentNumberFormats)
        request.numberFormats = DocumentNumberFormats();
    PrintReport(request);
}
