#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Puts the operator's input method into use when a text input that takes Chinese gets the focus:
// inputs given the operator's input method carry its name (property "inputMethodName"); on focus
// the desktop's input method framework is asked to switch to that engine. Keyboard layouts alone
// (no framework) are not switched: a layout change there holds for the whole session.
namespace imeswitch {

// Starts following the focus of the application's widgets; once per program.
void install();

// The command that switches the framework to the engine, or an empty program when the framework
// cannot switch or the engine is not one of `installed`.
struct Command {
    QString program;
    QStringList arguments;
};
Command switchCommand(const QString &framework, const QString &engine, const QStringList &installed);

// What runs the command (detached by default); tests install their own.
void setRunner(std::function<void(const Command &)> runner);

// The switch for a widget that got the focus: runs the command when the widget names an input
// method other than the one switched to last. Exposed for tests.
void focusChanged(QWidget *now);
// Forgets the last switch (tests).
void reset();

} // namespace imeswitch
