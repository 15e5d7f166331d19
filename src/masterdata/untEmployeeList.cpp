/*
 * Lists the employees in AQryEmployee under a filter bar that holds a search box and a checkbox
 * that hides those who have left. Showing the form runs RefreshData. Typing runs edtFindChange
 * after a pause and the checkbox runs it at once, each time rebuilding the statement with
 * QuickSearchStatement. The append, edit and view actions all go through OpenEditor, which builds
 * the editor's caption and statement from the current row.
 */
#include "untEmployeeList.h"

#include "untEmployeeEdit.h"
#include "untDb.h"
#include "untMasterData.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

const char *const kCaption = "员工信息";
const char *const kPrintCaption = "员工信息打印预览";

} // namespace

TfrmEmployeeList::TfrmEmployeeList(QWidget *parent) : TfrmBaseList(parent) {
    setObjectName(QStringLiteral("frmEmployeeList"));
    setCaption(QString::fromUtf8(kCaption));
    AQryEmployee = new TDataSet(this);
    AQryEmployee->setObjectName(QStringLiteral("AQryEmployee"));
    dsMaster->setDataSet(AQryEmployee);
    tbSet->setVisible(false);

    // The filter bar shows the search only; the date controls of the base stay out of sight.
    pnlFilter->setFixedHeight(32);
    // Only the direct children that exist at this point are hidden; the label, search box and
    // checkbox are created afterwards, so they stay visible.
    for (QWidget *w : pnlFilter->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        w->setVisible(false);
    // The cast relies on the base giving pnlFilter a horizontal layout. Inserting at 0, 1 and 2
    // puts the three new widgets ahead of whatever that layout already holds.
    auto *bar = static_cast<QHBoxLayout *>(pnlFilter->layout());
    auto *label = new QLabel(QStringLiteral("查找:"), pnlFilter);
    edtFind = new QLineEdit(pnlFilter);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setToolTip(QStringLiteral("键入员工编号、姓名、简码进行查找"));
    edtFind->setPlaceholderText(edtFind->toolTip());
    edtFind->setMinimumWidth(260);
    cbStop = new QCheckBox(QStringLiteral("不显示离职员工"), pnlFilter);
    cbStop->setObjectName(QStringLiteral("cbStop"));
    // Checked at start, so the first listing leaves out the employees whose Stop is set.
    cbStop->setChecked(true);
    bar->insertWidget(0, label);
    bar->insertWidget(1, edtFind);
    bar->insertWidget(2, cbStop);

    // Rows whose Stop field is set are painted in the grid's stop colour.
    grdList->setStopField(QStringLiteral("Stop"));
    grdList->setColumns({
        TColumn(QStringLiteral("ID"), QStringLiteral("员工编号"))
            .withFooterText(QStringLiteral("合计"))
            .withWidth(80),
        TColumn(QStringLiteral("Name"), QStringLiteral("姓名")).withWidth(90),
        TColumn(QStringLiteral("Sex"), QStringLiteral("性别")).withWidth(40),
        TColumn(QStringLiteral("JobID"), QStringLiteral("职务")).withWidth(90),
        TColumn(QStringLiteral("Birthday"), QStringLiteral("出生日期"))
            .withFormat(QStringLiteral("yyyy-mm-dd"))
            .withWidth(90),
        TColumn(QStringLiteral("Telephone"), QStringLiteral("联系电话")).withWidth(110),
        TColumn(QStringLiteral("Nation"), QStringLiteral("民族")).withWidth(70),
        TColumn(QStringLiteral("IDCard"), QStringLiteral("身份证号")).withWidth(150),
        TColumn(QStringLiteral("MailCode"), QStringLiteral("邮政编码")).withWidth(70),
        TColumn(QStringLiteral("Address"), QStringLiteral("地址")).withWidth(180),
        TColumn(QStringLiteral("Stop"), QStringLiteral("状态"))
            .withBoolTexts(QStringLiteral("离职"), QStringLiteral("在职")),
    });

    // TDelayedSearch watches edtFind and calls edtFindChange once typing pauses. A click on the
    // checkbox calls runNow, so that search runs without waiting, guarded like the other handlers.
    findDelay = new TDelayedSearch(edtFind, [this] { edtFindChange(); });
    connect(cbStop, &QCheckBox::clicked, this, [this] { RunGuarded([this] { findDelay->runNow(); }); });
}

void TfrmEmployeeList::FormShow() {
    TfrmBaseList::FormShow();
    RefreshData();
}

// Reads all employees, or with the checkbox only those with [Stop] = 0; the search text is not
// applied here.
void TfrmEmployeeList::RefreshData() {
    AQryEmployee->close();
    AQryEmployee->setSql(QStringLiteral(" select * from Employee  "));
    if (cbStop->isChecked())
        AQryEmployee->addSql(QStringLiteral(" where [Stop] = 0 "));
    AQryEmployee->open();
}

void TfrmEmployeeList::edtFindChange() {
    WaitCursorGuard wait;
    ControlsDisabled quiet(AQryEmployee);
    AQryEmployee->close();
    // There is no extra condition and no order column, so the statement has no order by. With text
    // "张" and the box checked it reads "select * from Employee  where (ID like ? escape '\' or
    // Name like ? escape '\' or PYJM like ? escape '\' or WBJM like ? escape '\') and [Stop] = 0",
    // with four values "%张%".
    const SqlFragment statement =
        QuickSearchStatement(AQryEmployee->database().dialect(), QStringLiteral("select * from Employee "),
                             {}, edtFind->text(), cbStop->isChecked());
    AQryEmployee->setSql(statement.sql, statement.values);
    AQryEmployee->open();
}

TfrmEmployeeEdit *TfrmEmployeeList::OpenEditor(int mode) {
    // A new editor's caption carries "[新增]", which the editor checks after a delete; an edit or
    // view caption carries the employee's name instead.
    const bool isNew = mode == TfrmEditorBase::omNew;
    const QString caption = isNew ? QStringLiteral("员工信息[新增]")
                                  : QStringLiteral("员工信息[") +
                                        AQryEmployee->value(QStringLiteral("Name")).toString() +
                                        QLatin1Char(']');
    // A new editor binds an empty code. Edit and view bind the current row's code, so the editor
    // reads just that employee.
    const QString id = isNew ? QString() : AQryEmployee->value(QStringLiteral("ID")).toString();
    return ::OpenEditor<TfrmEmployeeEdit>(this, caption, mode, [&](TfrmEmployeeEdit &editor) {
        editor.AQryEmployee->setSql(QStringLiteral("select * from Employee where ID = ? "), {id});
        editor.AQryEmployee->open();
    });
}

void TfrmEmployeeList::AppendRecord() {
    OpenEditor(TfrmEditorBase::omNew);
}

void TfrmEmployeeList::EditRecord() {
    // Nothing opens while the list is closed or empty.
    if (AQryEmployee->active() && !AQryEmployee->isEmpty())
        OpenEditor(TfrmEditorBase::omEdit);
}

void TfrmEmployeeList::ViewRecord() {
    if (AQryEmployee->active() && !AQryEmployee->isEmpty())
        OpenEditor(TfrmEditorBase::omView);
}

void TfrmEmployeeList::PrintList() {
    // Prints the rows as they are currently filtered, using template "yg".
    PrintDataSetList(this, QString::fromUtf8(kPrintCaption), QStringLiteral("yg"), *AQryEmployee);
}
