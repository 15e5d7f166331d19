/*
 * Edits one item row of Stuff in AQryMaster, with the category and the default warehouse chosen
 * from AQryLb and AQryCk through look-up combos. On insert, the category of the last save is
 * preset, leaving the category box generates the item code from it, and a change of the reference
 * purchase price is copied into the other three prices. SaveRecord checks code and name, rounds
 * the prices and stock limits, runs the base save and refreshes the owning list. m_rounding stops
 * that rounding from setting off the price copy.
 */
#include "untWlEdit.h"

#include "untDb.h"
#include "untMasterData.h"
#include "untMessages.h"
#include "untNumbers.h"
#include "untRecords.h"

#include <QEvent>
#include <QScopedValueRollback>

TfrmWlEdit::TfrmWlEdit(QWidget *parent) : TfrmBaseSDIEdit(parent) {
    setObjectName(QStringLiteral("frmWlEdit"));
    AQryMaster = new TDataSet(this);
    AQryMaster->setObjectName(QStringLiteral("AQryMaster"));
    AQryMaster->setCachedUpdates(true);
    AQryLb = new TDataSet(this);
    AQryCk = new TDataSet(this);
    // Gives AQryLb and AQryCk their statements and adds the LbName and CkName look-up fields to
    // AQryMaster.
    DeclareItemLookups(AQryMaster, AQryLb, AQryCk);
    AQryMaster->setOnChange(QStringLiteral("Name"), [](TDataSet &ds) { SetMnemonicCodes(ds); });
    // Ckjj changes go to AQryMasterCkjjChange, which acts only on insert.
    AQryMaster->setOnChange(QStringLiteral("Ckjj"), [this](TDataSet &ds) { AQryMasterCkjjChange(ds); });
    dsMaster->setDataSet(AQryMaster);
    btnPrint->setVisible(false);

    TFieldGrid form(pnlContent, dsMaster);
    edtWllbName = form.add(QStringLiteral("物品类别:"), new TDBLookupComboBox(pnlContent), "edtWllbName",
                           QStringLiteral("LbID"));
    edtID = form.add(QStringLiteral("物品编码:"), new TDBEdit(pnlContent), "edtID", QStringLiteral("ID"));
    edtName =
        form.add(QStringLiteral("物品名称:"), new TDBEdit(pnlContent), "edtName", QStringLiteral("Name"));
    edtSpecs =
        form.add(QStringLiteral("规格:"), new TDBEdit(pnlContent), "edtSpecs", QStringLiteral("Specs"));
    edtUnit = form.add(QStringLiteral("单位:"), new TDBEdit(pnlContent), "edtUnit", QStringLiteral("Unit"));
    edtCkName = form.add(QStringLiteral("默认仓库:"), new TDBLookupComboBox(pnlContent), "edtCkName",
                         QStringLiteral("CkID"));
    edtCkjj =
        form.add(QStringLiteral("参考入库价:"), new TDBEdit(pnlContent), "edtCkjj", QStringLiteral("Ckjj"));
    edtSgjj =
        form.add(QStringLiteral("最高入库价:"), new TDBEdit(pnlContent), "edtSgjj", QStringLiteral("Sgjj"));
    edtCksj =
        form.add(QStringLiteral("参考出库价:"), new TDBEdit(pnlContent), "edtCksj", QStringLiteral("Cksj"));
    edtSdsj =
        form.add(QStringLiteral("最低出库价："), new TDBEdit(pnlContent), "edtSdsj", QStringLiteral("Sdsj"));
    edtKczx =
        form.add(QStringLiteral("库存上限:"), new TDBEdit(pnlContent), "edtKczx", QStringLiteral("Kczx"));
    edtKcxx =
        form.add(QStringLiteral("库存下限:"), new TDBEdit(pnlContent), "edtKcxx", QStringLiteral("Kcxx"));
    edtNote =
        form.add(QStringLiteral("备注:"), new TDBEdit(pnlContent), "edtNote", QStringLiteral("Note"), true);
    cbStop = form.add(QString(), new TDBCheckBox(QStringLiteral("停用"), pnlContent), "cbStop",
                      QStringLiteral("Stop"));
    // Both combos store the ID of their list and show its Name.
    edtWllbName->setListSource(AQryLb, QStringLiteral("ID"), QStringLiteral("Name"));
    edtCkName->setListSource(AQryCk, QStringLiteral("ID"), QStringLiteral("Name"));
    for (TDBEdit *e : {edtID, edtCkjj, edtSgjj, edtCksj, edtSdsj, edtKczx, edtKcxx})
        SetInputMethodOff(e);
    // The filter lets eventFilter see the category box lose focus.
    edtWllbName->installEventFilter(this);
}

void TfrmWlEdit::FormShow() {
    for (QWidget *w : std::initializer_list<QWidget *>{edtName, edtUnit, edtNote})
        SetOperatorInputMethod(w);
    // The lists are opened before the base show, so the combos and look-ups already have rows when
    // it runs.
    AQryLb->open();
    AQryCk->open();
    TfrmBaseSDIEdit::FormShow();
}

bool TfrmWlEdit::eventFilter(QObject *watched, QEvent *event) {
    // Only focus-out of the category box is handled here; every event still goes on to the base
    // filter.
    if (watched == edtWllbName && event->type() == QEvent::FocusOut)
        RunGuarded([this] { edtWllbNameExit(); });
    return TfrmBaseSDIEdit::eventFilter(watched, event);
}

