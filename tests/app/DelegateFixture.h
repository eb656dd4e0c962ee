#pragma once

#include "AppDelegate.h"
#include "DefaultsStore.h"
#include "ModelFixture.h"

#include <QTest>

#include <functional>
#include <memory>

namespace testing {

// The delegate on the real engine in a temporary home, audio and video output off, with a
// recording player. `seed` writes the stored defaults the delegate starts from.
struct DelegateFixture {
    std::shared_ptr<RecordingMpvApi> api = std::make_shared<RecordingMpvApi>();
    ScriptedFilePanel panel;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppDelegate> delegate;

    explicit DelegateFixture(const TestHome& home,
                             const std::function<void(DefaultsStore&)>& seed = {})
    {
        defaults = std::make_unique<DefaultsStore>(home.configFile());
        if (seed) {
            seed(*defaults);
        }
        PlaybackModel::Environment environment;
        environment.defaults = defaults.get();
        environment.api = api;
        environment.filePanel = &panel;
        environment.playerFactory = [](PlaybackModel&) {
            return std::make_unique<RecordingPlayer>();
        };
        delegate = std::make_unique<AppDelegate>(QStringList{QStringLiteral("brontel")},
                                                 std::move(environment));
        playback().engine().setProperty(QStringLiteral("ao"), QStringLiteral("null"));
        playback().engine().setProperty(QStringLiteral("vo"), QStringLiteral("null"));
    }

    ~DelegateFixture() { shutDown(); }

    // Ends the engine, then the delegate. Fixtures that hand the delegate objects of their own
    // call it first, so that the delegate goes before them.
    void shutDown()
    {
        if (!delegate) {
            return;
        }
        bool done = false;
        playback().engine().terminate([&done] { done = true; });
        if (!QTest::qWaitFor([&] { return done; }, 10000)) {
            qFatal("the engine did not shut down");
        }
        delegate.reset();
    }

    PlaybackModel& playback() const { return delegate->playback(); }
};

} // namespace testing
