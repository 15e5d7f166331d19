#include "untPrint.h"

#include "untDb.h"
#include "untRecords.h"
#include "untReportPreview.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <initializer_list>
#include <utility>

namespace {

QMdiArea *mdiAreaOf(QWidget *widget) {
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *area = qobject_cast<QMdiArea *>(w))
            return area;
    return nullptr;
}

// An open window with that caption: a visible top-level window or the widget of an MDI window.
QWidget *findOpenScreen(const QString &caption) {
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *w : widgets) {
        if (w->windowTitle() != caption || w->testAttribute(Qt::WA_WState_Hidden))
            continue;
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w))
            return sub->widget() ? sub->widget() : sub;
        if (w->isWindow() && w->isVisible())
            return w;
    }
    return nullptr;
}

void bringForward(QWidget *screen) {
    if (auto *sub = qobject_cast<QMdiSubWindow *>(screen->parentWidget())) {
        if (sub->isMinimized())
            sub->showNormal();
        if (QMdiArea *area = sub->mdiArea())
            area->setActiveSubWindow(sub);
        sub->raise();
        return;
    }
    if (screen->isMinimized())
        screen->showNormal();
    screen->show();
    screen->raise();
    screen->activateWindow();
}

void showPreview(TfrmReportPreview *preview, QWidget *owner) {
    QMdiArea *area = mdiAreaOf(owner);
    if (!area) {
        preview->show();
        preview->raise();
        preview->activateWindow();
        return;
    }
    QMdiSubWindow *sub = area->addSubWindow(preview);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // In the MDI area the window no longer is the owner's child: it still goes with the owner.
    QObject::connect(owner, &QObject::destroyed, sub, &QObject::deleteLater);
    sub->show();
    area->setActiveSubWindow(sub);
}

} // namespace

QWidget *BringOpenScreenForward(const QString &caption) {
    QWidget *screen = findOpenScreen(caption);
    if (screen)
        bringForward(screen);
    return screen;
}

TfrmReportPreview *PrintReport(const PrintRequest &request) {
    std::shared_ptr<ReportTable> ownMaster;
    if (!request.masterQuery.isEmpty() && Database::shared()) {
        try {
            ownMaster = ReportTable::fromDatabase(*Database::shared(), request.masterQuery);
        } catch (const DbError &) {
            ownMaster.reset(); // a query that fails leaves the report without master rows
        }
    }
    const ReportDataSource *master = ownMaster ? ownMaster.get() : request.master;
    if (request.skipWhenEmpty && (!master || master->rowCount() == 0))
        return nullptr;

    if (QWidget *open = BringOpenScreenForward(request.caption)) {
        if (auto *preview = qobject_cast<TfrmReportPreview *>(open))
            return preview;
        return nullptr; // another kind of window holds the caption; it is shown instead
    }

    auto *preview = new TfrmReportPreview(request.owner);
    preview->setWindowTitle(request.caption);
    Report &report = preview->report();
    report.setDataSet(QString::fromLatin1(kMasterDataSet), master);
    report.setDataSet(QString::fromLatin1(kListDataSet), request.list);
    report.setDataSet(QString::fromLatin1(kList2DataSet), request.list2);

    if (preview->loadTemplate(request.templateName)) {
        report.setMemoText(QStringLiteral("mmoCorpName"), CorpInfo().CorpName);
        for (const auto &[memo, text] : request.memoTexts)
            report.setMemoText(memo, text);
        for (const ReportMemoFormat &format : request.numberFormats)
            report.setNumberFormat(format.memo, format.kind);
        preview->prepareReport();
    }
    showPreview(preview, request.owner);
    return preview;
}

TfrmReportPreview *PrintList(QWidget *owner, const QString &caption, const QString &templateName,
                             const ReportDataSource &list) {
    PrintRequest request;
    request.owner = owner;
    request.caption = caption;
    request.templateName = templateName;
    request.master = &list;
    return PrintReport(request);
}

