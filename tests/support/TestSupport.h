#pragma once

#include "MpvApi.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class DefaultsStore;
class PlaybackModel;

namespace testing {

// A generated test file in the build tree's media directory.
QString media(const QString& name);

// A temporary home: XDG config, data, cache and runtime directories point into it while it
// lives, so nothing a test writes reaches the real user's files.
class TestHome {
public:
    TestHome();
    QString path() const { return m_dir.path(); }
    QString configFile() const;
    QString dataDirectory() const;

private:
    QTemporaryDir m_dir;
};

// The real libmpv, with a record of what was sent and switches to make it refuse.
class RecordingMpvApi : public MpvApi {
public:
    mpv_handle* create() override;
    int setOptionString(mpv_handle* h, const char* name, const char* value) override;
    int commandAsync(mpv_handle* h, std::uint64_t id, const char** args) override;
    int setPropertyAsync(mpv_handle* h, std::uint64_t id, const char* name,
                         const char* value) override;
    void terminateDestroy(mpv_handle* h) override;

    bool failCreate = false;
    // Refuse one option with a libmpv error code.
    std::optional<QPair<QString, int>> refuseOption;

    mpv_handle* handle = nullptr;
    QList<QPair<QString, QString>> options;
    QList<QStringList> commands;
    QList<QPair<QString, QString>> properties;
    std::atomic<int> destroyed = 0;

    // Writes of one property, oldest first.
    QStringList writesOf(const QString& name) const;
    void clear();
};

// A synchronous read of the engine's current value; tests only, never the program.
QString readProperty(mpv_handle* handle, const char* name);

// Runs several test objects in one executable; returns non-zero if any failed.
int runSuites(int argc, char** argv, const QList<QObject*>& suites);

// QTest's waits process events without ever letting the loop go to sleep, and the player
// window controller looks for windows only when it does; this waits in a real event loop
// until the condition holds or the time is up, and says which.
bool settles(const std::function<bool()>& condition, int timeoutMs);

} // namespace testing
