/*
 * Builds the opening-stock dialog. The grid holds every stored WlKcCsh row plus an empty prepared
 * row for each warehouse and active item that has none, and it is narrowed in memory by a
 * warehouse combo and a category combo. Edits stay cached in the dataset until Save: Money is
 * recomputed from Amount × UnitPrice, and Mender and ModifyTime are stamped on each edit. Save
 * locks the items involved, deletes, updates or inserts each changed row only if it still holds
 * what was loaded, and then moves each warehouse/item balance by the difference. FormShow must run
 * first: it fills the combos, loads the rows and applies the filter.
 */
#include "untKccsh.h"

#include "untDataSet.h"
#include "untDates.h"
#include "untDb.h"
#include "untDocStock.h"
#include "untGlobalUI.h"
#include "untLog.h"
#include "untMessages.h"
#include "untNumbers.h"
#include "untPeriodBalances.h"
#include "untPosting.h"
#include "untRecords.h"
#include "untScreenCommon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <map>

namespace {

// Stored rows first (by category and item), then one prepared row per warehouse and item in use
// that has none (by warehouse, category, item); Part orders the two. The items with their category
// names and the warehouses are numbered in that order once (Seq, WOrder), so the 400,000 or so
// offered rows are sorted by two numbers instead of by codes, and the category is looked up once
// per item, not once per pair.
const char *kRowsSql =
    "with items as materialized ("
    "  select row_number() over (order by s.LbID, s.ID) as Seq, s.ID, s.[Name], s.Specs, s.Unit, s.LbID,"
    "   t.[Name] as LbName, s.Ckjj"
    "  from Stuff s left join CodeTree t on t.[Code] = 'Wllb' and t.ID = s.LbID where s.[Stop] = 0),"
    " houses as materialized (select row_number() over (order by ID) as WSeq, ID, [Name] from Ck)"
    " select 0 as Part, 0 as WOrder, null as Seq, k.ID, k.WarehouseID, c.[Name] as WarehouseName, k.StuffID,"
    "  k.StuffName, k.Specs, k.Unit, k.LbID, t.[Name] as LbName, k.UnitPrice, k.[Amount], k.[Money],"
    "  k.Note, k.Creator, k.Creatime, k.Mender, k.ModifyTime"
    " from WlKcCsh k left join Ck c on c.ID = k.WarehouseID"
    "  left join CodeTree t on t.[Code] = 'Wllb' and t.ID = k.LbID"
    " union all"
    " select 1, h.WSeq, s.Seq, null, h.ID, h.[Name], s.ID, s.[Name], s.Specs, s.Unit, s.LbID, s.LbName, "
    "s.Ckjj,"
    "  null, null, null, null, null, null, null"
    " from houses h cross join items s"
    " where not exists (select 1 from WlKcCsh k where k.WarehouseID = h.ID and k.StuffID = s.ID)"
    " order by Part, WOrder, Seq, LbID, StuffID";

// Returns the code at the same index as the chosen name, relying on the name and code combos being
// filled in the same order. Index 0 (the "all" entry) gives an empty code, and so does text that
// no longer equals the item at the current index. For example, index 2 with text equal to
// itemText(2) gives codes->itemText(2).
QString chosenCode(QComboBox *names, QComboBox *codes) {
    const int index = names->currentIndex();
    return index > 0 && names->currentText() == names->itemText(index) ? codes->itemText(index) : QString();
}

} // namespace

