/*
 * Tests the rule settings dialog `TfrmGsss`, the personal settings dialog `TfrmGRSZ`, and where
 * input methods are listed and switched. `GsssTest` checks the values loaded from the `Sys` table,
 * that a save writes every key in one go and rolls back on failure, and that `GSSSInfo` and newly
 * built grids pick up the decimals. `GrszTest` swaps the installed input-method source and the
 * picture chooser for stubs, and its `TearDown` restores them. The plain tests parse configuration
 * texts of the input frameworks and record the command the switcher would run when the focus
 * moves.
 */
#include "AdminTest.h"
#include "untColors.h"
#include "untDBCtrls.h"
#include "untDBGrid.h"
#include "untGRSZ.h"
#include "untGsss.h"
#include "untInputMethodSwitch.h"
#include "untInputMethods.h"
#include "untMainWindow.h"
#include "untSettings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

namespace {

// ---- rule settings ------------------------------------------------------------------------------

class GsssTest : public AdminTest {
protected:
    void TearDown() override {
        // Restores the real chooser so no later test calls a stub that captures this test's
        // locals.
        TfrmGsss::setDirectoryChooser(nullptr);
        AdminTest::TearDown();
    }
    QString sys(const char *key) { return SysRead(QString::fromLatin1(key)); }
    // The text a newly opened grid shows for a quantity of 2.5.
    QString newGridQuantityText() {
        // Builds a fresh dataset, source and grid each time so the current quantity decimals
        // apply. Cell (0, 0) holds the 2.5 inserted by the test.
        TDataSet ds;
        ds.setSql(QStringLiteral("select Qty from qtytest"));
        ds.open();
        TDataSource source;
        source.setDataSet(&ds);
        TDBGrid grid;
        grid.setDataSource(&source);
        grid.setColumns(
            {TColumn(QStringLiteral("Qty"), QStringLiteral("数量")).withFormat(FormatSource::Quantity)});
        return grid.model()->data(grid.model()->index(0, 0), Qt::DisplayRole).toString();
    }
};

TEST_P(GsssTest, ShowsTheLoadedRulesWritesThemAllAndNewGridsUseTheDecimals) {
    db().exec(QStringLiteral("create table qtytest (Qty float)"));
    db().exec(QStringLiteral("insert into qtytest (Qty) values (2.5)"));
    SysWrite(QStringLiteral("SLXSD"), QStringLiteral("2"));
    SysWrite(QStringLiteral("KCZXKD"), QStringLiteral("0"));
    SysWrite(QStringLiteral("SGXJKD"), QStringLiteral("0"));
    // Loads the cache again so that two quantity decimals turn 2.5 into "2.50".
    ReloadSettings();
    EXPECT_EQ(newGridQuantityText(), QStringLiteral("2.50"));

    TfrmGsss dialog;
    dialog.show();
    EXPECT_EQ(dialog.seSL->value(), 2);
    // The price decimals and `HKCCK` were never written, yet the dialog shows 2 and "是".
    EXPECT_EQ(dialog.seDJ->value(), 2);
    EXPECT_EQ(dialog.cbbHKCCK->currentText(), QStringLiteral("是"));
    EXPECT_EQ(dialog.cbbSGXJKD->currentText(), QStringLiteral("否"));
    EXPECT_EQ(dialog.cbbKCZXKD->currentText(), QStringLiteral("否"));
    // The `KCZXKD` combo is loaded but hidden.
    EXPECT_FALSE(dialog.cbbKCZXKD->isVisible());
    EXPECT_EQ(dialog.cbbKdmldj->currentIndex(), 1);

    dialog.seSL->setValue(0);
    dialog.seJE->setValue(4);
    dialog.cbbHKCCK->setCurrentIndex(1);
    dialog.cbbSGXJKD->setCurrentIndex(0);
    dialog.cbbKdmldj->setCurrentIndex(0);
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("设置成功!"));
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("提示"));

    // Every key is written, changed or not. Combo index 0 is stored as "-1" and index 1 as "0", as
    // `SGXJKD` and `HKCCK` show.
    const std::pair<const char *, const char *> stored[] = {
        {"SLXSD", "0"},   {"DJXSD", "2"},   {"JEXSD", "4"},   {"HKCCK", "0"},  {"KCZXKD", "0"},
        {"KCXXKD", "-1"}, {"SGXJKD", "-1"}, {"SDXJKD", "-1"}, {"KDMLDJ", "0"},
    };
    for (const auto &[key, value] : stored)
        EXPECT_EQ(sys(key), QString::fromLatin1(value)) << key;
    // In use at once: the cache, and the grids opened from now on.
    EXPECT_EQ(GSSSInfo().JEFormat, QStringLiteral("0.0000"));
    EXPECT_FALSE(GSSSInfo().HKCCK);
    // With no quantity decimals the new grid rounds 2.5 to "3".
    EXPECT_EQ(newGridQuantityText(), QStringLiteral("3"));
}

