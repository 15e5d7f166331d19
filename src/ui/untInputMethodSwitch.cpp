/*
 * Switches the desktop input method when the focus lands on a widget that names an engine. install
 * hooks the application's focus signal to focusChanged, which builds a framework command through
 * switchCommand and hands it to the runner. g_current holds the engine switched to last, so moving
 * between inputs with the same engine runs nothing, and reset clears it.
 */
#include "untInputMethodSwitch.h"

#include "untInputMethods.h"

#include <QApplication>
#include <QProcess>
#include <QVariant>
#include <QWidget>

namespace imeswitch {
namespace {

std::function<void(const Command &)> g_runner;
QString g_current;

void runDetached(const Command &command) {
    QProcess::startDetached(command.program, command.arguments);
}

} // namespace

Command switchCommand(const QString &framework, const QString &engine, const QStringList &installed) {
    if (engine.isEmpty() || !installed.contains(engine))
        return {};
    if (framework == QLatin1String("fcitx5"))
        return {QStringLiteral("fcitx5-remote"), {QStringLiteral("-s"), engine}};
    if (framework == QLatin1String("fcitx"))
        return {QStringLiteral("fcitx-remote"), {QStringLiteral("-s"), engine}};
    if (framework == QLatin1String("ibus"))
        return {QStringLiteral("ibus"), {QStringLiteral("engine"), engine}};
    return {};
}

void setRunner(std::function<void(const Command &)> runner) {
    g_runner = std::move(runner);
}

void reset() {
    g_current.clear();
}

void focusChanged(QWidget *now) {
    if (!now || !now->testAttribute(Qt::WA_InputMethodEnabled))
        return;
    const QString engine = now->property("inputMethodName").toString();
    if (engine.isEmpty() || engine == g_current)
        return;
    const Command command = switchCommand(InputMethodFramework(), engine, InstalledInputMethods());
    if (command.program.isEmpty())
        return;
    // Recorded only once a command exists, so an uninstalled engine or an unknown framework is
    // tried again on the next focus.
    g_current = engine;
    (g_runner ? g_runner : runDetached)(command);
}

void install() {
    QObject::connect(qApp, &QApplication::focusChanged, qApp,
                     [](QWidget *, QWidget *now) { focusChanged(now); });
}

} // namespace imeswitch
