#include "SubtitleFonts.h"

#include <QFileInfo>

namespace SubtitleFonts {

QString configFile()
{
    // Before the application object exists, so not through QCoreApplication.
    const QString binary = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (binary.isEmpty()) {
        return {};
    }
    const QString directory = QFileInfo(binary).absolutePath();
    for (const QString& candidate : {directory + QStringLiteral("/../share/brontel/fonts.conf"),
                                     directory + QStringLiteral("/brontel-fonts.conf")}) {
        if (QFileInfo(candidate).isFile()) {
            return QFileInfo(candidate).absoluteFilePath();
        }
    }
    return {};
}

void use(const QString& file)
{
    if (file.isEmpty() || !qEnvironmentVariableIsEmpty("FONTCONFIG_FILE")) {
        return;
    }
    // The program's configuration builds on the system's; without that it would lose every
    // installed font, so a system that keeps its configuration elsewhere stays as it is.
    if (!QFileInfo(QStringLiteral("/etc/fonts/fonts.conf")).isFile()) {
        return;
    }
    qputenv("FONTCONFIG_FILE", QFile::encodeName(file));
}

} // namespace SubtitleFonts
