#include "DefaultsStore.h"
#include "MpvApi.h"
#include "PlaybackModel.h"
#include "PlayerSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// The model without an engine: creation fails, so loading runs and nothing starts.
class NoEngine : public MpvApi {
public:
    mpv_handle* create() override { return nullptr; }
};

QTemporaryDir* workDirectory;
qint64 fileClock = 0;

// QSettings keeps parsed files by name and reads one again only when its size or time has
// changed; every file gets a time of its own, so no input is mistaken for the one before.
// The names stay the same, so the cache does not grow and every run frees what it took.
void stamp(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(QDateTime::fromSecsSinceEpoch(++fileClock),
                          QFileDevice::FileModificationTime)) {
        std::abort();
    }
}

bool sameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool sameSettings(const PlayerSettings& a, const PlayerSettings& b)
{
    return sameNumber(a.autoHideDelay(), b.autoHideDelay()) &&
           a.subtitleFont() == b.subtitleFont() && sameNumber(a.subtitleSize(), b.subtitleSize()) &&
           a.subtitleColor() == b.subtitleColor() &&
           a.subtitleOutlineColor() == b.subtitleOutlineColor() &&
           a.subtitleBorderStyle() == b.subtitleBorderStyle() &&
           a.subtitleBold() == b.subtitleBold() &&
           a.subtitleOverridesStyled() == b.subtitleOverridesStyled() &&
           a.resumePlayback() == b.resumePlayback();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    workDirectory = new QTemporaryDir;
    // Nothing the model creates may reach the real user's directories.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"}) {
        qputenv(name, QFile::encodeName(workDirectory->path()));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = workDirectory->filePath(QStringLiteral("Brontel.json"));
    const QString copy = workDirectory->filePath(QStringLiteral("Brontel-copy.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::abort();
        }
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    stamp(path);
    {
        DefaultsStore defaults(path);
        PlaybackModel model({.defaults = &defaults,
                             .api = std::make_shared<NoEngine>(),
                             .diagnosticsDirectory = workDirectory->path()});
        for (const QUrl& recent : model.recents()) {
            if (!recent.isLocalFile()) {
                std::abort();
            }
        }
        (void)model.fileOptions(QUrl::fromLocalFile(QStringLiteral("/a.mkv")), 1.5);
        // Only whole entries are read: one per file, each with a path and a real position.
        const auto& positions = model.resumePositions().entries();
        if (positions.size() > ResumePositions::maximumEntries) {
            std::abort();
        }
        QSet<QString> positionPaths;
        for (const auto& entry : positions) {
            if (entry.path.isEmpty() || !std::isfinite(entry.position) || entry.position <= 0 ||
                positionPaths.contains(entry.path)) {
                std::abort();
            }
            positionPaths.insert(entry.path);
        }

        PlayerSettings& settings = model.settings();
        (void)PlayerSettings::mpvColor(PlayerSettings::components(settings.subtitleColor()));
        const QVariant recents = defaults.value(QStringLiteral("recentFiles"));
        const QVariant softwareDecode = defaults.value(QStringLiteral("softwareDecodeFiles"));

        // A write replaces the record with a well-formed one and leaves the other keys alone.
        settings.setSubtitleBold(!settings.subtitleBold());
        if (defaults.value(QStringLiteral("recentFiles")) != recents ||
            defaults.value(QStringLiteral("softwareDecodeFiles")) != softwareDecode) {
            std::abort();
        }
        QFile::remove(copy);
        if (!QFile::copy(path, copy)) {
            std::abort();
        }
        stamp(copy);

        DefaultsStore reread(copy);
        PlayerSettings reloaded(reread);
        if (!sameSettings(settings, reloaded) ||
            reread.value(QStringLiteral("recentFiles")) != recents ||
            reread.value(QStringLiteral("softwareDecodeFiles")) != softwareDecode) {
            std::abort();
        }
    }
    return 0;
}
