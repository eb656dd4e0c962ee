/*
 * Judges the arguments before any Qt application exists. answer() turns argv into strings, lets
 * read() sort them into run, help, version or refusal, prints whatever text came back and returns
 * the exit status. read() goes from left to right and stops at the first argument that settles the
 * matter; if none does, the program runs.
 */
#include "CommandLine.h"

#include <array>
#include <cstdio>

namespace {

// Qt's own options, which QGuiApplication takes out of the arguments; those followed by a
// value take it as the next argument.
constexpr std::array qtOptionsWithValue{
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin",
    "-display",  "-qwindowgeometry",    "-geometry",      "-qwindowtitle",
    "-title",    "-qwindowicon",        "-name",          "-session",
    "-style",    "-stylesheet",
};
// These stand alone; the argument after one of them is read in its own right.
constexpr std::array qtFlags{"-reverse", "-nograb", "-dograb", "-sync", "-widgetcount"};

bool isOneOf(const QString& argument, const auto& names)
{
    for (const char* name : names) {
        if (argument == QLatin1String(name)) {
            return true;
        }
    }
    return false;
}

void print(std::FILE* stream, const QString& text)
{
    // The locale's encoding is the one answer() decodes argv with, so a refused option is echoed
    // as it was typed.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

QString CommandLine::usage()
{
    return QStringLiteral(
        "Usage: brontel [--start=SECONDS] [FILE...]\n"
        "\n"
        "Plays video files. With no file, shows the library of recently played files.\n"
        "A file named while Brontel runs is handed to the running player.\n"
        "\n"
        "  --start=SECONDS  start the first file at this position\n"
        "  -h, --help       show this help and exit\n"
        "  --version        show the version and exit\n"
        "\n"
        "In the player, ? lists the keyboard shortcuts; Ctrl+Q quits.\n");
}

QString CommandLine::version()
{
    return QStringLiteral("Brontel " BRONTEL_VERSION "\n");
}

// The first decisive argument wins: "--help --bogus" shows the help with status 0, while "--bogus
// --help" is refused with status 2.
CommandLine::Reading CommandLine::read(const QStringList& arguments)
{
    const auto refuse = [](const QString& why) {
        return Reading{Action::refuse,
                       QStringLiteral("brontel: ") + why +
                           QStringLiteral("\nTry 'brontel --help' for more information.\n"),
                       2};
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Whatever follows "--" is not an option, even if it starts with a dash.
        if (argument == u"--") {
            break;
        }
        // A lone "-" names no option; like every other word it is left to the file reading.
        if (!argument.startsWith(u'-') || argument == u"-") {
            continue;
        }
        if (argument == u"-h" || argument == u"--help") {
            return {Action::help, usage(), 0};
        }
        if (argument == u"--version") {
            return {Action::version, version(), 0};
        }
        // Only the form is checked here; the text after "=" is not looked at.
        if (argument.startsWith(u"--start=")) {
            continue;
        }
        if (argument == u"--start") {
            return refuse(QStringLiteral("--start takes its position after '=': --start=SECONDS"));
        }
        if (isOneOf(argument, qtFlags)) {
            continue;
        }
        if (isOneOf(argument, qtOptionsWithValue) ||
            argument.startsWith(QStringLiteral("-qmljsdebugger="))) {
            // No name in the table contains "=", so only "-qmljsdebugger=" carries its value
            // within itself.
            if (!argument.contains(u'=')) {
                if (i + 1 >= arguments.size()) {
                    return refuse(QStringLiteral("option '%1' needs a value").arg(argument));
                }
                // Steps over the value, so that in "-title --help" the second word is a title and
                // not a call for help.
                ++i;
            }
            continue;
        }
        return refuse(QStringLiteral("unknown option '%1'").arg(argument));
    }
    return {};
}

// An empty result means run, which the caller must tell apart from status 0, the result of a
// printed help or version.
std::optional<int> CommandLine::answer(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const Reading reading = read(arguments);
    switch (reading.action) {
    case Action::run:
        return std::nullopt;
    case Action::help:
    case Action::version:
        print(stdout, reading.text);
        break;
    case Action::refuse:
        print(stderr, reading.text);
        break;
    }
    return reading.exitStatus;
}
