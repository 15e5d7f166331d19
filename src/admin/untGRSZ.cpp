/*
 * Builds the personal settings dialog and saves it. FormShow fills the input-method list, selects
 * the stopped-record colour and sets the background choice; pressing the custom button asks for a
 * picture file and keeps its path. OK writes input method, colour and background into the
 * operator's row with one update, and only when exactly one row changed does it update
 * OperatorInfo and the main window. The file dialog can be replaced through setPictureChooser,
 * held in a file-level function shared by every instance.
 */
#include "untGRSZ.h"

#include "untColors.h"
#include "untDb.h"
#include "untInputMethods.h"
#include "untMainWindow.h"
#include "untMessages.h"
#include "untRecords.h"
#include "untSettings.h"

#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include <exception>

namespace {

const char *const kPictureFilter = "JPEG Image File (*.jpg);;JPEG Image File (*.jpeg)";

// Empty unless setPictureChooser was called; when set, choosePicture uses it in place of
// QFileDialog.
TfrmGRSZ::PictureChooser g_chooser;

QString choosePicture(QWidget *parent, const QString &dir, const QString &filter) {
    if (g_chooser)
        return g_chooser(parent, dir, filter);
    return QFileDialog::getOpenFileName(parent, QStringLiteral("打开"), dir, filter);
}

// A text that ColorFromText cannot read gives a white swatch.
QIcon swatch(const QString &identifier) {
    QPixmap pixmap(24, 14);
    pixmap.fill(QColor(QRgb(ColorFromText(identifier).value_or(0xFFFFFF))));
    return QIcon(pixmap);
}

// The picture as JPEG data; empty when the file cannot be read as a picture.
QByteArray jpegOf(const QString &file) {
    QImage picture;
    if (!picture.load(file))
        return {};
    // Any readable picture format is re-encoded, so stored background bytes are JPEG whatever the
    // source file was.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "JPEG"))
        return {};
    return jpeg;
}

void tellResult(const QString &text, MsgIcon icon) {
    MessageBox(text, QStringLiteral("提示"), icon, mbOK, mbOK);
}

} // namespace

void TfrmGRSZ::setPictureChooser(PictureChooser chooser) {
    g_chooser = std::move(chooser);
}