TfrmKccsh::TfrmKccsh(QWidget *parent) : TfrmSimpleBase(parent) {
    setObjectName(QStringLiteral("frmKccsh"));
    setWindowTitle(QStringLiteral("库存初始化"));
    auto *bar = new QHBoxLayout;
    // Each pair is an editable name combo beside a hidden code combo, returned through `codes` so
    // the caller's member is set. NoInsert keeps typed text out of the list, so names and codes
    // stay aligned index for index.
    auto combo = [this, bar](const QString &label, const char *name, const char *codeName,
                             QComboBox **codes) {
        auto *names = new QComboBox(this);
        names->setObjectName(QString::fromLatin1(name));
        names->setEditable(true);
        names->setInsertPolicy(QComboBox::NoInsert);
        names->setMinimumWidth(150);
        *codes = new QComboBox(this);
        (*codes)->setObjectName(QString::fromLatin1(codeName));
        (*codes)->setVisible(false);
        bar->addWidget(new QLabel(label, this));
        bar->addWidget(names);
        connect(names, qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this] { RunGuarded([this] { ApplyFilter(); }); });
        // Typing does not change the index, so unmatched text would stay on screen while the old
        // choice kept filtering. Clearing the text makes chosenCode return empty, so that side's
        // condition is dropped.
        connect(names->lineEdit(), &QLineEdit::editingFinished, this, [names, this] {
            if (names->findText(names->currentText()) < 0) {
                names->setEditText(QString());
                RunGuarded([this] { ApplyFilter(); });
            }
        });
        return names;
    };
    cbbName = combo(QStringLiteral("仓库:"), "cbbName", "cbbID", &cbbID);
    cbbLBName = combo(QStringLiteral("类别:"), "cbbLBName", "cbbLBID", &cbbLBID);
    bar->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("保存(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    bar->addWidget(btnOK);
    bar->addWidget(btnCancel);
    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    contentLayout()->addLayout(bar);

    AQryMaster = new TDataSet(this);
    AQryMaster->setObjectName(QStringLiteral("AQryMaster"));
    AQryMaster->setCachedUpdates(true);                    // nothing is written before the save
    AQryMaster->setUpdateTable(QStringLiteral("WlKcCsh")); // the rows' fields are typed as its columns
    m_source = new TDataSource(this);
    m_source->setDataSet(AQryMaster);
    grdMaster = new TDBGrid(this);
    grdMaster->setObjectName(QStringLiteral("grdMaster"));
    grdMaster->setDataSource(m_source);
    grdMaster->setColumns({
        TColumn(QStringLiteral("WarehouseName"), QStringLiteral("仓库"))
            .withFooterText(QStringLiteral("合计"))
            .asReadOnly()
            .withWidth(90),
        TColumn(QStringLiteral("StuffID"), QStringLiteral("物品编码")).asReadOnly().withWidth(90),
        TColumn(QStringLiteral("StuffName"), QStringLiteral("物品名称")).asReadOnly().withWidth(150),
        TColumn(QStringLiteral("Specs"), QStringLiteral("规格")).asReadOnly().withWidth(80),
        TColumn(QStringLiteral("Unit"), QStringLiteral("单位")).asReadOnly().withWidth(50),
        TColumn(QStringLiteral("UnitPrice"), QStringLiteral("单价")).withFormat(FormatSource::Price),
        TColumn(QStringLiteral("Amount"), QStringLiteral("数量"))
            .withFormat(FormatSource::Quantity)
            .withFooterSum(),
        TColumn(QStringLiteral("Money"), QStringLiteral("金额"))
            .withFormat(FormatSource::Money)
            .withFooterSum()
            .asReadOnly(),
        TColumn(QStringLiteral("LbName"), QStringLiteral("物品类别")).asReadOnly().withWidth(90),
        TColumn(QStringLiteral("Note"), QStringLiteral("备注")).withWidth(150),
    });
    grdMaster->setEditable(true);
    // Enter moves along the row instead of leaving the cell where it is; see gridEnterKey.
    grdMaster->onEnterKey = [this] {
        gridEnterKey();
    };
    grdMaster->onTitleClick = [this](int column) {
        GridTitleSort(grdMaster, column);
    };
    // The dialog takes the size its layout asks for: the grid asks for room for its columns.
    grdMaster->setMinimumSize(880, 460);
    contentLayout()->addWidget(grdMaster, 1);
    StatusBar1->setPanelWidths({360});
    StatusBar1->setPanelText(0, QStringLiteral("直接在数量栏里输入各物品的期初数量后保存退出"));

    // Runs on every change of Amount or UnitPrice, and null values convert to 0. For example,
    // Amount 3 and UnitPrice 2.5 give Money 7.5, and clearing Amount gives Money 0.
    auto money = [](TDataSet &ds) {
        ds.setValue(QStringLiteral("Money"), ds.value(QStringLiteral("Amount")).toDouble() *
                                                 ds.value(QStringLiteral("UnitPrice")).toDouble());
    };
    AQryMaster->setOnChange(QStringLiteral("Amount"), money);
    AQryMaster->setOnChange(QStringLiteral("UnitPrice"), money);
    // These stamps are the Mender and ModifyTime values that Save writes for updated and inserted
    // rows.
    AQryMaster->afterEdit = [](TDataSet &ds) {
        ds.setValue(QStringLiteral("Mender"), OperatorInfo().OperatorName);
        ds.setValue(QStringLiteral("ModifyTime"), CurrentDateTime());
    };
    AQryMaster->afterScroll = [this](TDataSet &) {
        rowChanged();
    };
}

