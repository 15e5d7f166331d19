/*
 * Provides a read-only grid report screen over one query, and a date-period form with warehouse
 * and category filters built on top of it. The base constructor makes the data set, the grid
 * columns from the ReportField list, a filter bar and the print, export and exit buttons.
 * Subclasses add their filter widgets to the bar and then call addButtons, so the buttons come
 * last. openReport reruns the query from a statement callback, and clicking a column title
 * re-sorts it. The in-out form's OK button hands the chosen period to prepare().
 */
#include "untStockReportBase.h"

#include "untDataSet.h"
#include "untSimpleBase.h"

#include <QHBoxLayout>

// Every column is read-only. The value kind picks a number format source or a date pattern, and
// text columns get no format.
TColumn ReportColumn(const ReportField &field) {
    TColumn c(field.name, field.caption);
    c.group = field.group;
    c.titleButton = field.titleButton;
    c.readOnly = true;
    switch (field.kind) {
    case ReportValueKind::Quantity:
        c.withFormat(FormatSource::Quantity);
        break;
    case ReportValueKind::Price:
        c.withFormat(FormatSource::Price);
        break;
    case ReportValueKind::Money:
        c.withFormat(FormatSource::Money);
        break;
    case ReportValueKind::Date:
        c.withFormat(QStringLiteral("yyyy-mm-dd"));
        break;
    case ReportValueKind::Text:
        break;
    }
    return c;
}