TfrmGRSZ::TfrmGRSZ(QWidget *parent) : TfrmSimpleBase(parent) {
    setObjectName(QStringLiteral("frmGRSZ"));
    setWindowTitle(QStringLiteral("个人使用设置"));

    cbbIME = new QComboBox(this);
    cbbIME->setObjectName(QStringLiteral("cbbIME"));
    cbbColor = new QComboBox(this);
    cbbColor->setObjectName(QStringLiteral("cbbColor"));
    // Item text is the identifier itself, which SelectStopColor searches for.
    for (const QString &identifier : ColorIdentifiers())
        cbbColor->addItem(swatch(identifier), identifier);
    cbbColor->setMaxVisibleItems(16);

    auto *background = new QGroupBox(QStringLiteral("3、主窗口背景图片"), this);
    rbNoBackground = new QRadioButton(QStringLiteral("不使用"), background);
    rbNoBackground->setObjectName(QStringLiteral("rbNoBackground"));
    rbHaveBackground = new QRadioButton(QStringLiteral("自定义"), background);
    rbHaveBackground->setObjectName(QStringLiteral("rbHaveBackground"));
    auto *choices = new QHBoxLayout(background);
    choices->addWidget(rbNoBackground);
    choices->addWidget(rbHaveBackground);
    choices->addStretch();

    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnClose = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("1、默认输入法"), this), 0, 0);
    grid->addWidget(cbbIME, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("2、数据停用时显示表格行加重颜色"), this), 2, 0);
    grid->addWidget(cbbColor, 3, 0);
    grid->addWidget(background, 4, 0);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnClose);
    contentLayout()->addLayout(grid);
    contentLayout()->addLayout(buttons);
    cbbIME->setMinimumWidth(300);

    // The chooser opens on press; cancelling returns an empty path, which clears an earlier
    // choice.
    connect(rbHaveBackground, &QRadioButton::pressed, this,
            [this] { RunGuarded([this] { rbHaveBackgroundMouseDown(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmGRSZ::FormShow() {
    cbbIME->clear();
    cbbIME->addItems(InstalledInputMethods());
    // No selection when the operator has no input method or the stored one is not installed, since
    // findText returns -1.
    cbbIME->setCurrentIndex(OperatorInfo().IME.isEmpty() ? -1 : cbbIME->findText(OperatorInfo().IME));
    SelectStopColor();
    (HasBackground() ? rbHaveBackground : rbNoBackground)->setChecked(true);
}

void TfrmGRSZ::SelectStopColor() {
    QString stored;
    if (Database *db = Database::shared())
        stored = db->scalar(QStringLiteral("select StopColor from Operator where OperatorID = ?"),
                            {OperatorInfo().OperatorID})
                     .toString()
                     .trimmed();
    // The stored identifier when it still names the colour in use, else the colour's own text.
    QString identifier = ColorToText(OperatorInfo().StopColor);
    if (ColorFromText(stored) == OperatorInfo().StopColor)
        identifier = stored;
    // MatchFixedString matches without regard to case; an identifier not in the list is appended
    // with its swatch, so the colour in use can always be shown.
    int index = cbbColor->findText(identifier, Qt::MatchFixedString);
    if (index < 0) {
        cbbColor->addItem(swatch(identifier), identifier);
        index = cbbColor->count() - 1;
    }
    cbbColor->setCurrentIndex(index);
}

// The main window's picture decides when a main window exists; otherwise whether the operator's
// Background column is non-null.
bool TfrmGRSZ::HasBackground() const {
    if (const TfrmMainWindow *main = TfrmMainWindow::instance())
        return !main->desktopPicture().isNull();
    Database *db = Database::shared();
    return db && !db->scalar(QStringLiteral("select Background from Operator where OperatorID = ?"),
                             {OperatorInfo().OperatorID})
                      .isNull();
}

void TfrmGRSZ::rbHaveBackgroundMouseDown() {
    m_picture = choosePicture(this, ProgramDir(), QString::fromLatin1(kPictureFilter));
}

// Three background cases: no background sets the column to NULL; custom with a chosen file stores
// its JPEG bytes; custom with no file leaves the column untouched.
void TfrmGRSZ::btnOKClick() {
    const QString ime = cbbIME->currentText();
    const QString color = cbbColor->currentText();
    QString sql = QStringLiteral("update Operator set IME = ?, StopColor = ?");
    QVariantList values{ime, color};
    const bool removePicture = rbNoBackground->isChecked();
    QImage picture;
    if (removePicture) {
        sql += QStringLiteral(", Background = NULL");
    } else if (!m_picture.isEmpty()) {
        const QByteArray jpeg = jpegOf(m_picture);
        // The image shown in the main window is decoded from the same bytes that are stored; any
        // failure stops before the database is touched.
        if (jpeg.isEmpty() || !picture.loadFromData(jpeg, "JPEG")) {
            tellResult(QStringLiteral("图片文件无法读取!"), MsgIcon::Warning);
            return;
        }
        sql += QStringLiteral(", Background = ?");
        values << jpeg;
    }
    // Values follow the placeholder order: input method, colour, optional JPEG, then operator
    // code.
    sql += QStringLiteral(" where OperatorID = ?");
    values << OperatorInfo().OperatorID;

    bool written = false;
    try {
        if (Database *db = Database::shared())
            written = db->exec(sql, values).numRowsAffected() == 1;
    } catch (const std::exception &) {
        written = false;
    }
    if (!written) {
        tellResult(QStringLiteral("设置失败!"), MsgIcon::Warning);
        return;
    }

    // In-memory settings follow the row only after the write succeeded.
    OperatorInfo().IME = ime;
    OperatorInfo().StopColor = StopColorFromText(color);
    if (TfrmMainWindow *main = TfrmMainWindow::instance()) {
        // When removing, picture is null and clears the main window's picture; custom with no new
        // file leaves picture null and removePicture false, so the current picture stays.
        if (removePicture || !picture.isNull())
            main->setDesktopPicture(picture);
        main->update(); // rows of stopped records take the new colour
    }
    tellResult(QStringLiteral("设置成功!"), MsgIcon::Information);
    accept();
}