void TfrmWlEdit::MasterAfterInsert(TDataSet &ds) {
    TfrmBaseSDIEdit::MasterAfterInsert(ds);
    // m_lastCategory holds the category of the last save that passed the checks; when it is empty,
    // the category is set to null.
    ds.setValue(QStringLiteral("LbID"), m_lastCategory.isEmpty() ? QVariant() : QVariant(m_lastCategory));
    ds.setValue(QStringLiteral("Stop"), false);
}

void TfrmWlEdit::FocusFirstInput() {
    // Focus starts on the category, because leaving it produces the code.
    edtWllbName->setFocus(Qt::OtherFocusReason);
}

QString TfrmWlEdit::NextItemCode(const QString &category) {
    // Codes of the category with exactly three more characters; those that are digits count.
    QSqlQuery rows =
        Database::shared()->exec(QStringLiteral(" select ID from Stuff where ID like ? escape '\\' "),
                                 {ContainsPattern(category).mid(1).chopped(1) + QStringLiteral("___")});
    // ContainsPattern escapes % and _ in the category, and mid(1).chopped(1) drops its outer %
    // signs. The three _ then match any three characters.
    int largest = 0;
    while (rows.next()) {
        const QString suffix = rows.value(0).toString().mid(category.size());
        // Example for category "01": rows "01007", "01012" and "01A01" give the suffixes "007",
        // "012" and "A01". Only the first two count, so largest is 12 and the result is "01013".
        // With no match the result is "01001"; after "01999" it is "011000".
        bool digits = suffix.size() == 3;
        for (const QChar c : suffix)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digits)
            largest = qMax(largest, suffix.toInt());
    }
    return category + QStringLiteral("%1").arg(largest + 1, 3, 10, QLatin1Char('0'));
}

void TfrmWlEdit::edtWllbNameExit() {
    // Only a new record gets a generated code.
    if (AQryMaster->state() != DataSetState::Insert)
        return;
    const QString category = AQryMaster->value(QStringLiteral("LbID")).toString();
    // An empty category, or one not found among AQryLb's IDs, leaves the code alone. Otherwise
    // every exit from the box replaces the ID with a fresh code.
    if (category.isEmpty() || AQryLb->lookup(QStringLiteral("ID"), {category}, QStringLiteral("ID")).isNull())
        return;
    AQryMaster->setValue(QStringLiteral("ID"), NextItemCode(category));
}

void TfrmWlEdit::AQryMasterCkjjChange(TDataSet &ds) {
    // m_rounding is set while SaveRecord rounds; without it, rounding Ckjj would copy its rounded
    // value over the other three prices.
    if (ds.state() != DataSetState::Insert || m_rounding)
        return;
    const QVariant price = ds.value(QStringLiteral("Ckjj"));
    // On insert, Sgjj, Cksj and Sdsj take the new Ckjj, so typing 12.5 sets all four prices to
    // 12.5.
    for (const char *field : {"Sgjj", "Cksj", "Sdsj"})
        ds.setValue(QString::fromLatin1(field), price);
}

bool TfrmWlEdit::SaveRecord() {
    if (AQryMaster->value(QStringLiteral("ID")).toString().isEmpty()) {
        InfoBox(QStringLiteral("物品编码不能为空!"));
        return false;
    }
    if (AQryMaster->value(QStringLiteral("Name")).toString().isEmpty()) {
        InfoBox(QStringLiteral("物品名称不能为空!"));
        return false;
    }
    // Kept before the base save, so the next new item starts in this category.
    m_lastCategory = AQryMaster->value(QStringLiteral("LbID")).toString();
    if (AQryMaster->editing()) {
        // QScopedValueRollback sets the flag to true and restores it to false when the block ends,
        // also when a step throws.
        const QScopedValueRollback<bool> rounding(m_rounding, true);
        // Empty or unreadable numbers become 0; all are rounded to the decimals they are shown with.
        auto round = [this](const char *field, int decimals) {
            // Example: " 3.456 " trims to 3.456 and is rounded to the shown decimals; "" or "abc"
            // fails the conversion and becomes 0.
            bool ok = false;
            const double value =
                AQryMaster->value(QString::fromLatin1(field)).toString().trimmed().toDouble(&ok);
            AQryMaster->setValue(QString::fromLatin1(field), ok ? roundHalfAway(value, decimals) : 0.0);
        };
        // The prices take DJXSD decimals and the stock limits SLXSD decimals, both from
        // GSSSInfo().
        for (const char *price : {"Ckjj", "Sgjj", "Cksj", "Sdsj"})
            round(price, GSSSInfo().DJXSD);
        for (const char *limit : {"Kczx", "Kcxx"})
            round(limit, GSSSInfo().SLXSD);
    }
    // The code goes to RefreshOwnerWithSaved with table Stuff; the third argument is true for an
    // editor opened as new.
    const QString id = AQryMaster->value(QStringLiteral("ID")).toString();
    const bool written = TfrmBaseSDIEdit::SaveRecord();
    RefreshOwnerWithSaved(QStringLiteral("Stuff"), id, OpenMode == omNew);
    return written;
}

void TfrmWlEdit::btnDelClick() {
    // The owning list is refreshed after the delete question. An editor whose caption marks it as
    // new stays open; any other closes.
    deleteWithQuestion();
    refreshOwnerList();
    if (!caption().contains(QStringLiteral("[新增]")))
        closeScreen();
}
