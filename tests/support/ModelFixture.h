/*
 * Gives a test a PlaybackModel whose surroundings it controls: a recording libmpv API, a clock
 * moved by hand, a file panel with preset answers and a player that logs calls. Constructing
 * ModelFixture runs start(), which hands these to the model and empties the log. The test then
 * opens files or feeds property changes and reads the recordings. The destructor goes through
 * stop() if a model is still there, and start() may follow stop() to build a new model on the same
 * defaults.
 */
#pragma once

#include "DefaultsStore.h"
#include "FilePanel.h"
#include "MpvEngine.h"
#include "PlaybackModel.h"
#include "TestSupport.h"

#include <QStringList>
#include <QTest>

namespace testing {

// A player window that records what the model asks of it.
class RecordingPlayer : public PlayerControl {
public:
    bool awaiting = false;
    bool ready = false;
    // No override changes this; a test sets it to make hasWindow() report a window.
    bool window = false;
    QStringList calls;

    bool awaitingVideo() const override { return awaiting; }
    void setAwaitingVideo(bool value) override { awaiting = value; }
    bool videoReady() const override { return ready; }
    void setVideoReady(bool value) override { ready = value; }
    bool hasWindow() const override { return window; }
    void reveal() override { calls << QStringLiteral("reveal"); }
    void close() override { calls << QStringLiteral("close"); }
    void showLibrary() override { calls << QStringLiteral("showLibrary"); }
    void showToast(const QString& text) override { calls << QStringLiteral("toast: ") + text; }
    void setLibraryWindow(QWindow*) override { calls << QStringLiteral("libraryWindow"); }
    void prepareForTermination() override { calls << QStringLiteral("prepareForTermination"); }
};

// Answers the next request with chosen files, or a cancel when none are set.
class ScriptedFilePanel : public FilePanel {
public:
    QList<Request> requests;
    QList<QUrl> answer;

    void choose(const Request& request, QObject*, Completion completion) override
    {
        requests << request;
        // With no answer the completion is not called at all. The answer is kept, so later
        // requests get the same files, and the completion runs before choose() returns.
        if (!answer.isEmpty()) {
            completion(answer);
        }
    }
};

struct FakeClock {
    double now = 1000.0;
    PlaybackModel::Clock clock()
    {
        // Reads `now` at each call, so changing the field moves the model's time. The lambda holds
        // this object's address, so the clock must stay in place while the model lives.
        return [this] { return now; };
    }
};

// A model on the real libmpv in a temporary home, with audio and video output off.
struct ModelFixture {
    std::shared_ptr<RecordingMpvApi> api = std::make_shared<RecordingMpvApi>();
    FakeClock time;
    ScriptedFilePanel panel;
    // Not owned: the factory in start() gives the object away and keeps this pointer, so use it
    // only while the model lives.
    RecordingPlayer* player = nullptr;
    std::unique_ptr<DefaultsStore> defaults;
    // Declared after the objects it is given, so it is destroyed before them.
    std::unique_ptr<PlaybackModel> model;
    // Builds the model's player in place of a recording one; `player` then stays null.
    PlaybackModel::PlayerFactory playerFactory;

    explicit ModelFixture(const TestHome& home, bool failCreate = false,
                          PlaybackModel::PlayerFactory factory = {})
        : playerFactory(std::move(factory))
    {
        api->failCreate = failCreate;
        defaults = std::make_unique<DefaultsStore>(home.configFile());
        start();
    }

    void start()
    {
        PlaybackModel::Environment environment;
        environment.defaults = defaults.get();
        environment.api = api;
        environment.filePanel = &panel;
        environment.clock = time.clock();
        environment.playerFactory = playerFactory;
        // Fills in the local environment only, so the member stays empty and a later start() makes
        // a fresh recording player.
        if (!environment.playerFactory) {
            environment.playerFactory = [this](PlaybackModel&) {
                auto recording = std::make_unique<RecordingPlayer>();
                player = recording.get();
                return recording;
            };
        }
        model = std::make_unique<PlaybackModel>(std::move(environment));
        model->engine().setProperty(QStringLiteral("ao"), QStringLiteral("null"));
        model->engine().setProperty(QStringLiteral("vo"), QStringLiteral("null"));
        model->player();
        api->clear();
    }

    // Ends the engine and the model, as a quit would.
    void stop()
    {
        bool done = false;
        model->engine().terminate([&done] { done = true; });
        // Waiting processes events while the engine shuts down. Giving up aborts the process, so
        // the callback cannot write to `done` after this frame is gone.
        if (!QTest::qWaitFor([&] { return done; }, 20000)) {
            qFatal("the engine did not shut down");
        }
        model.reset();
    }

    ~ModelFixture()
    {
        // A test that called stop() itself left the model null, and the engine must not be ended
        // twice.
        if (model) {
            stop();
        }
    }

    void feed(MpvProperty property, MpvValue value)
    {
        model->handle(MpvEvents::Property{property, std::move(value)});
    }

    bool playUntilLoaded(const QString& file, int timeout = 20000)
    {
        model->open(QUrl::fromLocalFile(file));
        // Both conditions must hold at once; false means the time ran out first.
        return QTest::qWaitFor([&] { return model->isLoaded() && model->status() == u"Playing"; },
                               timeout);
    }
};

} // namespace testing
