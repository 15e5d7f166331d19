/*
 * Finds the desktop's input method names by trying, in order, the fcitx5 profile, the fcitx
 * profile, IBus's preloaded engines through gsettings, then /etc/default/keyboard. The first
 * non-empty result wins, and its framework name is recorded. The system list is built once per run
 * in a function-local static. A source installed with setInputMethodSource takes precedence for
 * both the list and the framework. The parsers are plain text functions with no state.
 */
#include "untInputMethods.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// When set, g_source and g_sourceFramework replace the system's list and framework. g_framework is
// filled as a side effect of systemInputMethods.
std::function<QStringList()> g_source;
QString g_framework;
QString g_sourceFramework;

QString readText(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QString configDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// The value of `key=value` lines of an ini-like or shell file, quotes removed.
QString valueOf(const QString &line) {
    // Without "=", indexOf gives -1 and the whole line is taken. Quotes are removed only when both
    // ends match: Name="pinyin" gives pinyin, but "a' stays unchanged.
    QString v = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
        v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

void addOnce(QStringList &list, const QString &name) {
    if (!name.isEmpty() && !list.contains(name))
        list << name;
}

QString ibusPreloadEngines() {
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    // Without gsettings, IBus yields nothing and the search moves on to the keyboard layouts.
    if (gsettings.isEmpty())
        return {};
    QProcess p;
    p.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.freedesktop.ibus.general"),
                        QStringLiteral("preload-engines")});
    // Waits at most 2000 ms. A process that hangs is killed, and a non-zero exit gives no engines.
    if (!p.waitForFinished(2000) || p.exitCode() != 0) {
        p.kill();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList systemInputMethods() {
    struct Found {
        const char *framework;
        QStringList names;
    };
    // Both profiles are read before either is checked; the array order makes fcitx5 win over
    // fcitx.
    const Found candidates[] = {
        {"fcitx5",
         inputmethods::fromFcitx5Profile(readText(configDir() + QStringLiteral("/fcitx5/profile")))},
        {"fcitx", inputmethods::fromFcitxProfile(readText(configDir() + QStringLiteral("/fcitx/profile")))},
    };
    for (const Found &c : candidates)
        if (!c.names.isEmpty()) {
            g_framework = QString::fromLatin1(c.framework);
            return c.names;
        }
    if (QStringList ibus = inputmethods::fromIBusEngines(ibusPreloadEngines()); !ibus.isEmpty()) {
        g_framework = QStringLiteral("ibus");
        return ibus;
    }
    const QStringList layouts =
        inputmethods::fromKeyboardDefaults(readText(QStringLiteral("/etc/default/keyboard")));
    // The framework stays empty when no source gave any names.
    g_framework = layouts.isEmpty() ? QString() : QStringLiteral("xkb");
    return layouts;
}

// The system's list, read once per run (it needs a process start for IBus).
const QStringList &systemList() {
    // The static runs systemInputMethods once, on first use, which also sets g_framework.
    static const QStringList list = systemInputMethods();
    return list;
}

} // namespace

QStringList InstalledInputMethods() {
    return g_source ? g_source() : systemList();
}

void setInputMethodSource(std::function<QStringList()> source, const QString &framework) {
    g_source = std::move(source);
    g_sourceFramework = framework;
}

QString InputMethodFramework() {
    if (g_source)
        return g_sourceFramework;
    // Called only for its side effect, so g_framework is filled even when no list has been asked
    // for yet.
    systemList();
    return g_framework;
}

namespace inputmethods {

QStringList fromFcitx5Profile(const QString &text) {
    // Any section header other than an item header ends item mode, so only Name keys under headers
    // like [Groups/0/Items/1] count.
    static const QRegularExpression itemSection(QStringLiteral("^\\[Groups/\\d+/Items/\\d+\\]$"));
    QStringList names;
    bool inItem = false;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inItem = itemSection.match(line).hasMatch();
            continue;
        }
        // The key is the text before the first "=".
        if (inItem && line.section(QLatin1Char('='), 0, 0).trimmed() == QLatin1String("Name"))
            addOnce(names, valueOf(line));
    }
    return names;
}

QStringList fromFcitxProfile(const QString &text) {
    QStringList names;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.section(QLatin1Char('='), 0, 0).trimmed() != QLatin1String("EnabledIMList"))
            continue;
        for (const QString &entry : valueOf(line).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const qsizetype colon = entry.lastIndexOf(QLatin1Char(':'));
            // colon > 0 requires a non-empty name: "pinyin:True,keyboard-us:False" gives only
            // "pinyin".
            if (colon > 0 &&
                entry.mid(colon + 1).trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                addOnce(names, entry.left(colon).trimmed());
        }
    }
    return names;
}

QStringList fromIBusEngines(const QString &output) {
    // Every single-quoted string counts: "['xkb:us::eng', 'libpinyin']" gives both. An empty '' is
    // dropped by addOnce.
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    QStringList names;
    for (auto it = quoted.globalMatch(output); it.hasNext();)
        addOnce(names, it.next().captured(1));
    return names;
}

QStringList fromKeyboardDefaults(const QString &text) {
    QStringList layouts;
    QStringList variants;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        // A later line overrides an earlier one with the same key.
        if (key == QLatin1String("XKBLAYOUT"))
            layouts = valueOf(line).split(QLatin1Char(','));
        else if (key == QLatin1String("XKBVARIANT"))
            variants = valueOf(line).split(QLatin1Char(','));
    }
    QStringList names;
    for (int i = 0; i < layouts.size(); ++i) {
        const QString layout = layouts.at(i).trimmed();
        // value() gives an empty variant past the end of the list: XKBLAYOUT="us,de" with
        // XKBVARIANT=",nodeadkeys" gives "us" and "de(nodeadkeys)".
        const QString variant = variants.value(i).trimmed();
        if (!layout.isEmpty())
            addOnce(names,
                    variant.isEmpty() ? layout : layout + QLatin1Char('(') + variant + QLatin1Char(')'));
    }
    return names;
}

} // namespace inputmethods