TEST_P(GsssTest, BackupDirectoryOnlyOnTheMachineHoldingTheDatabase) {
    QTemporaryDir chosen;
    // With this stored value the dialog shows the Backup folder under the program directory
    // instead.
    SysWrite(QStringLiteral("BackupDir"), QStringLiteral("/no/such/dir"));
    {
        TfrmGsss dialog;
        dialog.show();
        EXPECT_EQ(QDir::fromNativeSeparators(dialog.edtPath->text()),
                  ProgramDir() + QStringLiteral("Backup"));
        TfrmGsss::setDirectoryChooser([&](QWidget *, const QString &) { return chosen.path(); });
        // The browse button is an action named `edtPathButton` on the path field.
        dialog.findChild<QAction *>(QStringLiteral("edtPathButton"))->trigger();
        dialog.btnOK->click();
        EXPECT_EQ(sys("BackupDir"), chosen.path());
    }

    // From here the database is reached over the network, so this machine may not pick a backup
    // directory.
    DBLink().DBAdd = QString::fromUtf8(kLocationRemote);
    SysWrite(QStringLiteral("BackupDir"), QStringLiteral("/kept"));
    TfrmGsss dialog;
    dialog.show();
    EXPECT_TRUE(dialog.edtPath->text().isEmpty());
    bool asked = false;
    TfrmGsss::setDirectoryChooser([&](QWidget *, const QString &) {
        asked = true;
        return chosen.path();
    });
    dialog.findChild<QAction *>(QStringLiteral("edtPathButton"))->trigger();
    // The chooser is never called; the dialog shows a message instead.
    EXPECT_FALSE(asked);
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("由于您本机是作为客户端连接,因此无法执行本操作!"));
    dialog.btnOK->click();
    // OK leaves the stored directory untouched.
    EXPECT_EQ(sys("BackupDir"), QStringLiteral("/kept"));
}

TEST_P(GsssTest, FailingWriteIsReportedAndNothingIsKept) {
    if (isPostgres())
        db().exec(QStringLiteral("create function refuse() returns trigger language plpgsql as "
                                 "'begin raise exception ''refused''; end'"));
    // Refuses only the `JEXSD` key, so the keys written before it must be undone.
    db().exec(isPostgres()
                  ? QStringLiteral("create trigger no_jexsd before insert or update on Sys for each row "
                                   "when (new.SysName = 'JEXSD') execute function refuse()")
                  : QStringLiteral("create trigger no_jexsd before insert on Sys when new.SysName = 'JEXSD' "
                                   "begin select raise(abort, 'refused'); end"));
    TfrmGsss dialog;
    dialog.show();
    dialog.seSL->setValue(3);
    dialog.btnOK->click();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("设置失败!"));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(sys("SLXSD").isEmpty()); // the keys written before the failure are rolled back
    // The cache keeps its old value after the failed save.
    EXPECT_EQ(GSSSInfo().SLXSD, 0);
}

WARV_INSTANTIATE_BACKENDS(GsssTest);

// ---- personal settings --------------------------------------------------------------------------

class GrszTest : public AdminTest {
protected:
    void SetUp() override {
        AdminTest::SetUp();
        // Two installed engines, so the combo offers exactly these.
        setInputMethodSource([] { return QStringList{QStringLiteral("pinyin"), QStringLiteral("wbx")}; });
    }
    void TearDown() override {
        setInputMethodSource(nullptr);
        // Restores the real chooser so no later test calls a stub that captures this test's
        // locals.
        TfrmGRSZ::setPictureChooser(nullptr);
        AdminTest::TearDown();
    }
    QString jpegFile() {
        // A 40×30 picture saved under the test's own directory.
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString path = m_home.filePath(QStringLiteral("bg.jpg"));
        EXPECT_TRUE(picture.save(path, "JPEG"));
        return path;
    }
    // Reads the raw bytes stored for the administrator's background.
    QByteArray storedBackground() {
        return scalar(QStringLiteral("select Background from Operator where OperatorID = 'admin'"))
            .toByteArray();
    }
    // Opens the dialog, lets `change` act on it and presses "确定(&O)".
    void save(const std::function<void(TfrmGRSZ &)> &change) {
        TfrmGRSZ dialog;
        dialog.show();
        change(dialog);
        dialog.btnOK->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << testMessages().lastText().toStdString();
    }
};

