#pragma once

#include "MediaRecords.h"
#include "PlaybackModel.h"
#include "PlayerChrome.h"

#include <QObject>
#include <QtQml/qqml.h>

// The model's and the chrome's types as the overlay's QML sees them. They belong to other
// libraries, so they are registered here as foreign types.

struct PlaybackModelForeign {
    Q_GADGET
    QML_FOREIGN(PlaybackModel)
    QML_NAMED_ELEMENT(PlaybackModel)
    QML_UNCREATABLE("The application owns the one playback model.")
};

struct PlayerChromeForeign {
    Q_GADGET
    QML_FOREIGN(PlayerChrome)
    QML_NAMED_ELEMENT(PlayerChrome)
    QML_UNCREATABLE("The player window owns the chrome state.")
};

// PlayerPanel.None, PlayerPanel.Chapters and so on.
namespace PlayerPanelForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(PlayerPanel)
QML_NAMED_ELEMENT(PlayerPanel)
} // namespace PlayerPanelForeign

struct ChapterForeign {
    Q_GADGET
    QML_FOREIGN(Chapter)
    QML_ANONYMOUS
};

struct QueueItemForeign {
    Q_GADGET
    QML_FOREIGN(QueueItem)
    QML_ANONYMOUS
};

struct MediaTrackForeign {
    Q_GADGET
    QML_FOREIGN(MediaTrack)
    QML_ANONYMOUS
};

struct DynamicRangeForeign {
    Q_GADGET
    QML_FOREIGN(DynamicRange)
    QML_ANONYMOUS
};
