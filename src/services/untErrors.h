#pragma once

#include <QString>
#include <functional>

// Errors nobody handled on the way up. Before the main window exists they are shown in a standard
// error box; once it runs, the main window installs a handler that only writes the log line.
using UnhandledErrorHandler = std::function<void(const QString &message)>;

void setUnhandledErrorHandler(UnhandledErrorHandler handler);
void HandleUnhandledError(const QString &message);
