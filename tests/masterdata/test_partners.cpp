/*
 * Exercises the partner list, editor and picker. Each partner has a kind of 客户 or 供应商 and a
 * four-digit ID. Tests seed rows with addPartner and drive the screens by calling handlers and
 * firing delays directly. Results are read from the master queries, the Client table and a
 * HeaderScreen whose header record receives the chosen partner.
 */
#include "MasterDataTest.h"
#include "untClientEdit.h"
#include "untClientList.h"
#include "untPickClient.h"

#include <QPointer>
#include <QTest>

namespace {

class PartnerTest : public MasterDataScreenTest {};

// IDs share one counter across both kinds: after 0001 and 0002 of different kinds the next is
// 0003, and A001 is not counted. Without a kind filter a new partner has a null Type and the kind
// box shows nothing (-1). Filtering on index 2 lists only 供应商 rows, and a new partner then starts
// with that kind.
TEST_P(PartnerTest, CodesAreFourDigitsSharedByBothKindsAndTheFilterPresetsTheKind) {
    QPointer<TfrmClientList> list = open<TfrmClientList>();
    TfrmClientEdit *editor = list->OpenEditor(TfrmEditorBase::omNew);
    EXPECT_EQ(editor->AQryMaster->value(QStringLiteral("ID")).toString(), QStringLiteral("0001"));
    EXPECT_TRUE(editor->AQryMaster->value(QStringLiteral("Type")).isNull());
    EXPECT_EQ(editor->edtKind->currentIndex(), -1);
    delete editor;
    addPartner("0001", "客户", "甲");
    addPartner("0002", "供应商", "乙");
    addPartner("A001", "供应商", "丙");
    list->cbbClientKind->setCurrentIndex(2);
    // Calling the change handler after setCurrentIndex applies the kind filter to the list.
    list->cbbClientKindChange();
    EXPECT_EQ(idsOf(*list->AQryMaster), QStringList({"0002", "A001"}));
    editor = list->OpenEditor(TfrmEditorBase::omNew);
    EXPECT_EQ(editor->AQryMaster->value(QStringLiteral("ID")).toString(), QStringLiteral("0003"));
    EXPECT_EQ(editor->AQryMaster->value(QStringLiteral("Type")).toString(), QStringLiteral("供应商"));
}

// A save without a short name shows two messages, a general failure and then the field-specific
// one, and writes nothing. Once the name and address are typed, 0002 is saved with Creator set and
// is listed, while the stopped 0001 stays hidden.
TEST_P(PartnerTest, ARefusedSaveNamesTheMissingFieldAndSavedPartnersAreListed) {
    addPartner("0001", "客户", "甲", true);
    QPointer<TfrmClientList> list = open<TfrmClientList>();
    EXPECT_TRUE(idsOf(*list->AQryMaster).isEmpty()); // stopped partners are left out
    TfrmClientEdit *editor = list->OpenEditor(TfrmEditorBase::omNew);
    editor->edtKind->choose(QStringLiteral("客户"));
    editor->btnPost->trigger();
    // Makes sure there are enough messages before the second-to-last one is read by index.
    ASSERT_GE(testMessages().shown().size(), 2);
    EXPECT_EQ(testMessages().shown().at(testMessages().shown().size() - 2).text,
              QStringLiteral("保存数据失败!"));
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("简称不能为空!"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Client")).toInt(), 1);

    editor->edtName->setText(QStringLiteral("王记商行"));
    emit editor->edtName->textEdited(editor->edtName->text());
    EXPECT_EQ(editor->edtPYJM->text(), GetHZPY(QStringLiteral("王记商行")));
    editor->edtAdd->setText(QStringLiteral("北京路1号"));
    emit editor->edtAdd->textEdited(editor->edtAdd->text());
    editor->btnPost->trigger();
    EXPECT_EQ(scalar(QStringLiteral("select [Add] from Client where ID = '0002'")).toString(),
              QStringLiteral("北京路1号"));
    EXPECT_EQ(scalar(QStringLiteral("select Creator from Client where ID = '0002'")).toString(),
              QStringLiteral("测试员"));
    EXPECT_EQ(idsOf(*list->AQryMaster), QStringList({"0002"}));
}

TEST_P(PartnerTest, ViewingMakesBothPagesReadOnlyAndEnterInTheAddressMovesOn) {
    addPartner("0001", "客户", "甲");
    QPointer<TfrmClientList> list = open<TfrmClientList>();
    QPointer<TfrmClientEdit> viewer = list->OpenEditor(TfrmEditorBase::omView);
    EXPECT_EQ(viewer->caption(), QStringLiteral("往来单位[甲]"));
    for (TDBControl *c :
         std::initializer_list<TDBControl *>{viewer->edtFullName, viewer->edtAdd, viewer->edtBankName,
                                             viewer->edtNote, viewer->edtPYJM, viewer->edtWBJM})
        EXPECT_TRUE(c->controlReadOnly());
    // The same short name in a caption: the open editor comes to the front, nothing else opens.
    EXPECT_EQ(list->OpenEditor(TfrmEditorBase::omEdit), viewer.data());
    delete viewer.data();

    QPointer<TfrmClientEdit> editor = list->OpenEditor(TfrmEditorBase::omEdit);
    EXPECT_FALSE(editor->edtAdd->controlReadOnly());
    EXPECT_EQ(editor->pc1->currentWidget(), editor->tsBase);
    // The editor's window is made active first, because hasFocus reports true only for a widget in
    // the active window.
    QApplication::setActiveWindow(editor->window());
    editor->edtAdd->setFocus();
    // Return in the address field moves to the other page and puts focus on the bank name.
    QTest::keyClick(editor->edtAdd, Qt::Key_Return);
    EXPECT_EQ(editor->pc1->currentWidget(), editor->tsOther);
    EXPECT_TRUE(editor->edtBankName->hasFocus());
}

// A document editor stand-in whose header takes the chosen partner.
class HeaderScreen : public TfrmBase {
public:
    // Opens the WlrkMaster query on ID none, so it has no rows, and appends one record so the
    // picker has a current header record to write the chosen partner into.
    HeaderScreen() {
        header = new TDataSet(this);
        header->setSql(QStringLiteral("select * from WlrkMaster where ID = ?"), {QStringLiteral("none")});
        header->setCachedUpdates(true);
        dsMaster = new TDataSource(this);
        dsMaster->setObjectName(QStringLiteral("dsMaster"));
        dsMaster->setDataSet(header);
        header->open();
        header->append();
    }
    TDataSet *header;
    TDataSource *dsMaster;
};

// The supplier picker lists both suppliers, including the stopped one, and leaves the customer
// out. Typed _ and % match literally, finding only 丙_100%. A search by initials narrows the list
// to 0002, and OK writes it into SupplierID and closes the picker. TargetField maps CKTHDKH to
// ClientID.
TEST_P(PartnerTest, ThePickerWritesTheChosenSupplierIntoItsDocument) {
    addPartner("0001", "客户", "甲");
    addPartner("0002", "供应商", "乙方商行");
    addPartner("0003", "供应商", "丙_100%", true);
    QPointer<HeaderScreen> document = open<HeaderScreen>();
    const QString caption = QStringLiteral("选择供应商-入库单");
    QPointer<TfrmPickClient> picker =
        TfrmPickClient::Open(document, caption, QStringLiteral("RKDGYS"), QStringLiteral("供应商"));
    EXPECT_EQ(idsOf(*picker->AQryMaster), QStringList({"0002", "0003"})); // stopped ones too
    EXPECT_EQ(TfrmPickClient::Open(document, caption, QStringLiteral("RKDGYS"), QStringLiteral("供应商")),
              picker.data());
    for (const char *text : {"_1", "0%"}) {
        picker->edtValue->setText(QString::fromLatin1(text));
        picker->valueDelay->runNow();
        EXPECT_EQ(idsOf(*picker->AQryMaster), QStringList({"0003"})) << text;
    }
    picker->edtValue->setText(QStringLiteral("zzz"));
    picker->valueDelay->runNow();
    // With the list empty after zzz, a double click neither chooses anything nor closes the
    // picker.
    picker->grdList->handleDoubleClick(); // an empty list: nothing happens
    EXPECT_FALSE(picker.isNull());
    picker->edtValue->clear();
    picker->valueDelay->runNow();
    EXPECT_EQ(idsOf(*picker->AQryMaster).size(), 2);
    picker->edtValue->setText(GetHZPY(QStringLiteral("乙方商行")).toLower());
    picker->valueDelay->runNow();
    picker->btnOKClick();
    settle();
    EXPECT_TRUE(picker.isNull());
    EXPECT_EQ(document->header->value(QStringLiteral("SupplierID")).toString(), QStringLiteral("0002"));
    EXPECT_EQ(TfrmPickClient::TargetField(QStringLiteral("CKTHDKH")), QStringLiteral("ClientID"));
}

WARV_INSTANTIATE_BACKENDS(PartnerTest);

} // namespace