// The signals stay blocked while the "all" entries are inserted at index 0 of both the name combo
// and its code combo, so no filter runs on half-built combos. Inserting into both keeps the pairs
// aligned.
void TfrmKccsh::FormShow() {
    WaitCursorGuard wait;
    grdMaster->refreshColumns(); // the display formats of the settings
    FillComboBoxes(
        QStringLiteral("select ID , [Name] from CodeTree where [Code] = 'Wllb' order by Parent, ID"), {},
        {cbbLBID, cbbLBName});
    FillComboBoxes(QStringLiteral("select ID, [Name] from Ck order by ID"), {}, {cbbID, cbbName});
    const QSignalBlocker quietWarehouses(cbbName), quietCategories(cbbLBName);
    cbbID->insertItem(0, QStringLiteral("-1"));
    cbbName->insertItem(0, QStringLiteral("<--所有仓库-->"));
    cbbName->setCurrentIndex(0);
    cbbLBID->insertItem(0, QStringLiteral("-1"));
    cbbLBName->insertItem(0, QStringLiteral("<--全部类别-->"));
    cbbLBName->setCurrentIndex(0);
    // The rows load after the combos, and ApplyFilter then sees index 0 on both sides, so every
    // row is shown.
    PrepareRows();
    ApplyFilter();
}

// The single statement runs on each call, so warehouses or items added later appear only when this
// runs again.
void TfrmKccsh::PrepareRows() {
    AQryMaster->close();
    AQryMaster->setSql(QString::fromUtf8(kRowsSql));
    AQryMaster->open();
}

// With no choice on either side, filtering is switched off instead of installing an always-true
// filter. Otherwise codes are compared as text, and an empty side is not checked. Hidden rows
// still keep their cached changes for Save.
void TfrmKccsh::ApplyFilter() {
    const QString warehouse = chosenCode(cbbName, cbbID);
    const QString category = chosenCode(cbbLBName, cbbLBID);
    if (warehouse.isEmpty() && category.isEmpty()) {
        AQryMaster->setFiltered(false);
        return;
    }
    AQryMaster->setFilter([warehouse, category](const RowView &row) {
        return (warehouse.isEmpty() || row.value(QStringLiteral("WarehouseID")).toString() == warehouse) &&
               (category.isEmpty() || row.value(QStringLiteral("LbID")).toString() == category);
    });
    AQryMaster->setFiltered(true);
}

void TfrmKccsh::rowChanged() {
    StatusBar1->setPanelText(
        1, ModifyInfoText(*AQryMaster, QStringLiteral("最近修改时间:"), QStringLiteral(" 修改人:")));
}

// Past the last visible column, it moves to the next row and back to its first visible column.
void TfrmKccsh::gridEnterKey() {
    int column = grdMaster->nextVisibleColumn(grdMaster->selectedColumn());
    if (column < 0) {
        AQryMaster->next();
        column = grdMaster->firstVisibleColumn();
    }
    grdMaster->setSelectedColumn(column);
}

