/*
 * Builds the rules dialog: decimal places for quantity, unit price and money, yes/no rules for
 * making out documents, the default unit price and the default backup directory. FormShow copies
 * the loaded GSSSInfo values into the controls; OK writes every value back with SysWrite inside
 * one transaction and, only on success, calls ReloadSettings. The backup directory is shown,
 * chosen and saved only when DBLink is local. The directory dialog can be replaced through
 * setDirectoryChooser, held in a file-level function.
 */
#include "untGsss.h"

#include "untDb.h"
#include "untMessages.h"
#include "untRecords.h"
#include "untSettings.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>

#include <exception>

namespace {

// Empty unless setDirectoryChooser was called; when set, chooseDirectory uses it in place of
// QFileDialog.
TfrmGsss::DirectoryChooser g_chooser;

QString chooseDirectory(QWidget *parent, const QString &start) {
    if (g_chooser)
        return g_chooser(parent, start);
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("选择路径"), start);
}

QSpinBox *decimals(const char *name, QWidget *parent) {
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    // Decimal places are limited to 0 to 4.
    spin->setRange(0, 4);
    return spin;
}

QComboBox *yesNo(const char *name, QWidget *parent) {
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    // Index 0 means yes and 1 means no; setYesNo and yesNoText rely on this order.
    combo->addItems({QStringLiteral("是"), QStringLiteral("否")});
    return combo;
}

void setYesNo(QComboBox *combo, bool yes) {
    combo->setCurrentIndex(yes ? 0 : 1);
}

QString yesNoText(const QComboBox *combo) {
    return BoolToText(combo->currentIndex() == 0);
}

} // namespace

void TfrmGsss::setDirectoryChooser(DirectoryChooser chooser) {
    g_chooser = std::move(chooser);
}

TfrmGsss::TfrmGsss(QWidget *parent) : TfrmSimpleBase(parent) {
    setObjectName(QStringLiteral("frmGsss"));
    setWindowTitle(QStringLiteral("规则设置"));

    pcSettings = new QTabWidget(this);
    pcSettings->setObjectName(QStringLiteral("pcSettings"));
    auto *page = new QWidget(pcSettings);
    pcSettings->addTab(page, QStringLiteral("设置"));
    auto *grid = new QGridLayout(page);
    int row = 0;
    // Each helper puts the label in column 0 and the control in column 1, then moves row down by
    // one.
    const auto spinRow = [&](const char *label, QSpinBox *spin) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), page), row, 0);
        auto *line = new QHBoxLayout;
        line->addWidget(spin);
        line->addWidget(new QLabel(QStringLiteral("位"), page));
        line->addStretch();
        grid->addLayout(line, row++, 1);
    };
    // Returns the caption so a caller can hide it.
    const auto comboRow = [&](const char *label, QComboBox *combo) {
        auto *caption = new QLabel(QString::fromUtf8(label), page);
        grid->addWidget(caption, row, 0);
        grid->addWidget(combo, row++, 1);
        return caption;
    };
    spinRow("数量保留小数点后", seSL = decimals("seSL", page));
    spinRow("单价保留小数点后", seDJ = decimals("seDJ", page));
    spinRow("金额保留小数点后", seJE = decimals("seJE", page));
    comboRow("允许物品负库存出库", cbbHKCCK = yesNo("cbbHKCCK", page));
    comboRow("允许高于最高入库价开单", cbbSGXJKD = yesNo("cbbSGXJKD", page));
    comboRow("允许低于最低出库价开单", cbbSDXJKD = yesNo("cbbSDXJKD", page));
    // Kept out of sight; their values are written back as loaded.
    comboRow("允许高于库存上限时开单", cbbKCZXKD = yesNo("cbbKCZXKD", page))->setVisible(false);
    comboRow("允许低于库存下限时开单", cbbKCXXKD = yesNo("cbbKCXXKD", page))->setVisible(false);
    // The combos are hidden as well as their captions, yet still filled by FormShow and written by
    // WriteSettings.
    cbbKCZXKD->setVisible(false);
    cbbKCXXKD->setVisible(false);
    cbbKdmldj = new QComboBox(page);
    cbbKdmldj->setObjectName(QStringLiteral("cbbKdmldj"));
    // The index is stored as the KDMLDJ value: 0 for last transaction's price, 1 for the price set
    // in item information.
    cbbKdmldj->addItems({QStringLiteral("上次成交的单价"), QStringLiteral("物品信息所设置的单价")});
    comboRow("开单时物品单价默认为", cbbKdmldj);

    edtPath = new QLineEdit(this);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    // Read-only; only the browse action changes the path.
    edtPath->setReadOnly(true);
    QAction *browse =
        edtPath->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browse->setObjectName(QStringLiteral("edtPathButton"));
    connect(browse, &QAction::triggered, this, [this] { RunGuarded([this] { edtPathButtonClick(); }); });
    auto *pathLine = new QHBoxLayout;
    pathLine->addWidget(new QLabel(QStringLiteral("备份数据默认目录"), this));
    pathLine->addWidget(edtPath, 1);

    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnClose = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnClose);

    contentLayout()->addWidget(pcSettings);
    contentLayout()->addLayout(pathLine);
    contentLayout()->addLayout(buttons);
    edtPath->setMinimumWidth(320);

    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmGsss::FormShow() {
    const TGSSSInfo &rules = GSSSInfo();
    seSL->setValue(rules.SLXSD);
    seDJ->setValue(rules.DJXSD);
    seJE->setValue(rules.JEXSD);
    setYesNo(cbbHKCCK, rules.HKCCK);
    setYesNo(cbbSGXJKD, rules.SGXJKD);
    setYesNo(cbbSDXJKD, rules.SDXJKD);
    setYesNo(cbbKCZXKD, rules.KCZXKD);
    setYesNo(cbbKCXXKD, rules.KCXXKD);
    cbbKdmldj->setCurrentIndex(rules.KDMLDJ);
    // On a client connection the path field stays empty.
    if (!DBLink().isLocal())
        return;
    QString dir = SysRead(QString::fromLatin1(SysKey::BackupDir));
    // Falls back to the program's Backup directory when nothing is stored or the stored path is
    // not an existing directory.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = ProgramDir() + QStringLiteral("Backup");
    edtPath->setText(QDir::toNativeSeparators(dir));
}

