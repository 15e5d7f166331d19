/*
 * Provides one screen type for many stock movement reports, each set up by a MovementReport
 * description. The constructor builds the period boxes, one filter combo per described filter,
 * date presets including an all-dates item, and a grouping menu for grouped reports, and it adds
 * footers. m_boxes links the combos by filter key from construction to FormShow, query and
 * infoText. FormShow fills the filters and runs the report. runReport collects dates, filter
 * values and grouping into a MovementQuery, and MovementReportSql turns that into SQL for the
 * database's dialect.
 */
#include "untMovementReportBase.h"

#include "untDataSet.h"
#include "untDates.h"
#include "untDb.h"
#include "untGlobalUI.h"

#include <QActionGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace {

// The fields of a report as the grid first shows them (summaries: the default grouping); they must
// outlive the screen, so each report's are made once.
const QVector<ReportField> &initialFields(const MovementReport &report) {
    // The cache is keyed by report name, so screens of the same report share one field list. It is
    // built with the default grouping; later changes of grouping only retitle the first column.
    static QMap<QString, QVector<ReportField>> made;
    auto it = made.find(report.name);
    if (it == made.end())
        it = made.insert(report.name, MovementReportFields(report, report.defaultGrouping));
    return *it;
}

} // namespace

ReportFormats MovementReportNumberFormats(const MovementReport &report) {
    // Reports that keep only the ending side, or only the two sides, get their own formats. Both
    // net kinds fall through to the general movement formats.
    switch (report.net) {
    case MovementNet::EndOnly:
        return TransferReportNumberFormats();
    case MovementNet::SidesOnly:
        return AssemblyReportNumberFormats();
    case MovementNet::InMinusOut:
    case MovementNet::OutMinusIn:
        break;
    }
    return MovementNumberFormats();
}

TfrmMovementReportBase::TfrmMovementReportBase(QWidget *parent, const MovementReport &report)
    : TfrmPeriodReportBase(parent, report.caption, QStringLiteral("Lscrtj"), initialFields(report),
                           QStringLiteral("另存为(&S)")),
      m_report(report) {
    setObjectName(report.objectName);
    addPeriodBoxes(report.dateLabel);
    QHBoxLayout *bar = filterBar();
    // Each filter gets a label and a names combo on the bar. An IDs combo is created only when the
    // description names one, and it is not added to the bar.
    for (const MovementFilter &f : report.filters) {
        bar->addWidget(new QLabel(f.label, this));
        Boxes boxes;
        boxes.names = FilterCombo(this, f.namesBox.toLatin1().constData(), true);
        if (!f.idsBox.isEmpty())
            boxes.ids = FilterCombo(this, f.idsBox.toLatin1().constData(), false);
        bar->addWidget(boxes.names);
        // The filter's key links these boxes to FormShow, query and infoText.
        m_boxes.insert(f.key, boxes);
    }
    btnFind = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    bar->addWidget(btnFind);
    addDatePresets(btnFind);
    addButtons();
    // These screens offer the whole range as well.
    QAction *allDates = pmDate->addAction(QStringLiteral("全部日期"));
    allDates->setObjectName(QStringLiteral("miAllDate"));
    connect(allDates, &QAction::triggered, this,
            [this, allDates] { RunGuarded([&] { ApplyDatePreset(allDates); }); });
    // The groupings form an exclusive, checkable menu whose default entry starts checked. Picking
    // an entry calls chooseGrouping with its index.
    if (report.grouped) {
        pmHz = new QMenu(this);
        pmHz->setObjectName(QStringLiteral("pmHz"));
        m_groupings = new QActionGroup(this);
        m_groupings->setExclusive(true);
        for (int i = 0; i < report.groupings.size(); ++i) {
            QAction *item = pmHz->addAction(report.groupings.at(i).caption);
            item->setCheckable(true);
            item->setChecked(i == report.defaultGrouping);
            m_groupings->addAction(item);
            connect(item, &QAction::triggered, this, [this, i] { chooseGrouping(i); });
        }
    }

    // Footers: "合计" under the first column, the row count under a detail's second, sums under
    // every amount and money column.
    for (int c = 0; c < grdMaster->columnCount(); ++c) {
        TColumn &col = grdMaster->column(c);
        // In a grouped report, column 1 gets no count, but it can still get a sum if it holds
        // quantity or money.
        if (c == 0)
            col.withFooterText(QStringLiteral("合计"), Qt::AlignCenter);
        else if (c == 1 && !report.grouped)
            col.withFooterCount(Qt::AlignCenter);
        else if (col.formatSource == FormatSource::Quantity || col.formatSource == FormatSource::Money)
            col.withFooterSum();
    }
    grdMaster->refreshColumns();
    connect(btnFind, &QPushButton::clicked, this, [this] { btnFindClick(); });
}