// A pending edit is posted first so the current row's change is included.
bool TfrmKccsh::Save() {
    Database &db = AQryMaster->database();
    if (AQryMaster->editing())
        AQryMaster->post();
    try {
        Transaction tx(db);
        // The items first, in the order every stock writer takes them.
        QStringList items;
        // The first pass collects the item codes of both the stored and the current values, so
        // every item whose balance can move is locked before anything is read.
        AQryMaster->forEachPendingChange([&](UpdateStatus, const RowView &stored, const RowView &row) {
            items << stored.value(QStringLiteral("StuffID")).toString()
                  << row.value(QStringLiteral("StuffID")).toString();
        });
        LockItemsForPosting(db, items);
        // New IDs continue from the highest stored one. On an empty table max(ID) is null, toInt
        // gives 0, and the first ID is 1.
        int nextId = db.scalar(QStringLiteral("select max(ID) from WlKcCsh")).toInt() + 1;
        // What each (warehouse, item) balance moves by: the new opening stock minus the stored one.
        std::map<std::pair<QString, QString>, std::pair<double, double>> moves;
        const QVariant now = CurrentDateTime();
        const QString who = OperatorInfo().OperatorName;
        auto field = [](const RowView &row, const char *name) {
            return row.value(QString::fromLatin1(name));
        };
        // The second pass writes each changed row and adds up how each (warehouse, item) balance
        // moves.
        AQryMaster->forEachPendingChange([&](UpdateStatus, const RowView &stored, const RowView &row) {
            const QVariant id = field(stored, "ID");
            const bool wasStored = !id.isNull();
            // A row is kept only with a warehouse, an item and a non-null Amount. Clearing the
            // Amount of a stored row deletes it, and a prepared row left without an Amount is
            // never inserted.
            const bool keep = !field(row, "WarehouseID").toString().isEmpty() &&
                              !field(row, "StuffID").toString().isEmpty() && !field(row, "Amount").isNull();
            // std::map references stay valid when another key is inserted, so `move` may be taken
            // before `old`. For example, a stored row with Amount 10 and Money 50 edited to Amount
            // 12 and Money 60 gives -10/-50 and +12/+60 on the same key, a move of +2/+10.
            auto &move = moves[{field(row, "WarehouseID").toString(), field(row, "StuffID").toString()}];
            if (wasStored) {
                auto &old =
                    moves[{field(stored, "WarehouseID").toString(), field(stored, "StuffID").toString()}];
                old.first -= field(stored, "Amount").toDouble();
                old.second -= field(stored, "Money").toDouble();
            }
            if (keep) {
                move.first += field(row, "Amount").toDouble();
                move.second += field(row, "Money").toDouble();
            }
            // A stored row changes only while it holds what was loaded: the balance moves by the
            // difference to that (another workstation may have saved the row meanwhile).
            const QString asLoaded =
                QStringLiteral(" where ID = ? and coalesce([Amount], 0) = ? and coalesce([Money], 0) = ?");
            // A null stored Amount or Money becomes 0, which matches the coalesce in the where
            // clause.
            const QVariantList loaded = {id, field(stored, "Amount").toDouble(),
                                         field(stored, "Money").toDouble()};
            // Any statement that does not touch exactly one row throws, and this aborts the whole
            // save.
            auto changed = [](const QSqlQuery &q) {
                if (q.numRowsAffected() != 1)
                    throw DataSetError(QStringLiteral("记录已被其他用户修改或删除,无法保存"));
            };
            // There are four cases. A stored row that is not kept is deleted. A stored row that is
            // kept is updated. A new row that is kept is inserted. A new row that is not kept
            // writes nothing but still leaves a 0/0 entry in moves.
            if (wasStored && !keep) {
                changed(db.exec(QStringLiteral("delete from WlKcCsh") + asLoaded, loaded));
            } else if (wasStored) {
                changed(db.exec(
                    QStringLiteral("update WlKcCsh set UnitPrice = ?, [Amount] = ?, [Money] = ?, Note = ?, "
                                   "Mender = ?, ModifyTime = ?") +
                        asLoaded,
                    QVariantList{field(row, "UnitPrice"), field(row, "Amount"), field(row, "Money"),
                                 field(row, "Note"), field(row, "Mender"), field(row, "ModifyTime")} +
                        loaded));
            } else if (keep) {
                // Creator and Creatime come from this save, while Mender and ModifyTime come from
                // the afterEdit stamp.
                db.exec(QStringLiteral(
                            "insert into WlKcCsh (ID, WarehouseID, StuffID, StuffName, Specs, Unit, LbID, "
                            "UnitPrice, [Amount], [Money], Note, Creator, Creatime, Mender, ModifyTime) "
                            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {nextId++, field(row, "WarehouseID"), field(row, "StuffID"), field(row, "StuffName"),
                         field(row, "Specs"), field(row, "Unit"), field(row, "LbID"), field(row, "UnitPrice"),
                         field(row, "Amount"), field(row, "Money"), field(row, "Note"), who, now,
                         field(row, "Mender"), field(row, "ModifyTime")});
            }
        });
        // Balances move only after all row writes succeed. Only non-zero moves are posted, but
        // recordOpeningStock runs for every pair visited, including those that net to zero.
        StockPosting posting(db);
        PeriodBalances closings(db);
        for (const auto &[key, move] : moves) {
            if (move.first != 0 || move.second != 0)
                posting.balance(key.first, key.second, decimalText(move.first), decimalText(move.second));
            closings.recordOpeningStock(key.first, key.second);
        }
        tx.commit();
    } catch (const std::exception &error) {
        // The error is logged with the dialog's name. cancelUpdates drops every cached edit, so
        // the user must enter them again.
        AppendLog(QString::fromUtf8(error.what()) + QStringLiteral("[库存初始化]"));
        AQryMaster->cancelUpdates();
        MessageBox(QStringLiteral("保存失败!"), QStringLiteral("警告"), MsgIcon::Warning, mbOK, mbOK);
        return false;
    }
    return true;
}

// The dialog closes only after a successful save. On failure it stays open, and Save has already
// shown the warning.
void TfrmKccsh::btnOKClick() {
    if (!Save())
        return;
    MessageBox(QStringLiteral("保存成功!"), QStringLiteral("提示"), MsgIcon::Information, mbOK, mbOK);
    accept();
}

// Drops the current edit and all cached changes, so nothing is written.
void TfrmKccsh::btnCancelClick() {
    AQryMaster->cancel();
    AQryMaster->cancelUpdates();
    reject();
}
