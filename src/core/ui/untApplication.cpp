/*
 * Sets the program locale as the default when the application object is built, and wraps every
 * event delivery so that an exception escaping a handler or slot is caught there and handed to the
 * unhandled-error handling instead of leaving the event loop.
 */
#include "untApplication.h"

#include "untErrors.h"
#include "untSimpleBase.h"

#include <exception>

QLocale ProgramLocale() {
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {
    QLocale::setDefault(ProgramLocale());
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const EAbort &) {
        // A silent stop: whoever aborted has already told the user.
    } catch (const std::exception &e) {
        HandleUnhandledError(QString::fromUtf8(e.what()));
    } catch (...) {
        HandleUnhandledError(QStringLiteral("未知错误"));
    }
    // Reached only after a caught exception: the event is reported as not handled.
    return false;
}
