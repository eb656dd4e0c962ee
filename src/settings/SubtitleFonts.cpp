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
    qputenv("FONTCONFIG_FILE", QFile::encodeName(file));
}

} // namespace SubtitleFonts
