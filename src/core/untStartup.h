#pragma once

#include <QString>

// Working directories and files the program needs before anything else, in the program directory.
// Creates Data/, Backup/, log.txt and config.ini when missing (throws std::runtime_error when that
// fails). Then checks the required files: a missing or unreadable LinkInfo.ocx gives " Error ID I003"
// (an unreadable one also a log line with the reason), a missing
// database driver of the server back-end gives " Error ID I005". The error lines go to log.txt and
// a warning box; the result is false and the caller ends the program at once.
bool RunStartupChecks();

// Sets the program directory (with a trailing '/') of TRunInfo.
void SetProgramDir(const QString &dir);

// The error lines for the missing required files; empty when everything is there.
QString MissingRequiredFiles();