TEST_P(GrszTest, InputMethodAndStopColourAreStoredAndTakenIntoUse) {
    struct Case {
        const char *stored;
        int selected;
    };
    // A stored engine that is installed is selected, here at index 1. An unknown or empty name
    // selects nothing (-1).
    for (const Case &c : {Case{"wbx", 1}, Case{"微软拼音", -1}, Case{"", -1}}) {
        OperatorInfo().IME = QString::fromUtf8(c.stored);
        TfrmGRSZ dialog;
        dialog.show();
        EXPECT_EQ(dialog.cbbIME->count(), 2);
        EXPECT_EQ(dialog.cbbIME->currentIndex(), c.selected) << c.stored;
    }

    // Stored as a colour value, and the dialog selects its identifier again.
    OperatorInfo().StopColor = StopColorFromText(QStringLiteral("clRed"));
    save([](TfrmGRSZ &d) {
        EXPECT_EQ(d.cbbColor->currentText(), QStringLiteral("clRed"));
        EXPECT_GE(d.cbbColor->findText(QStringLiteral("clBtnFace")), 0); // system colours are offered
        d.cbbIME->setCurrentIndex(0);
        d.cbbColor->setCurrentIndex(d.cbbColor->findText(QStringLiteral("clSkyBlue")));
    });
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("设置成功!"));
    EXPECT_EQ(scalar(QStringLiteral("select IME from Operator where OperatorID = 'admin'")).toString(),
              QStringLiteral("pinyin"));
    EXPECT_EQ(scalar(QStringLiteral("select StopColor from Operator where OperatorID = 'admin'")).toString(),
              QStringLiteral("clSkyBlue"));
    EXPECT_EQ(OperatorInfo().IME, QStringLiteral("pinyin"));
    // The session's stop colour changes with the save, not only the row.
    EXPECT_EQ(OperatorInfo().StopColor, 0xA6CAF0u);

    // The next time the stored identifier is selected again.
    TfrmGRSZ again;
    again.show();
    EXPECT_EQ(again.cbbColor->currentText(), QStringLiteral("clSkyBlue"));
}

TEST_P(GrszTest, BackgroundChoicesTakeEffectAtOnceAndCancelKeepsThePicture) {
    // The window is shown so its desktop picture can be checked after each save.
    TfrmMainWindow w;
    w.show();
    const QString file = jpegFile();

    save([&](TfrmGRSZ &d) {
        EXPECT_TRUE(d.rbNoBackground->isChecked());
        // Set while the dialog is open because the chooser runs when the "custom" button is
        // clicked. It checks that the dialog starts in the program directory and offers JPEG
        // files.
        TfrmGRSZ::setPictureChooser([&](QWidget *, const QString &dir, const QString &filter) {
            EXPECT_EQ(dir, ProgramDir());
            EXPECT_TRUE(filter.contains(QStringLiteral("*.jpeg")));
            return file;
        });
        QTest::mouseClick(d.rbHaveBackground, Qt::LeftButton);
        EXPECT_EQ(d.chosenPicture(), file);
    });
    const QByteArray first = storedBackground();
    QImage stored;
    // The stored bytes decode as the chosen JPEG, still 40×30.
    ASSERT_TRUE(stored.loadFromData(first, "JPEG"));
    EXPECT_EQ(stored.size(), QSize(40, 30));
    // The main window shows the new picture without reopening.
    EXPECT_EQ(w.desktopPicture().size(), QSize(40, 30));

    // "自定义" with the picture dialog cancelled: picture and field stay.
    save([&](TfrmGRSZ &d) {
        EXPECT_TRUE(d.rbHaveBackground->isChecked());
        TfrmGRSZ::setPictureChooser([](QWidget *, const QString &, const QString &) { return QString(); });
        QTest::mouseClick(d.rbHaveBackground, Qt::LeftButton);
        // A cancelled chooser leaves no new picture, so the save keeps the stored bytes.
        EXPECT_TRUE(d.chosenPicture().isEmpty());
    });
    EXPECT_EQ(storedBackground(), first);
    EXPECT_FALSE(w.desktopPicture().isNull());

    // Choosing no background clears the field to null and the window's picture.
    save([](TfrmGRSZ &d) { d.rbNoBackground->setChecked(true); });
    EXPECT_TRUE(
        scalar(QStringLiteral("select Background from Operator where OperatorID = 'admin'")).isNull());
    EXPECT_TRUE(w.desktopPicture().isNull());
}

TEST_P(GrszTest, FailingWriteIsReported) {
    OperatorInfo().OperatorID = QStringLiteral("nobody"); // no row to write
    TfrmGRSZ dialog;
    dialog.show();
    // The save reports failure and the dialog is not accepted.
    dialog.btnOK->click();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("设置失败!"));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

