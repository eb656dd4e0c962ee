/*
 * Supplies a throwaway home directory, a libmpv wrapper that logs calls, and helpers to read a
 * property, run suites and wait for a condition. The wrapper notes options, commands and property
 * writes before passing them on, so the logs also hold calls that libmpv rejects. TestHome works
 * by changing the process environment, so it must be constructed before the code that looks up
 * those directories.
 */
#include "TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

namespace testing {

QString media(const QString& name)
{
    return QDir(QStringLiteral(BRONTEL_TEST_MEDIA_DIR)).filePath(name);
}

TestHome::TestHome()
{
    const QString base = m_dir.path();
    for (const char* sub : {"config", "data", "cache", "runtime"}) {
        QDir(base).mkpath(QString::fromLatin1(sub));
    }
    // The XDG specification wants a runtime directory that only its owner can access.
    QFile::setPermissions(base + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // These variables are process-wide, so the TestHome constructed last decides where lookups go.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(base + QStringLiteral("/cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base + QStringLiteral("/runtime")));
    qputenv("HOME", QFile::encodeName(base));
}

QString TestHome::configFile() const
{
    // Only names the file: the constructor makes `config`, not the folder below it.
    return m_dir.path() + QStringLiteral("/config/Brontel/Brontel.json");
}

QString TestHome::dataDirectory() const
{
    return m_dir.path() + QStringLiteral("/data");
}

mpv_handle* RecordingMpvApi::create()
{
    if (failCreate) {
        return nullptr;
    }
    handle = MpvApi::create();
    return handle;
}

int RecordingMpvApi::setOptionString(mpv_handle* h, const char* name, const char* value)
{
    options.append({QString::fromUtf8(name), QString::fromUtf8(value)});
    // The attempt is already logged, but a refused option never reaches libmpv: with refuseOption
    // {"vo", -7}, setting vo returns -7.
    if (refuseOption && refuseOption->first == QString::fromUtf8(name)) {
        return refuseOption->second;
    }
    return MpvApi::setOptionString(h, name, value);
}

int RecordingMpvApi::commandAsync(mpv_handle* h, std::uint64_t id, const char** args)
{
    QStringList command;
    // The argument array ends with a null pointer. The strings are copied because the record
    // outlives the caller's array.
    for (const char** arg = args; *arg; ++arg) {
        command << QString::fromUtf8(*arg);
    }
    commands.append(command);
    return MpvApi::commandAsync(h, id, args);
}

int RecordingMpvApi::setPropertyAsync(mpv_handle* h, std::uint64_t id, const char* name,
                                      const char* value)
{
    properties.append({QString::fromUtf8(name), QString::fromUtf8(value)});
    return MpvApi::setPropertyAsync(h, id, name, value);
}

void RecordingMpvApi::terminateDestroy(mpv_handle* h)
{
    MpvApi::terminateDestroy(h);
    // Counted after the real call returns, so a raised count means the handle is gone.
    ++destroyed;
}

QStringList RecordingMpvApi::writesOf(const QString& name) const
{
    QStringList values;
    for (const auto& [property, value] : properties) {
        if (property == name) {
            values << value;
        }
    }
    return values;
}

void RecordingMpvApi::clear()
{
    // Options and the destroyed count are kept.
    commands.clear();
    properties.clear();
}

QString readProperty(mpv_handle* handle, const char* name)
{
    char* value = mpv_get_property_string(handle, name);
    // A failed read gives a null string, while an empty value gives an empty, non-null one.
    if (!value) {
        return {};
    }
    QString text = QString::fromUtf8(value);
    // libmpv allocated the value, so it is released with mpv_free once copied.
    mpv_free(value);
    return text;
}

int runSuites(int argc, char** argv, const QList<QObject*>& suites)
{
    int failures = 0;
    for (QObject* suite : suites) {
        // Adds up failed tests and carries on after a failure: suites with 2 and 1 failures return
        // 3.
        failures += QTest::qExec(suite, argc, argv);
    }
    return failures;
}

bool settles(const std::function<bool()>& condition, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    // Checked before entering the loop, so a condition that already holds returns without waiting
    // for the first 10 ms poll.
    if (!condition()) {
        loop.exec();
    }
    // Asked again because the loop also ends on timeout. The condition therefore runs many times
    // and should stay true once met.
    return condition();
}

} // namespace testing
