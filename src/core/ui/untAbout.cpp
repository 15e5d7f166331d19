/*
 * Gathers the operating system, kernel, architecture, user, host and memory figures into text and
 * shows it in the about dialog, under an icon, a title and a vendor line. SystemInformationText
 * builds one line per item. The memory figure comes from PhysicalMemoryMB, which reads
 * /proc/meminfo, and the user name comes from the local password database.
 */
#include "untAbout.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QSysInfo>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

namespace {

// The full name of the logged-in user (the GECOS field), else the login name.
QString userName() {
    // When getpwuid finds no entry it returns null, and the USER environment variable is used
    // instead.
    if (const passwd *pw = getpwuid(getuid())) {
        // GECOS can hold comma-separated parts; only the first part, trimmed, is kept, so "Full
        // Name,Room,," gives "Full Name".
        const QString gecos = QString::fromLocal8Bit(pw->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
        return gecos.isEmpty() ? QString::fromLocal8Bit(pw->pw_name) : gecos;
    }
    return qEnvironmentVariable("USER");
}

} // namespace

qint64 PhysicalMemoryMB() {
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    // A file that cannot be opened, or one without a MemTotal line, gives 0.
    if (!meminfo.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // The pattern is static, so it is built once; MultilineOption lets ^ match at the start of
    // each line.
    static const QRegularExpression total(QStringLiteral("^MemTotal:\\s+(\\d+)\\s*kB"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = total.match(QString::fromLatin1(meminfo.readAll()));
    // kB is divided by 1024 and truncated: 16303412 kB gives 15921 MB.
    return m.hasMatch() ? m.captured(1).toLongLong() / 1024 : 0;
}

QString SystemInformationText() {
    QStringList lines;
    lines << QStringLiteral("操作系统: ") + QSysInfo::prettyProductName();
    lines << QStringLiteral("版本: ") + QSysInfo::kernelType() + QLatin1Char(' ') +
                 QSysInfo::kernelVersion() + QStringLiteral(" (") + QSysInfo::currentCpuArchitecture() +
                 QLatin1Char(')');
    lines << QStringLiteral("用户: ") + userName();
    lines << QStringLiteral("计算机: ") + QSysInfo::machineHostName();
    lines << QStringLiteral("物理内存: ") + QString::number(PhysicalMemoryMB()) + QStringLiteral(" MB");
    return lines.join(QLatin1Char('\n'));
}

TfrmAbout::TfrmAbout(QWidget *parent) : TfrmSimpleBase(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于软件"));

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgLogo"));
    // The picture is the style's standard computer icon at 64 by 64 pixels.
    picture->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));

    auto *title = new QLabel(QStringLiteral("Tesmar仓库管理系统V1.0"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont f = title->font();
    // The title uses the label's default font, 4 points larger and bold.
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    title->setFont(f);
    auto *vendor = new QLabel(QStringLiteral("Tesmar 软件工作室\n技术支持: Tesmar 技术支持"), this);
    vendor->setObjectName(QStringLiteral("lblVendor"));

    // The text is built once when the dialog is constructed and is not refreshed while it stays
    // open.
    auto *info = new QPlainTextEdit(SystemInformationText(), this);
    info->setObjectName(QStringLiteral("mmoSystemInfo"));
    info->setReadOnly(true);
    info->setMinimumSize(360, 110);

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *heading = new QVBoxLayout;
    heading->addWidget(title);
    heading->addWidget(vendor);
    auto *top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(heading, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);
    contentLayout()->addLayout(top);
    contentLayout()->addWidget(info);
    contentLayout()->addLayout(bottom);
}
