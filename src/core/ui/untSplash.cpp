/*
 * Builds a fixed 480×300 borderless splash window with three white labels in a vertical layout,
 * and paints its own background: a diagonal blue gradient, rows of faint boxes and a thin frame.
 * showAndPaint centres the window on the primary screen, shows and repaints it, then runs pending
 * events so it is visible before start-up work blocks the thread. statusText reads the status
 * label back by its object name.
 */
#include "untSplash.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {
const char *const kStartingText = "正在启动";
}

TfrmSplash::TfrmSplash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("欢迎使用"));
    setFixedSize(480, 300);

    auto *title = new QLabel(QStringLiteral("Tesmar仓库管理系统"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSize(24);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);

    auto *version = new QLabel(QStringLiteral("V1.0"), this);
    version->setAlignment(Qt::AlignCenter);

    auto *status = new QLabel(QString::fromUtf8(kStartingText), this);
    status->setObjectName(QStringLiteral("lblStatus"));
    status->setAlignment(Qt::AlignRight | Qt::AlignBottom);

    // Labels draw their text in the palette's WindowText colour, so each is set to white to stand
    // out on the dark gradient painted below.
    for (QLabel *label : {title, version, status}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(p);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    // The 2:3 stretches place the title and version about two fifths down the free height and push
    // the status label to the bottom.
    layout->addStretch(2);
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addStretch(3);
    layout->addWidget(status);
}

QString TfrmSplash::statusText() const {
    // Finds the label by the object name set in the constructor, so renaming lblStatus there
    // breaks this lookup.
    return findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
}

void TfrmSplash::showAndPaint() {
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    repaint();
    // Let the window system map and draw the window before start-up blocks the thread.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmSplash::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QLinearGradient sky(rect().topLeft(), rect().bottomRight());
    sky.setColorAt(0.0, QColor(0x1F, 0x4E, 0x8C));
    sky.setColorAt(1.0, QColor(0x0B, 0x24, 0x47));
    painter.fillRect(rect(), sky);

    // Shelves of a store room, drawn as the splash picture.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 28));
    for (int row = 0; row < 3; ++row)
        for (int box = 0; box < 6; ++box)
            painter.drawRect(40 + box * 68, 200 + row * 26 - (box % 2) * 6, 56, 20 + (box % 2) * 6);
    painter.setPen(QPen(QColor(255, 255, 255, 60), 2));
    // The inset keeps the 2-pixel pen inside the widget on every side.
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}
