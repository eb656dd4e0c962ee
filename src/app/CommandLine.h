#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks for, read before the application object exists, so that
// `--help` and `--version` need no display. Files and "--start=" are read later, by the
// launch request; this only decides whether to start at all.
class CommandLine {
public:
    enum class Action { run, help, version, refuse };
    struct Reading {
        Action action = Action::run;
        // Printed on standard output (help, version) or standard error (refuse).
        QString text;
        int exitStatus = 0;
    };

    // `arguments` without the program's name.
    static Reading read(const QStringList& arguments);

    // Reads the process's arguments and answers what needs no application: prints the help,
    // the version or the refusal and returns the exit status, or nothing when the program
    // is to run.
    static std::optional<int> answer(int argc, char** argv);

    static QString usage();
    static QString version();
};
