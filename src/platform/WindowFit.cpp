#include "WindowFit.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace windowFit {

namespace {

// One dimension of a geometry value: "80%" of `screen`, or a plain pixel count.
std::optional<double> dimension(QStringView text, int screen)
{
    const bool percent = text.endsWith(u'%');
    bool ok = false;
    const double value = (percent ? text.chopped(1) : text).toDouble(&ok);
    if (!ok || value <= 0) {
        return std::nullopt;
    }
    return percent ? screen * value / 100.0 : value;
}

} // namespace

std::optional<QSizeF> largestAllowed(const QString& autofitLarger, QSize screen)
{
    const QStringList parts = autofitLarger.trimmed().split(u'x');
    if (parts.size() > 2) {
        return std::nullopt;
    }
    const auto width = dimension(parts.first(), screen.width());
    if (!width) {
        return std::nullopt;
    }
    double height = std::numeric_limits<double>::infinity();
    if (parts.size() == 2) {
        const auto limit = dimension(parts.last(), screen.height());
        if (!limit) {
            return std::nullopt;
        }
        height = *limit;
    }
    return QSizeF(*width, height);
}

QSize fitted(QSize video, const QString& autofitLarger, QSize screen)
{
    const auto limit = largestAllowed(autofitLarger, screen);
    if (!limit || video.isEmpty()) {
        return video;
    }
    const double scale =
        std::min({1.0, limit->width() / video.width(), limit->height() / video.height()});
    // Rounding down keeps the result inside the limit.
    return QSize(std::max(1, static_cast<int>(std::floor(video.width() * scale))),
                 std::max(1, static_cast<int>(std::floor(video.height() * scale))));
}

QRect centred(QSize size, const QRect& area)
{
    return QRect(area.x() + (area.width() - size.width()) / 2,
                 area.y() + (area.height() - size.height()) / 2, size.width(), size.height());
}

QRect keptInside(QRect geometry, const QRect& area)
{
    const int x =
        std::max(area.left(), std::min(geometry.x(), area.right() + 1 - geometry.width()));
    const int y =
        std::max(area.top(), std::min(geometry.y(), area.bottom() + 1 - geometry.height()));
    geometry.moveTopLeft(QPoint(x, y));
    return geometry;
}

QSize keepAspect(QSize current, QSize previous, QSize video)
{
    if (video.isEmpty() || current.isEmpty()) {
        return current;
    }
    const double aspect = static_cast<double>(video.width()) / video.height();
    bool widthLeads = true;
    if (!previous.isEmpty()) {
        // Compare the relative changes without dividing.
        const double widthChange =
            std::abs(current.width() - previous.width()) * static_cast<double>(previous.height());
        const double heightChange =
            std::abs(current.height() - previous.height()) * static_cast<double>(previous.width());
        widthLeads = widthChange >= heightChange;
    }
    if (widthLeads) {
        const int height = std::max(1, static_cast<int>(std::lround(current.width() / aspect)));
        return std::abs(height - current.height()) <= 1 ? current : QSize(current.width(), height);
    }
    const int width = std::max(1, static_cast<int>(std::lround(current.height() * aspect)));
    return std::abs(width - current.width()) <= 1 ? current : QSize(width, current.height());
}

} // namespace windowFit