namespace {

ReportFormats formats(std::initializer_list<std::pair<const char *, const char *>> list) {
    ReportFormats out;
    for (const auto &[memo, kind] : list)
        out.push_back({QString::fromLatin1(memo), QString::fromLatin1(kind)});
    return out;
}

// "mmo" + prefix + the three figures of a side, with or without the totals.
void addSide(ReportFormats &out, const QString &side, bool unitPrice, bool totals) {
    out.push_back({QStringLiteral("mmo") + side + QStringLiteral("Amount"), QStringLiteral("SL")});
    if (unitPrice)
        out.push_back({QStringLiteral("mmo") + side + QStringLiteral("UnitPrice"), QStringLiteral("DJ")});
    out.push_back({QStringLiteral("mmo") + side + QStringLiteral("Money"), QStringLiteral("JE")});
    if (totals) {
        out.push_back({QStringLiteral("mmoSum") + side + QStringLiteral("Amount"), QStringLiteral("SL")});
        out.push_back({QStringLiteral("mmoSum") + side + QStringLiteral("Money"), QStringLiteral("JE")});
    }
}

} // namespace

ReportFormats DocumentNumberFormats() {
    return formats({{"mmoAmount", "SL"},
                    {"mmoUnitPrice", "DJ"},
                    {"mmoMoney", "JE"},
                    {"mmoSumAmount", "SL"},
                    {"mmoSumMoney", "JE"}});
}

ReportFormats DocumentListNumberFormats() {
    return formats({{"mmoAmount", "SL"}, {"mmoMoney", "JE"}, {"mmoSumAmount", "SL"}, {"mmoSumMoney", "JE"}});
}

ReportFormats AssemblyDocumentNumberFormats() {
    return formats({{"mmoOutAmount", "SL"},
                    {"mmoOutUnitPrice", "DJ"},
                    {"mmoOutMoney", "JE"},
                    {"mmoOutSumAmount", "SL"},
                    {"mmoOutSumMoney", "JE"},
                    {"mmoInAmount", "SL"},
                    {"mmoInUnitPrice", "DJ"},
                    {"mmoInMoney", "JE"},
                    {"mmoInSumAmount", "SL"},
                    {"mmoInSumMoney", "JE"}});
}

ReportFormats AssemblyListNumberFormats() {
    return formats({{"mmoZzAmount", "SL"},
                    {"mmoZzMoney", "JE"},
                    {"mmoCxAmount", "SL"},
                    {"mmoCxMoney", "JE"},
                    {"mmoSumZzAmount", "SL"},
                    {"mmoSumZzMoney", "JE"},
                    {"mmoSumCxAmount", "SL"},
                    {"mmoSumCxMoney", "JE"}});
}

ReportFormats ShortageNumberFormats() {
    return formats({{"mmoAmount", "SL"}, {"mmoSumAmount", "SL"}, {"mmoKczx", "SL"}, {"mmoKcxx", "SL"}});
}

ReportFormats InOutDetailNumberFormats() {
    ReportFormats out;
    const char *columns[] = {"Begin", "1", "4", "6", "8", "10", "3", "2", "5", "7", "9", "End"};
    for (const char *column : columns)
        for (const char *suffix : {"", "2"}) {
            const QString base = QStringLiteral("mmo") + QLatin1String(column);
            out.push_back({base + QStringLiteral("SL") + QLatin1String(suffix), QStringLiteral("SL")});
            out.push_back({base + QStringLiteral("JE") + QLatin1String(suffix), QStringLiteral("JE")});
        }
    return out;
}

ReportFormats InOutSummaryNumberFormats() {
    ReportFormats out;
    for (const char *side : {"Begin", "In", "Out", "End"})
        addSide(out, QLatin1String(side), true, true);
    return out;
}

ReportFormats MovementNumberFormats() {
    ReportFormats out;
    addSide(out, QStringLiteral("In"), false, true);
    addSide(out, QStringLiteral("Out"), false, true);
    addSide(out, QStringLiteral("End"), true, true);
    return out;
}

ReportFormats TransferReportNumberFormats() {
    ReportFormats out;
    addSide(out, QStringLiteral("End"), true, true);
    return out;
}

ReportFormats AssemblyReportNumberFormats() {
    ReportFormats out;
    addSide(out, QStringLiteral("In"), true, true);
    addSide(out, QStringLiteral("Out"), true, true);
    return out;
}