// Fields whose shown() is false get no column but stay in m_fields for the sort-key lookup. The
// buttons are created here but placed only by addButtons. m_side, a vertical layout to the right
// of the grid, starts empty.
TfrmStockReportBase::TfrmStockReportBase(QWidget *parent, const QString &caption, const QString &updateTable,
                                         const QVector<ReportField> &fields, const QString &exportCaption)
    : TfrmBase(parent), m_fields(fields) {
    setCaption(caption);
    AQryMaster = new TDataSet(this);
    AQryMaster->setObjectName(QStringLiteral("AQryMaster"));
    AQryMaster->setUpdateTable(updateTable);
    dsMaster = new TDataSource(this);
    dsMaster->setObjectName(QStringLiteral("dsMaster"));
    dsMaster->setDataSet(AQryMaster);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlFilter"));
    m_bar = new QHBoxLayout(bar);
    m_bar->setContentsMargins(4, 2, 4, 2);
    contentLayout()->addWidget(bar);

    auto *body = new QHBoxLayout;
    grdMaster = new TDBGrid(this);
    grdMaster->setObjectName(QStringLiteral("grdMaster"));
    grdMaster->setDataSource(dsMaster);
    grdMaster->setEditable(false);
    grdMaster->setFooterVisible(true);
    QList<TColumn> columns;
    for (const ReportField &f : fields)
        if (f.shown())
            columns << ReportColumn(f);
    grdMaster->setColumns(columns);
    body->addWidget(grdMaster, 1);
    m_side = new QVBoxLayout;
    body->addLayout(m_side);
    contentLayout()->addLayout(body, 1);
    grdMaster->onTitleClick = [this](int column) {
        grdMasterTitleBtnClick(column);
    };
    GridTakesKeysWhileFocused(grdMaster, this);

    Button2 = new QPushButton(QStringLiteral("打印(&P)"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1 = new QPushButton(exportCaption, this);
    Button1->setObjectName(QStringLiteral("Button1"));
    btnCancel = new QPushButton(QStringLiteral("退出(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Print and export go through RunGuarded, while exit closes the screen directly.
    connect(Button2, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button2Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button1Click(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { closeScreen(); });
    SaveDialog = new TSaveDialog(this);
    SaveDialog->setFilter(QString::fromUtf8(kExportFilter));
    resize(900, 560); // room for a wide grid; the main window bounds it by its desktop
}

// Called by subclasses after adding their filters. The trailing stretch pushes the whole bar to
// the left.
void TfrmStockReportBase::addButtons() {
    m_bar->addWidget(Button2);
    m_bar->addWidget(Button1);
    m_bar->addWidget(btnCancel);
    m_bar->addStretch(1);
}

// The form is disabled while the query runs and re-enabled both on success and on an exception,
// which is rethrown for RunGuarded. The old query is closed before the statement callback runs, so
// a failing callback leaves the grid empty.
void TfrmStockReportBase::openReport(const std::function<SqlFragment()> &statement) {
    RunGuarded([&] {
        WaitCursorGuard wait;
        ControlsDisabled hold(AQryMaster);
        setEnabled(false);
        try {
            AQryMaster->close();
            const SqlFragment sql = statement();
            AQryMaster->setSql(sql.sql, sql.values);
            AQryMaster->open();
        } catch (...) {
            setEnabled(true);
            throw;
        }
        setEnabled(true);
    });
}

// Does nothing on a closed or empty query. The source lives on the stack, so PrintReport has to be
// done with it before this method returns.
void TfrmStockReportBase::Button2Click() {
    if (!AQryMaster->active() || AQryMaster->isEmpty())
        return;
    const DataSetReportSource source(*AQryMaster);
    PrintRequest request = printRequest();
    request.master = &source;
    PrintReport(request);
}

void TfrmStockReportBase::Button1Click() {
    if (!AQryMaster->active() || AQryMaster->isEmpty())
        return;
    if (SaveDialog->execute(this))
        GridExport(grdMaster, SaveDialog->fileName(), SaveDialog->filterIndex());
}

// The sort key is the sortField of the matching ReportField when it has one, else the grid field
// name. A marker that is currently Up gives DESC, and anything else gives ASC.
void TfrmStockReportBase::grdMasterTitleBtnClick(int column) {
    if (!AQryMaster->active() || column < 0 || column >= grdMaster->columnCount())
        return;
    const QString fieldName = grdMaster->column(column).fieldName;
    QString key = fieldName;
    for (const ReportField &f : m_fields)
        if (f.name.compare(fieldName, Qt::CaseInsensitive) == 0 && !f.sortField.isEmpty())
            key = f.sortField;
    const bool descending = grdMaster->sortMarker(column) == SortMarker::Up;
    AQryMaster->setSort(key + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
}

// ---- In-out-balance ---------------------------------------------------------------------------------

#include "untDates.h"
#include "untDb.h"
#include "untGlobalUI.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QToolButton>

// A hidden combo only holds the ids that run in parallel with its visible partner. Visible combos
// can be typed into but never gain items.
QComboBox *FilterCombo(QWidget *owner, const char *name, bool visible) {
    auto *combo = new QComboBox(owner);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setVisible(visible);
    if (visible) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMinimumWidth(120);
        // Leaving the box with a text that is none of its items clears it.
        QObject::connect(combo->lineEdit(), &QLineEdit::editingFinished, combo, [combo] {
            if (combo->findText(combo->currentText()) < 0)
                combo->setCurrentIndex(-1), combo->setEditText(QString());
        });
    }
    return combo;
}

// Row 0 of both combos becomes the "all" entry, with id -1, so a name and its id always share an
// index.
void FillFilter(const QString &sql, QComboBox *names, QComboBox *ids, const QString &allText) {
    FillComboBoxes(sql, {}, {ids, names});
    ids->insertItem(0, QStringLiteral("-1"));
    names->insertItem(0, allText);
    names->setCurrentIndex(0);
}

// Index 0 (the all entry), no selection, or text edited away from the selected item gives an empty
// id; otherwise the id at the same index is returned.
QString ChosenId(const QComboBox *names, const QComboBox *ids) {
    const int index = names->currentIndex();
    if (index <= 0 || names->currentText() != names->itemText(index))
        return {};
    return ids->itemText(index);
}

void TfrmPeriodReportBase::addPeriodBoxes(const QString &label) {
    const auto dateBox = [this](const char *name) {
        auto *box = new QDateEdit(this);
        box->setObjectName(QLatin1String(name));
        box->setCalendarPopup(true);
        box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return box;
    };
    QHBoxLayout *bar = filterBar();
    bar->addWidget(new QLabel(label, this));
    dtp1 = dateBox("dtp1");
    bar->addWidget(dtp1);
    bar->addWidget(new QLabel(QStringLiteral("至"), this));
    dtp2 = dateBox("dtp2");
    bar->addWidget(dtp2);
}

// The preset menu pops up just below anchor, aligned with its left edge.
void TfrmPeriodReportBase::addDatePresets(QWidget *anchor) {
    btnPMDate = new QToolButton(this);
    btnPMDate->setObjectName(QStringLiteral("btnPMDate"));
    btnPMDate->setArrowType(Qt::DownArrow);
    filterBar()->addWidget(btnPMDate);
    pmDate = CreateDatePresetMenu(this, [this](QAction *item) { ApplyDatePreset(item); });
    connect(btnPMDate, &QToolButton::clicked, this,
            [this, anchor] { pmDate->popup(anchor->mapToGlobal(QPoint(0, anchor->height()))); });
}

// The default range runs from the first day of the current month to today.
void TfrmPeriodReportBase::showPeriod() {
    AddYearMonthPresets(pmDate, CurrentDateTime().date(), [this](QAction *item) { ApplyDatePreset(item); });
    dtp1->setDate(FirstDayOfMonth());
    dtp2->setDate(CurrentDateTime().date());
}

// Looks up the range by the action's trimmed text, then reruns the report at once.
void TfrmPeriodReportBase::ApplyDatePreset(QAction *item) {
    const DateRange range = ResolveDatePreset(item->text().trimmed());
    dtp1->setDate(range.start);
    dtp2->setDate(range.end);
    runPeriod();
}

// Bar order: the date range, warehouse, category, OK, the preset arrow, then the shared buttons.
TfrmInOutReportBase::TfrmInOutReportBase(QWidget *parent, const QString &caption, const QString &updateTable,
                                         const QVector<ReportField> &fields, const QString &exportCaption)
    : TfrmPeriodReportBase(parent, caption, updateTable, fields, exportCaption) {
    addPeriodBoxes(QStringLiteral("出入日期从"));
    QHBoxLayout *bar = filterBar();
    bar->addWidget(new QLabel(QStringLiteral("仓库"), this));
    cbbName = FilterCombo(this, "cbbName", true);
    cbbID = FilterCombo(this, "cbbID", false);
    bar->addWidget(cbbName);
    bar->addWidget(new QLabel(QStringLiteral("类别"), this));
    cbbLBName = FilterCombo(this, "cbbLBName", true);
    cbbLBID = FilterCombo(this, "cbbLBID", false);
    bar->addWidget(cbbLBName);
    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    bar->addWidget(btnOK);
    addDatePresets(btnOK);
    addButtons();
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
}

// btnOKClick runs after the filters are filled, so the first report covers every warehouse and
// category for the current month.
void TfrmInOutReportBase::FormShow() {
    RunGuarded([this] {
        FillFilter(QStringLiteral(" select ID, Name from [CK] "), cbbName, cbbID,
                   QStringLiteral("<--全部仓库-->"));
        FillFilter(
            QStringLiteral(" select ID , Name from CodeTree where [Code] = 'Wllb' order by Parent, ID "),
            cbbLBName, cbbLBID, QStringLiteral("<--全部类别-->"));
        showPeriod();
    });
    btnOKClick();
}

InOutPeriod TfrmInOutReportBase::period() const {
    return {dtp1->date(), dtp2->date(), ChosenId(cbbName, cbbID), ChosenId(cbbLBName, cbbLBID)};
}

// The category text is shown as it stands, including the all entry.
QString TfrmInOutReportBase::infoText() const {
    const QLocale locale;
    return QStringLiteral("日期:") + locale.toString(dtp1->date(), QLocale::ShortFormat) + QLatin1Char('/') +
           locale.toString(dtp2->date(), QLocale::ShortFormat) + QStringLiteral(" 类别:") +
           cbbLBName->currentText();
}

// The period is read once, when the button is clicked, and copied into the callback.
void TfrmInOutReportBase::btnOKClick() {
    const InOutPeriod p = period();
    openReport([this, p] { return prepare(AQryMaster->database(), p); });
}
