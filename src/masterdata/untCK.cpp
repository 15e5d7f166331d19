/*
 * The warehouse screen runs an editable grid over the Ck table. The constructor sets up the query,
 * its required code, the name-change hook and the columns. FormShow sets each column's input
 * method and only then opens the query. A new row gets its code from NextMasterCode, and a name
 * change refreshes the mnemonic codes.
 */
#include "untCK.h"

#include "untMasterData.h"

namespace {
// The caption is a UTF-8 byte string, which is why it is turned into text with fromUtf8 when
// printing.
const char *const kPrintCaption = "仓库信息打印预览";
}

TfrmCK::TfrmCK(QWidget *parent) : TfrmBaseGridEdit(parent) {
    setObjectName(QStringLiteral("frmCK"));
    setCaption(QStringLiteral("仓库信息"));
    AQryCK = new TDataSet(this);
    AQryCK->setObjectName(QStringLiteral("AQryCK"));
    AQryCK->setSql(QStringLiteral("select * from Ck"));
    // An empty code is refused like a duplicate one, through the post error message.
    AQryCK->setRequired(QStringLiteral("ID"));
    AQryCK->setOnChange(QStringLiteral("Name"), [this](TDataSet &ds) { AQryCKNameChange(ds); });
    dsList->setDataSet(AQryCK);

    pnlFilter->setVisible(false);
    grdList->setRowIndicator(true);
    grdList->setHorizontalScrollBarVisible(false);
    grdList->setColumns({
        TColumn(QStringLiteral("ID"), QStringLiteral("编号"))
            .withFooterText(QStringLiteral("合计"), Qt::AlignCenter)
            .withWidth(60),
        TColumn(QStringLiteral("Name"), QStringLiteral("名称"))
            .withFooterCount(Qt::AlignCenter)
            .withWidth(140),
        TColumn(QStringLiteral("Add"), QStringLiteral("位置 ")).withWidth(160),
        TColumn(QStringLiteral("Owner"), QStringLiteral("负责人")).withWidth(80),
        TColumn(QStringLiteral("Tel"), QStringLiteral("电话号码")).withWidth(110),
        TColumn(QStringLiteral("Note"), QStringLiteral("备注")),
    });
}

void TfrmCK::FormShow() {
    TfrmBaseGridEdit::FormShow();
    // Names, places, people and remarks take Chinese input; codes and numbers do not.
    for (int c = 0; c < grdList->columnCount(); ++c) {
        const QString field = grdList->column(c).fieldName;
        // Every column gets the flag set one way or the other, so any column other than these four
        // has Chinese input turned off.
        grdList->column(c).inputMethod = field == QLatin1String("Name") || field == QLatin1String("Add") ||
                                         field == QLatin1String("Owner") || field == QLatin1String("Note");
    }
    // The query opens after the base show and the column setup, so the grid is filled with its
    // final settings.
    AQryCK->open();
}

void TfrmCK::DataSetAfterInsert(TDataSet &ds) {
    TfrmBaseGridEdit::DataSetAfterInsert(ds);
    // The code comes from the Ck table, three digits wide, and is set right after the base has
    // inserted the row.
    ds.setValue(QStringLiteral("ID"), NextMasterCode(*AQryGlobal, QStringLiteral("Ck"), 3, true));
}

void TfrmCK::AQryCKNameChange(TDataSet &ds) {
    SetMnemonicCodes(ds);
}

void TfrmCK::btnPrintClick() {
    TfrmBaseGridEdit::btnPrintClick();
    // The base print runs first, then the Ck rows are printed through the "ckk" template.
    PrintDataSetList(this, QString::fromUtf8(kPrintCaption), QStringLiteral("ckk"), *AQryCK);
}
