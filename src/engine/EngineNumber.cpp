/*
 * Formats doubles for the engine without regard to the locale, marking whole numbers with a
 * decimal part.
 */
#include "EngineNumber.h"

#include <array>
#include <charconv>

QString engineNumber(double value)
{
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc{}) {
        return QString::number(value, 'g', 17);
    }
    QString text = QString::fromLatin1(buffer.data(), static_cast<qsizetype>(end - buffer.data()));
    // Text with a point, an exponent or letters stays as it is: 0.5 gives "0.5" and 100000 gives
    // "1e+05", but -3 becomes "-3.0".
    bool plainInteger = true;
    for (QChar c : text) {
        if (!(c.isDigit() || c == u'-')) {
            plainInteger = false;
            break;
        }
    }
    if (plainInteger) {
        text += QStringLiteral(".0");
    }
    return text;
}
