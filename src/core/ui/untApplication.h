#pragma once

#include <QApplication>
#include <QLocale>

// The program's application object: an error that escapes an event handler or slot goes to the
// unhandled-error handling (an error box before the main window exists, afterwards a log line)
// and the event that raised it simply ends.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The program speaks Chinese whatever the system's language: dates, month and day names, numbers
// in widgets. TApplication makes it the default locale; widgets that must not depend on that set it
// themselves.
QLocale ProgramLocale();
