#pragma once

#include <QString>

// Appends "<local date and time>: <message>" as one line to log.txt in the program directory.
void AppendLog(const QString &message);

// The path of the program log.
QString LogFilePath();
