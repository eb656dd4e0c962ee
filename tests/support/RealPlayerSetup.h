#pragma once

#include "DefaultsStore.h"
#include "EngineWindowHost.h"
#include "PlaybackModel.h"
#include "PlayerWindowController.h"
#include "QtWindowSystem.h"
#include "TestSupport.h"

#include <memory>

namespace testing {

// What a model (or the whole application) needs to play into real windows: the real window
// system and engine window host, the real libmpv behind a recording seam, and a temporary
// home. Declare it before the model, which it has to outlive.
struct RealPlayerSetup {
    TestHome home;
    DefaultsStore defaults{home.configFile()};
    QtWindowSystem windows;
    EngineWindowHost host;
    std::shared_ptr<RecordingMpvApi> api = std::make_shared<RecordingMpvApi>();
    // The controller the model made, once it has made it.
    PlayerWindowController* player = nullptr;

    PlaybackModel::Environment environment()
    {
        PlaybackModel::Environment environment;
        environment.defaults = &defaults;
        environment.api = api;
        environment.renderHost = &host;
        environment.diagnosticsDirectory = home.path();
        environment.playerFactory = [this](PlaybackModel& model) {
            auto controller = std::make_unique<PlayerWindowController>(model, windows);
            player = controller.get();
            return controller;
        };
        return environment;
    }
};

} // namespace testing
