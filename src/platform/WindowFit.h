#pragma once

#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

// The sizing rules libmpv's own window follows, as pure functions of the sizes involved.
namespace windowFit {

// The largest window that libmpv's "autofit-larger" value allows on a screen: "W[xH]", each a
// pixel count or a percentage of the screen's width or height. A missing height is no limit;
// an empty or unreadable value gives nothing.
std::optional<QSizeF> largestAllowed(const QString& autofitLarger, QSize screen);

// The video's size, shrunk keeping its aspect until it fits the "autofit-larger" limit.
QSize fitted(QSize video, const QString& autofitLarger, QSize screen);

QRect centred(QSize size, const QRect& area);

// `geometry` moved the least that puts it wholly inside `area`; one larger than the area keeps
// the area's top left corner, so its top edge and its controls stay on screen.
QRect keptInside(QRect geometry, const QRect& area);

// The size nearest to `current` with the video's aspect: the dimension that changed most
// since `previous` leads. Sizes within a pixel of the aspect are returned as they are, so
// applying the result never asks for another correction.
QSize keepAspect(QSize current, QSize previous, QSize video);

} // namespace windowFit
