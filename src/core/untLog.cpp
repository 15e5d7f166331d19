/*
 * Appends timestamped lines to log.txt, opening the file anew in append mode for every message.
 */
#include "untLog.h"

#include "untRecords.h"

#include <QDateTime>
#include <QFile>

QString LogFilePath() {
    return RunInfo().ProgramDir + QStringLiteral("log.txt");
}

void AppendLog(const QString &message) {
    QFile f(LogFilePath());
    // When the file cannot be opened, the message is dropped silently.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                         QStringLiteral(": ") + message + QLatin1Char('\n');
    f.write(line.toUtf8());
}
