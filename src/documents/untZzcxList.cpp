/*
 * Lists assemblies and disassemblies together. A kind combo is added to the base list's filter
 * bar, and the 新增 button gets a drop-down menu offering either kind. The editor kind is chosen per
 * call: for a new document from m_newDisassembly, which AppendDocument sets just before opening,
 * and for an existing one from the current row's Kind column. CreateEditor and EditorKind both go
 * through disassemblyOpened, so the editor and its kind always agree.
 */
#include "untZzcxList.h"

#include "untCxdEdit.h"
#include "untZzdEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace {

// The list uses the assembly kind's tables and columns, only retitled to cover both kinds.
const DocumentKind &ListKind() {
    static const DocumentKind kind = [] {
        DocumentKind k = AssemblyKind();
        k.title = QStringLiteral("组装拆卸单");
        return k;
    }();
    return kind;
}

} // namespace

TfrmZzcxList::TfrmZzcxList(QWidget *parent) : TfrmDocList(ListKind(), parent) {
    setObjectName(QStringLiteral("frmZzcxList"));
    auto *bar = static_cast<QHBoxLayout *>(pnlFilter->layout());
    cbbKind = new QComboBox(pnlFilter);
    cbbKind->setObjectName(QStringLiteral("cbbKind"));
    cbbKind->addItems({QStringLiteral("<--全部-->"), QStringLiteral("组装单"), QStringLiteral("拆卸单")});
    // The label and the combo go in at `at` and `at + 1`, so they sit in that order just before
    // the warehouse's label.
    const int at = bar->indexOf(cbbCKMC) - 1; // before the warehouse's label
    bar->insertWidget(at, new QLabel(QStringLiteral("类别"), pnlFilter));
    bar->insertWidget(at + 1, cbbKind);

    pmNew = new QMenu(this);
    pmNew->setObjectName(QStringLiteral("pmNew"));
    connect(pmNew->addAction(QStringLiteral("组装单")), &QAction::triggered, this,
            [this] { RunGuarded([this] { AppendDocument(false); }); });
    connect(pmNew->addAction(QStringLiteral("拆卸单")), &QAction::triggered, this,
            [this] { RunGuarded([this] { AppendDocument(true); }); });
    btnAppend->setMenu(pmNew);
    // The tool button showing btnAppend becomes a menu button, so its main part still triggers the
    // action and only its arrow opens pmNew.
    for (QToolButton *button : findChildren<QToolButton *>())
        if (button->defaultAction() == btnAppend)
            button->setPopupMode(QToolButton::MenuButtonPopup);

    auto amount = [](const char *field, const char *title) {
        return TColumn(QString::fromLatin1(field), QString::fromUtf8(title))
            .withFormat(FormatSource::Quantity)
            .withFooterSum();
    };
    auto money = [](const char *field, const char *title) {
        return TColumn(QString::fromLatin1(field), QString::fromUtf8(title))
            .withFormat(FormatSource::Money)
            .withFooterSum();
    };
    grdList->setColumns({
        TColumn(QStringLiteral("ID"), QStringLiteral("单号"))
            .withFooterText(QStringLiteral("合计"))
            .withWidth(110),
        TColumn(QStringLiteral("Date"), QStringLiteral("日期"))
            .withFormat(QStringLiteral("yyyy-mm-dd"))
            .withWidth(90),
        TColumn(QStringLiteral("Kind"), QStringLiteral("类别")).withWidth(60),
        amount("ZzAmount", "出库数量"),
        money("ZzMoney", "出库金额"),
        amount("CxAmount", "入库数量"),
        money("CxMoney", "入库金额"),
        TColumn(QStringLiteral("WarehouseName"), QStringLiteral("仓库")).withWidth(100),
        TColumn(QStringLiteral("JbrName"), QStringLiteral("经办人")).withWidth(80),
        TColumn(QStringLiteral("Creator"), QStringLiteral("制单人")).withWidth(80),
    });
}

TfrmDocEdit *TfrmZzcxList::AppendDocument(bool disassembly) {
    // The flag must be set before OpenEditor, which asks CreateEditor and EditorKind with isNew
    // true.
    m_newDisassembly = disassembly;
    return OpenEditor(TfrmEditorBase::omNew);
}

// The plain 新增 action opens an assembly.
void TfrmZzcxList::AppendRecord() {
    AppendDocument(false);
}

// Any Kind other than "组装单", an empty one included, opens a disassembly.
bool TfrmZzcxList::disassemblyOpened(bool isNew) const {
    if (isNew)
        return m_newDisassembly;
    return AQryMaster->value(QStringLiteral("Kind")).toString() != QStringLiteral("组装单");
}

TfrmDocEdit *TfrmZzcxList::CreateEditor(bool isNew) {
    if (disassemblyOpened(isNew))
        return new TfrmCxdEdit;
    return new TfrmZzdEdit;
}

const DocumentKind &TfrmZzcxList::EditorKind(bool isNew) const {
    return disassemblyOpened(isNew) ? DisassemblyKind() : AssemblyKind();
}

// Index 0 of the kind combo is "all" and adds nothing. Any other index adds its text as a bound
// parameter.
SqlFragment TfrmZzcxList::FilterConditions() const {
    SqlFragment conditions = TfrmDocList::FilterConditions();
    if (cbbKind->currentIndex() > 0)
        conditions += SqlFragment{QStringLiteral(" and Kind = ? "), {cbbKind->currentText()}};
    return conditions;
}
