#include "SingleInstance.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>
#include <QDir>

#include <cmath>
#include <cstdlib>

namespace {

// Whatever a launch or a hand-over yields goes to the engine as a file path: it must be a
// local file URL with a clean absolute path, never an option or another protocol.
void checkFile(const QUrl& file)
{
    const QString path = file.toLocalFile();
    if (!file.isLocalFile() || !QDir::isAbsolutePath(path) || path.startsWith(u'-') ||
        path.contains(QChar(0)) || QDir::cleanPath(path) != path) {
        std::abort();
    }
}

QString text(FuzzedDataProvider& input)
{
    return QString::fromUtf8(input.ConsumeRandomLengthString(128));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // Launches start from a directory the system named: absolute, clean and without a NUL.
    // The rest is what the command line holds.
    const QString workingDirectory = input.ConsumeBool()
                                         ? QStringLiteral("/home/user/Videos")
                                         : QDir::cleanPath(u'/' + text(input).remove(QChar(0)));
    QStringList arguments;
    while (input.remaining_bytes() > 0 && arguments.size() < 16) {
        arguments << text(input);
    }

    for (const QString& argument : arguments) {
        const auto file = SingleInstance::fileFromArgument(argument, workingDirectory);
        if (file) {
            checkFile(*file);
        }
        if (file && argument.startsWith(u'-')) {
            std::abort();
        }
    }
    for (const QUrl& file : SingleInstance::filesFromArguments(arguments, workingDirectory)) {
        checkFile(file);
    }
    const SingleInstance::LaunchRequest launch =
        SingleInstance::launchRequest(arguments, workingDirectory);
    if (launch.path) {
        checkFile(QUrl::fromLocalFile(*launch.path));
    }
    if (launch.start && !std::isfinite(*launch.start)) {
        std::abort();
    }
    // What another launch hands to the running one.
    for (const QUrl& file : SingleInstance::acceptedFiles(arguments)) {
        checkFile(file);
    }
    return 0;
}
