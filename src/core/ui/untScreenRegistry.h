#pragma once

#include <QString>
#include <functional>

class QWidget;

// The screens behind the main window's actions. The program fills the registry once at start-up
// from its screen table (src/untScreenTable.cpp); the main window looks an action up when it runs.
// An action without a registered screen does nothing.

enum class ScreenKind {
    Child,  // a child window of the main window: one instance at a time, brought forward when open
    Dialog, // a modal dialog: created, shown modally, freed
};

// Creates the screen. Child screens get no parent (the main window adopts them into its client
// area); dialogs get the main window as parent.
using ScreenFactory = std::function<QWidget *(QWidget *parent)>;

struct ScreenEntry {
    QString action; // the action's name, e.g. "acRkd"
    ScreenKind kind = ScreenKind::Child;
    ScreenFactory create;
};

// Adds or replaces the screen of an action.
void RegisterScreen(const ScreenEntry &entry);
void UnregisterScreen(const QString &action);
// The screen of the action, or nullptr.
const ScreenEntry *FindScreen(const QString &action);

// Rows of a screen table: ChildScreen<TfrmRkList>("acRkd"), DialogScreen<TfrmKccsh>("acKccsh").
template <class Screen> ScreenEntry ChildScreen(const char *action) {
    return {QString::fromLatin1(action), ScreenKind::Child, [](QWidget *parent) -> QWidget * {
                return new Screen(parent);
            }};
}
template <class Screen> ScreenEntry DialogScreen(const char *action) {
    return {QString::fromLatin1(action), ScreenKind::Dialog, [](QWidget *parent) -> QWidget * {
                return new Screen(parent);
            }};
}
