/*
 * Builds the display texts for clock positions, speeds and delays, with a fixed text for times
 * that cannot be shown.
 */
#include "Formatters.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

QString formatClock(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0) {
        return QStringLiteral("0:00");
    }
    // Past what a 64-bit count of seconds holds the text is the largest one it can hold.
    constexpr double limit = 9.2e18;
    // Fractions are cut, not rounded: 3725.9 becomes 3725 and reads "1:02:05".
    const auto t = static_cast<qint64>(std::min(std::trunc(seconds), limit));
    const qint64 s = t % 60;
    const qint64 m = t / 60 % 60;
    if (t < 3600) {
        return QStringLiteral("%1:%2").arg(t / 60).arg(s, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2:%3")
        .arg(t / 3600)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

QString formatSpeed(double speed)
{
    // Relies on the two decimals printed below: "1.00" becomes "1", "1.50" becomes "1.5" and
    // "0.25" stays.
    static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
    QString text = QString::asprintf("%.2f", speed);
    text.remove(trailingZeros);
    return text + QChar(0x00D7);
}

QString formatDelay(double seconds)
{
    const double milliseconds = std::round(seconds * 1000.0);
    if (!std::isfinite(milliseconds)) {
        return QStringLiteral("0 ms");
    }
    constexpr double limit = std::numeric_limits<int>::max();
    const int whole = static_cast<int>(std::clamp(milliseconds, -limit, limit));
    // Tested after rounding, so 0.0004 s gives a plain "0 ms" without the sign that 0.1 s gets in
    // "+100 ms".
    if (whole == 0) {
        return QStringLiteral("0 ms");
    }
    return QString::asprintf("%+d ms", whole);
}
