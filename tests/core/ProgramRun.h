#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <utility>

// Runs the program as a child process on the program directory `home` with the arguments, the
// standard input and extra environment ("NAME=value"); returns the exit code and everything it
// printed. WARV_DB_PASSWORD of the test's own environment is not passed on.
inline std::pair<int, QString> RunProgram(const QString &home, const QStringList &arguments,
                                          const QByteArray &input = {}, const QStringList &environment = {}) {
    QProcess p;
    p.setProgram(QStringLiteral(WARV_EXE));
    p.setArguments(QStringList{QStringLiteral("--home"), home} + arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("WARV_DB_PASSWORD"));
    for (const QString &assignment : environment)
        env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(env);
    p.start();
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("timed out")};
    }
    const int code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return {code, QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}
