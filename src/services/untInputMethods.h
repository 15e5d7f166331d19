#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The input methods this desktop offers, by the names their framework uses: the engines of
// fcitx5 or fcitx (their profile), else of IBus (its preloaded engines), else the keyboard layouts
// of the system ("us", "de(nodeadkeys)"). The operator's input method is stored as one of these
// names; a stored name the machine lacks is kept as text.

// The names on this machine, from the source in use (the system's, read once per run, unless a
// test set another).
QStringList InstalledInputMethods();

// Replaces where the list comes from and names its framework; an empty function restores the
// system's.
void setInputMethodSource(std::function<QStringList()> source, const QString &framework = QString());

// The framework whose names InstalledInputMethods() gives, for switching: "fcitx5", "fcitx",
// "ibus", or "xkb" for keyboard layouts; empty when none was found.
QString InputMethodFramework();

// Readers of the files and outputs the list comes from (exposed for tests).
namespace inputmethods {
// fcitx5 "profile": the Name of every [Groups/N/Items/M] section, in order, without repeats.
QStringList fromFcitx5Profile(const QString &text);
// fcitx 4 "profile": the enabled entries of EnabledIMList ("name:True,other:False").
QStringList fromFcitxProfile(const QString &text);
// The output of "gsettings get org.freedesktop.ibus.general preload-engines": ['a', 'b'].
QStringList fromIBusEngines(const QString &output);
// /etc/default/keyboard: XKBLAYOUT with XKBVARIANT, position by position, as "layout(variant)".
QStringList fromKeyboardDefaults(const QString &text);
} // namespace inputmethods
