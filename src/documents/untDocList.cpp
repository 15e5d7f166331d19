/*
 * The list window of one stock document kind: a header query of the kind's table with lookup names
 * for warehouses, partner and handler, a filter bar of paired combos, and the entry points that
 * open the kind's editor and print the list. Each filter is a visible editable names combo plus a
 * hidden codes combo kept index for index, with the "all" entry at index 0. FormShow opens the
 * lookup sets, fills the combos, sets the dates to the current month and runs the first query.
 * RefreshData rebuilds the whole statement from the kind's code, the date range and
 * FilterConditions whenever Find or a date preset runs.
 */
#include "untDocList.h"

#include "untDates.h"
#include "untDocEdit.h"
#include "untGlobalUI.h"
#include "untMasterData.h"
#include "untNumbering.h"
#include "untPrint.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <tuple>

// The lookup fields are declared here on data sets that are only opened in FormShow, so the names
// resolve once the list is shown.
TfrmDocList::TfrmDocList(const DocumentKind &kind, QWidget *parent) : TfrmBaseList(parent), Kind(kind) {
    setCaption(Kind.title);
    AQryMaster = new TDataSet(this);
    AQryMaster->setObjectName(QStringLiteral("AQryMaster"));
    m_warehouses = new TDataSet(this);
    m_warehouses->setSql(QStringLiteral("select ID, [Name] from Ck"));
    m_employees = new TDataSet(this);
    m_employees->setSql(QStringLiteral("select ID, [Name] from Employee"));
    AQryMaster->addLookupField(Kind.warehouseNameField, {Kind.warehouseField}, m_warehouses,
                               {QStringLiteral("ID")}, QStringLiteral("Name"));
    if (!Kind.secondWarehouseField.isEmpty())
        AQryMaster->addLookupField(Kind.secondWarehouseNameField, {Kind.secondWarehouseField}, m_warehouses,
                                   {QStringLiteral("ID")}, QStringLiteral("Name"));
    if (!Kind.partnerField.isEmpty()) {
        m_partners = new TDataSet(this);
        m_partners->setSql(QStringLiteral("select ID, [Name] from [Client] where [Type] = ?"),
                           {Kind.partnerType});
        AQryMaster->addLookupField(Kind.partnerNameField, {Kind.partnerField}, m_partners,
                                   {QStringLiteral("ID")}, QStringLiteral("Name"));
    }
    AQryMaster->addLookupField(QStringLiteral("JbrName"), {QStringLiteral("JbrID")}, m_employees,
                               {QStringLiteral("ID")}, QStringLiteral("Name"));
    dsMaster->setDataSet(AQryMaster);
    btnDelete->setVisible(false); // documents are deleted from their editor

    // Takes the first label directly under the filter panel as the date label; this runs before
    // addCombo adds its own labels to the same panel.
    if (auto *dateLabel = pnlFilter->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        dateLabel->setText(Kind.listDateLabel);
    // With two warehouses the cbbName/cbbID pair holds warehouses, not partners, and no partner
    // filter exists; chopped(1) drops the trailing colon ("仓库:" becomes "仓库").
    if (!Kind.secondWarehouseField.isEmpty()) {
        // Two warehouses: cbbName chooses the first, cbbCKMC the second.
        cbbName = addCombo(Kind.warehouseLabel.chopped(1), "cbbName", "cbbID", &cbbID);
        cbbCKMC = addCombo(Kind.secondWarehouseLabel.chopped(1), "cbbCKMC", "cbbCKID", &cbbCKID);
    } else {
        cbbCKMC = addCombo(QStringLiteral("仓库"), "cbbCKMC", "cbbCKID", &cbbCKID);
        if (!Kind.partnerField.isEmpty())
            cbbName = addCombo(Kind.partnerColumn, "cbbName", "cbbID", &cbbID);
    }
    connect(btnFind, &QPushButton::clicked, this, [this] { RunGuarded([this] { RefreshData(); }); });

    // The date footer counts the documents, and quantity and money footers sum the rows shown.
    QList<TColumn> columns = {
        TColumn(QStringLiteral("ID"), QStringLiteral("单号"))
            .withFooterText(QStringLiteral("合计"))
            .withWidth(110),
        TColumn(QStringLiteral("Date"), QStringLiteral("日期"))
            .withFormat(QStringLiteral("yyyy-mm-dd"))
            .withFooterCount()
            .withWidth(90),
        TColumn(QStringLiteral("Amount"), QStringLiteral("数量"))
            .withFormat(FormatSource::Quantity)
            .withFooterSum(),
        TColumn(QStringLiteral("Money"), QStringLiteral("金额"))
            .withFormat(FormatSource::Money)
            .withFooterSum(),
        TColumn(Kind.warehouseNameField, Kind.warehouseColumn).withWidth(100),
    };
    if (!Kind.secondWarehouseField.isEmpty())
        columns << TColumn(Kind.secondWarehouseNameField, Kind.secondWarehouseColumn).withWidth(100);
    if (!Kind.partnerField.isEmpty())
        columns << TColumn(Kind.partnerNameField, Kind.partnerColumn).withWidth(160);
    columns << TColumn(QStringLiteral("JbrName"), Kind.employeeColumn).withWidth(80)
            << TColumn(QStringLiteral("Creator"), QStringLiteral("制单人")).withWidth(80);
    grdList->setColumns(columns);
}

// Inserts the label, the names combo and the hidden codes combo just before btnFind, so successive
// pairs line up left of Find in call order; only the names combo gets the focus filter.
QComboBox *TfrmDocList::addCombo(const QString &label, const char *name, const char *codeName,
                                 QComboBox **codes) {
    auto *bar = static_cast<QHBoxLayout *>(pnlFilter->layout());
    const int at = bar->indexOf(btnFind);
    auto *names = new QComboBox(pnlFilter);
    names->setObjectName(QString::fromLatin1(name));
    names->setEditable(true);
    names->setInsertPolicy(QComboBox::NoInsert);
    names->setMinimumWidth(150);
    names->installEventFilter(this);
    *codes = new QComboBox(pnlFilter);
    (*codes)->setObjectName(QString::fromLatin1(codeName));
    (*codes)->setVisible(false);
    bar->insertWidget(at, new QLabel(label, pnlFilter));
    bar->insertWidget(at + 1, names);
    bar->insertWidget(at + 2, *codes);
    return names;
}

bool TfrmDocList::eventFilter(QObject *watched, QEvent *event) {
    // A name combo left with a text that is none of its entries forgets the text.
    auto *combo = qobject_cast<QComboBox *>(watched);
    // findText gives -1 for a text that matches no entry, so a half-typed name is cleared instead
    // of staying on screen while FilterConditions ignores it.
    if (combo && event->type() == QEvent::FocusOut && combo->findText(combo->currentText()) < 0)
        combo->setEditText(QString());
    return TfrmBaseList::eventFilter(watched, event);
}

void TfrmDocList::FormShow() {
    TfrmBaseList::FormShow();
    m_warehouses->open();
    m_employees->open();
    if (m_partners) {
        m_partners->open();
        FillComboBoxes(QStringLiteral("select ID, [Name] from [Client] where [Type] = ?"), {Kind.partnerType},
                       {cbbID, cbbName});
        // The "-1" code and the "all" name go in at index 0 of both combos together, keeping their
        // indexes in step; selecting index 0 makes the default no filter.
        cbbID->insertItem(0, QStringLiteral("-1"));
        cbbName->insertItem(0, Kind.allPartners);
        cbbName->setCurrentIndex(0);
    }
    // With a second warehouse, cbbID/cbbName are filled with warehouses as well, each pair getting
    // its own "all" entry.
    QList<std::pair<QComboBox *, QComboBox *>> warehouseCombos = {{cbbCKID, cbbCKMC}};
    if (!Kind.secondWarehouseField.isEmpty())
        warehouseCombos << std::make_pair(cbbID, cbbName);
    for (const auto &[codes, names] : warehouseCombos) {
        FillComboBoxes(QStringLiteral("select ID, [Name] from [CK]"), {}, {codes, names});
        codes->insertItem(0, QStringLiteral("-1"));
        names->insertItem(0, QStringLiteral("<--全部仓库-->"));
        names->setCurrentIndex(0);
    }
    // Columns are refreshed after the lookup sets are open so the name columns can show their
    // values.
    grdList->refreshColumns();
    dtp1->setDate(FirstDayOfMonth());
    dtp2->setDate(Today());
    RefreshData();
}

SqlFragment TfrmDocList::FilterConditions() const {
    SqlFragment conditions;
    // Maps the names combo's text to the code at the same index; index 0 ("all") and -1 (no match)
    // both give an empty code, meaning no condition. Example: names {all, A, B}, codes {-1, 01,
    // 02}; typing "B" gives index 2 and "02".
    auto chosen = [](QComboBox *names, QComboBox *codes) {
        const int index = names ? names->findText(names->currentText()) : -1;
        return index > 0 ? codes->itemText(index) : QString();
    };
    if (!Kind.secondWarehouseField.isEmpty()) {
        // Each chosen warehouse adds its own "and field = ?" condition, so both can narrow the
        // list at once.
        for (const auto &[names, codes, field] :
             {std::make_tuple(cbbName, cbbID, Kind.warehouseField),
              std::make_tuple(cbbCKMC, cbbCKID, Kind.secondWarehouseField)}) {
            const QString warehouse = chosen(names, codes);
            if (!warehouse.isEmpty())
                conditions += SqlFragment{QStringLiteral(" and %1 = ? ").arg(field), {warehouse}};
        }
        return conditions;
    }
    const QString partner = chosen(cbbName, cbbID);
    if (!partner.isEmpty())
        conditions += SqlFragment{QStringLiteral(" and %1 = ? ").arg(Kind.partnerField), {partner}};
    const QString warehouse = chosen(cbbCKMC, cbbCKID);
    if (!warehouse.isEmpty())
        conditions += SqlFragment{QStringLiteral(" and %1 = ? ").arg(Kind.warehouseField), {warehouse}};
    return conditions;
}

void TfrmDocList::RefreshData() {
    WaitCursorGuard wait;
    // Kinds whose header holds the movement code select on it; the statement ends at "[Date] " and
    // DateCondition supplies the rest of that clause, then the filter conditions follow.
    SqlFragment query =
        Kind.headerHasCode
            ? SqlFragment{QStringLiteral(" select * from %1 where [Code] = ? and [Date] ")
                              .arg(Kind.headerTable),
                          {Kind.code}}
            : SqlFragment{QStringLiteral(" select * from %1 where [Date] ").arg(Kind.headerTable), {}};
    query += DateCondition(dtp1->date(), dtp2->date());
    query += FilterConditions();
    // The set is closed before its statement and values are replaced, then reopened with them.
    AQryMaster->close();
    AQryMaster->setSql(query.sql, query.values);
    AQryMaster->open();
}

void TfrmDocList::ApplyDatePreset(QAction *item) {
    TfrmBaseList::ApplyDatePreset(item);
    RefreshData();
}

TfrmDocEdit *TfrmDocList::OpenEditor(int mode) {
    const bool isNew = mode == TfrmEditorBase::omNew;
    // The number comes from the current row; a new document has none.
    const QString number = isNew ? QString() : AQryMaster->value(QStringLiteral("ID")).toString();
    const DocumentKind &kind = EditorKind(isNew);
    EditorOpening opening;
    opening.caption = isNew ? kind.newCaption() : kind.caption(number);
    opening.mode = mode;
    opening.openDataSets = [&](TfrmEditorBase &editor) {
        // The numbering mode is fixed for the window: viewing never types numbers.
        const bool manual = mode != TfrmEditorBase::omView && IsManualNumbering(kind.title);
        static_cast<TfrmDocEdit &>(editor).OpenDocument(number, manual);
    };
    if (isNew)
        opening.afterStart = [](TfrmEditorBase &editor) {
            auto &doc = static_cast<TfrmDocEdit &>(editor);
            doc.AQryList->append();
            if (doc.AQryRight)
                doc.AQryRight->append();
        };
    // A null result means the window returned is not a TfrmDocEdit.
    return dynamic_cast<TfrmDocEdit *>(
        ::OpenEditor(this, opening, [this, isNew] { return CreateEditor(isNew); }));
}

void TfrmDocList::AppendRecord() {
    OpenEditor(TfrmEditorBase::omNew);
}

void TfrmDocList::EditRecord() {
    // Modify and view need a current row to take the number from.
    if (hasRows())
        OpenEditor(TfrmEditorBase::omEdit);
}

void TfrmDocList::ViewRecord() {
    if (hasRows())
        OpenEditor(TfrmEditorBase::omView);
}

void TfrmDocList::PrintList() {
    if (!hasRows())
        return;
    // Prints the rows of the current query; the assembly kinds with two-sided printouts use their
    // own list number formats.
    const DataSetReportSource rows(*AQryMaster);
    PrintRequest request;
    request.owner = this;
    request.caption = Kind.listPreviewCaption();
    request.templateName = Kind.listTemplate;
    request.master = &rows;
    if (!Kind.listTitle.isEmpty())
        request.memoTexts = {{QStringLiteral("mmoTitleName"), Kind.listTitle}};
    request.numberFormats =
        Kind.twoSidedPrintouts ? AssemblyListNumberFormats() : DocumentListNumberFormats();
    PrintReport(request);
}
