#pragma once

#include "PlayerSettings.h"

#include <QObject>
#include <QtQml/qqml.h>

// The store as the settings views see it. It belongs to a library without Qt Quick, so it is
// registered here as a foreign type.
struct PlayerSettingsForeign {
    Q_GADGET
    QML_FOREIGN(PlayerSettings)
    QML_NAMED_ELEMENT(PlayerSettings)
    QML_UNCREATABLE("The playback model owns the one settings store.")
};
