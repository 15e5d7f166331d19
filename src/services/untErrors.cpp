/*
 * Sends an unhandled error's message to the installed handler when one is set, otherwise to a
 * modal error box; the handler is a function-local static, created on first use.
 */
#include "untErrors.h"

#include "untMessages.h"

#include <QCoreApplication>

namespace {
UnhandledErrorHandler &handler() {
    static UnhandledErrorHandler h;
    return h;
}
} // namespace

void setUnhandledErrorHandler(UnhandledErrorHandler h) {
    handler() = std::move(h);
}

void HandleUnhandledError(const QString &message) {
    if (handler()) {
        handler()(message);
        return;
    }
    // An empty application name falls back to the fixed caption.
    const QString caption = QCoreApplication::applicationName().isEmpty()
                                ? QStringLiteral("warv")
                                : QCoreApplication::applicationName();
    MessageBox(message, caption, MsgIcon::Error, mbOK, mbOK);
}
