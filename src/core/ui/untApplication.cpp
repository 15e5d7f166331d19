#include "untApplication.h"

#include "untDb.h"
#include "untErrors.h"

#include <exception>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const DbError &e) {
        HandleUnhandledError(e.message());
    } catch (const std::exception &e) {
        HandleUnhandledError(QString::fromUtf8(e.what()));
    } catch (...) {
        HandleUnhandledError(QStringLiteral("未知错误"));
    }
    return false;
}