void TfrmMovementReportBase::FormShow() {
    RunGuarded([this] {
        for (const MovementFilter &f : m_report.filters) {
            const Boxes &boxes = m_boxes[f.key];
            // A filter either loads its entries from listSql or uses its fixed list. The fixed
            // list starts with the all-entries text at index 0, which query treats as no filter.
            if (f.fixed.isEmpty()) {
                FillFilter(f.listSql, boxes.names, boxes.ids, f.allText);
            } else {
                boxes.names->addItem(f.allText);
                boxes.names->addItems(f.fixed);
                boxes.names->setCurrentIndex(0);
            }
        }
        showPeriod();
    });
    // The report runs after the filters are filled, outside RunGuarded.
    runReport();
}

QComboBox *TfrmMovementReportBase::filterBox(const QString &key) const {
    return m_boxes.value(key).names;
}

MovementQuery TfrmMovementReportBase::query() const {
    MovementQuery q{dtp1->date(), dtp2->date(), {}, grouping()};
    for (const MovementFilter &f : m_report.filters) {
        const Boxes boxes = m_boxes.value(f.key);
        QString value;
        // With an IDs box, ChosenId supplies the value. Without one, the names text itself is the
        // value, but only if the index is past the all entry and the box text still equals that
        // entry. For example, if "Foo" at index 2 has been edited to "Fo", no filter is set. Empty
        // values are left out of q.filters.
        if (boxes.ids) {
            value = ChosenId(boxes.names, boxes.ids);
        } else {
            const int index = boxes.names->currentIndex();
            if (index > 0 && boxes.names->currentText() == boxes.names->itemText(index))
                value = boxes.names->itemText(index);
        }
        if (!value.isEmpty())
            q.filters.insert(f.key, value);
    }
    return q;
}

int TfrmMovementReportBase::grouping() const {
    // A report without groupings uses grouping 0. If no entry is checked, the default grouping is
    // used.
    if (!m_groupings)
        return 0;
    const QList<QAction *> items = m_groupings->actions();
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i)->isChecked())
            return i;
    return m_report.defaultGrouping;
}

void TfrmMovementReportBase::chooseGrouping(int index) {
    // Indexes outside the menu are ignored. Checking the entry here also covers calls that do not
    // come from a menu click.
    if (!m_groupings || index < 0 || index >= m_groupings->actions().size())
        return;
    m_groupings->actions().at(index)->setChecked(true);
    runReport();
}

void TfrmMovementReportBase::runReport() {
    const MovementQuery q = query();
    // In a grouped report, the first column is titled with the chosen grouping's noun before the
    // query runs; printRequest later reads that title.
    if (m_report.grouped) {
        TColumn &first = grdMaster->column(0);
        first.title = m_report.groupings.at(q.grouping).noun();
        grdMaster->refreshColumns();
    }
    // q is captured by value, so the SQL is built from the query as it was collected here.
    openReport([this, q] { return MovementReportSql(m_report, q, AQryMaster->database().dialect()); });
}

void TfrmMovementReportBase::btnFindClick() {
    // In a grouped report, OK opens the grouping menu below the button, and the report runs only
    // when an entry is chosen. Otherwise OK runs the report directly.
    if (pmHz)
        pmHz->popup(btnFind->mapToGlobal(QPoint(0, btnFind->height())));
    else
        runReport();
}

QString TfrmMovementReportBase::infoText() const {
    QMap<QString, QString> texts;
    // The shown text of every names box is passed on under its filter key, together with the two
    // dates.
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it)
        texts.insert(it.key(), it->names->currentText());
    return MovementInfoText(m_report, dtp1->date(), dtp2->date(), texts);
}

PrintRequest TfrmMovementReportBase::printRequest() {
    PrintRequest r;
    r.owner = this;
    r.caption = printCaption();
    r.templateName = m_report.templateName;
    // A grouped report also prints the first column's title, the current grouping's noun, in
    // "mmoFieldCaption".
    if (m_report.grouped)
        r.memoTexts << qMakePair(QStringLiteral("mmoFieldCaption"), grdMaster->column(0).title);
    r.memoTexts << qMakePair(QStringLiteral("mmoInfo"), infoText());
    r.numberFormats = MovementReportNumberFormats(m_report);
    return r;
}
