#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

#include <vector>

// The scripted commands of the program: each runs without a window, never asks anything, prints
// what it did (or why it failed, in Chinese) and returns the exit code. Adding one is adding an
// entry to the table in untCommands.cpp.
struct CommandContext {
    const QCommandLineParser &parser; // every option of the program, already parsed
    QStringList arguments;            // the positional arguments after the command's own word
    QTextStream &out;
    QTextStream &err;
};

struct ScriptCommand {
    enum class Form {
        Option, // selected by an option: "--init", "--link KIND"
        Word,   // selected by the first positional argument: "check", "report NAME"
    };
    QString name;
    Form form = Form::Word;
    QString valueName; // Option form: the value the selecting option takes; empty for a flag
    QString description;
    std::vector<QCommandLineOption> options; // options of its own
    int (*run)(const CommandContext &context) = nullptr;
};

const std::vector<ScriptCommand> &ScriptCommands();

// The command the raw arguments ask for, or nullptr for the windowed program. Looks at the
// arguments only (no application object is needed yet).
const ScriptCommand *FindScriptCommand(int argc, char **argv);

// Adds the options of every command (and their selecting options) to the parser.
void AddCommandOptions(QCommandLineParser &parser);

// Runs the command: the program directory must already be set from the parsed options.
int RunScriptCommand(const ScriptCommand &command, const QCommandLineParser &parser);