void TfrmGsss::edtPathButtonClick() {
    // Client connections get a message and no dialog.
    if (!DBLink().isLocal()) {
        MessageBox(QStringLiteral("由于您本机是作为客户端连接,因此无法执行本操作!"), QStringLiteral("提示"),
                   MsgIcon::Information, mbOK, mbOK);
        return;
    }
    const QString chosen = chooseDirectory(this, edtPath->text());
    // A cancelled dialog returns empty and leaves the path as it was.
    if (!chosen.isEmpty())
        edtPath->setText(QDir::toNativeSeparators(chosen));
}

// Pairs each SysKey with its text value; returns false with no shared database, on the first
// failed SysWrite, or on an exception, each before commit.
bool TfrmGsss::WriteSettings() {
    const std::pair<const char *, QString> values[] = {
        {SysKey::SLXSD, QString::number(seSL->value())},
        {SysKey::DJXSD, QString::number(seDJ->value())},
        {SysKey::JEXSD, QString::number(seJE->value())},
        {SysKey::HKCCK, yesNoText(cbbHKCCK)},
        {SysKey::KCZXKD, yesNoText(cbbKCZXKD)},
        {SysKey::KCXXKD, yesNoText(cbbKCXXKD)},
        {SysKey::SGXJKD, yesNoText(cbbSGXJKD)},
        {SysKey::SDXJKD, yesNoText(cbbSDXJKD)},
        {SysKey::KDMLDJ, QString::number(cbbKdmldj->currentIndex())},
    };
    Database *db = Database::shared();
    if (!db)
        return false;
    try {
        Transaction tx(*db);
        for (const auto &[key, value] : values)
            if (!SysWrite(QString::fromLatin1(key), value))
                return false;
        // The backup directory is written with forward slashes and only on a local connection.
        if (DBLink().isLocal() &&
            !SysWrite(QString::fromLatin1(SysKey::BackupDir), QDir::fromNativeSeparators(edtPath->text())))
            return false;
        tx.commit();
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

void TfrmGsss::btnOKClick() {
    if (!WriteSettings()) {
        MessageBox(QStringLiteral("设置失败!"), QStringLiteral("提示"), MsgIcon::Warning, mbOK, mbOK);
        return;
    }
    // ReloadSettings runs only after a successful write, so the in-memory rules match what was
    // stored.
    ReloadSettings();
    MessageBox(QStringLiteral("设置成功!"), QStringLiteral("提示"), MsgIcon::Information, mbOK, mbOK);
    accept();
}