WARV_INSTANTIATE_BACKENDS(GrszTest);

// ---- where the list of input methods comes from ------------------------------------------------

TEST(InputMethodsTest, ReadsTheFrameworksConfigurationAndTheKeyboardLayouts) {
    using namespace inputmethods;
    // Only the `Name` of each `Items` entry is listed, not the group's name or its layout.
    EXPECT_EQ(fromFcitx5Profile(QStringLiteral("[Groups/0]\nName=Default\nDefault Layout=us\n"
                                               "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n"
                                               "[Groups/0/Items/1]\nName=pinyin\n"
                                               "[GroupOrder]\n0=Default\n")),
              (QStringList{QStringLiteral("keyboard-us"), QStringLiteral("pinyin")}));
    // Only entries flagged True are listed, in their order; "shuangpin" is dropped.
    EXPECT_EQ(
        fromFcitxProfile(QStringLiteral("[Profile]\nEnabledIMList=fcitx-keyboard-us:True,pinyin:True,"
                                        "shuangpin:False,wbx:True\n")),
        (QStringList{QStringLiteral("fcitx-keyboard-us"), QStringLiteral("pinyin"), QStringLiteral("wbx")}));
    EXPECT_EQ(fromIBusEngines(QStringLiteral("['xkb:us::eng', 'libpinyin']\n")),
              (QStringList{QStringLiteral("xkb:us::eng"), QStringLiteral("libpinyin")}));
    // An empty typed array gives an empty list.
    EXPECT_TRUE(fromIBusEngines(QStringLiteral("@as []\n")).isEmpty());
    // Layouts and variants pair by position: an empty variant gives the bare layout, otherwise
    // "layout(variant)".
    EXPECT_EQ(fromKeyboardDefaults(QStringLiteral("XKBMODEL=\"pc105\"\nXKBLAYOUT=\"us,de\"\n"
                                                  "XKBVARIANT=\",nodeadkeys\"\n")),
              (QStringList{QStringLiteral("us"), QStringLiteral("de(nodeadkeys)")}));
    EXPECT_TRUE(fromKeyboardDefaults(QString()).isEmpty());

    // An installed source takes the place of the frameworks' own lists.
    setInputMethodSource([] { return QStringList{QStringLiteral("x")}; });
    EXPECT_EQ(InstalledInputMethods(), QStringList{QStringLiteral("x")});
    setInputMethodSource(nullptr);
}

} // namespace

namespace {

TEST(InputMethodsTest, FocusedChineseInputSwitchesTheFrameworkToTheOperatorsEngine) {
    struct Case {
        const char *framework;
        const char *program;
        QStringList arguments;
    };
    const Case cases[] = {
        {"fcitx5", "fcitx5-remote", {QStringLiteral("-s"), QStringLiteral("pinyin")}},
        {"ibus", "ibus", {QStringLiteral("engine"), QStringLiteral("pinyin")}},
        {"xkb", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.framework);
        // The second argument names the framework whose command the switcher uses.
        setInputMethodSource([] { return QStringList{QStringLiteral("pinyin")}; },
                             QString::fromLatin1(c.framework));
        QList<imeswitch::Command> ran;
        // Commands are recorded instead of started.
        imeswitch::setRunner([&](const imeswitch::Command &command) { ran << command; });
        // Forgets the engine last switched to, so each case starts fresh.
        imeswitch::reset();
        OperatorInfo().IME = QStringLiteral("pinyin");
        QLineEdit chinese, code, missing;
        SetOperatorInputMethod(&chinese);
        SetInputMethodOff(&code);
        missing.setAttribute(Qt::WA_InputMethodEnabled, true);
        missing.setProperty("inputMethodName", QStringLiteral("-s;rm")); // not installed: never passed on
        // The order is: a field with input off, a field naming an engine that is not installed,
        // then the Chinese field twice.
        for (QWidget *w : {static_cast<QWidget *>(&code), static_cast<QWidget *>(&missing),
                           static_cast<QWidget *>(&chinese), static_cast<QWidget *>(&chinese)})
            imeswitch::focusChanged(w);
        // The keyboard-only framework has no command, so nothing is run.
        if (*c.program == 0) {
            EXPECT_TRUE(ran.isEmpty());
            continue;
        }
        ASSERT_EQ(ran.size(), 1); // once, not again for the same engine
        EXPECT_EQ(ran[0].program, QString::fromLatin1(c.program));
        EXPECT_EQ(ran[0].arguments, c.arguments);
    }
    // Restores the real runner and source and clears the operator for later tests.
    imeswitch::setRunner(nullptr);
    setInputMethodSource(nullptr);
    OperatorInfo() = TOperatorInfo();
}

} // namespace
