/*
 * Maps a dynamic range's kind to the badge's text and fill: Dolby Vision, HDR10 and HLG have text,
 * and Dolby Vision alone is gold.
 */
#include "RangeTag.h"

QString RangeTag::text(const DynamicRange& range)
{
    switch (range.kind()) {
    case DynamicRange::Kind::dolbyVision:
        return QStringLiteral("DOLBY VISION");
    case DynamicRange::Kind::hdr10:
        return QStringLiteral("HDR10");
    case DynamicRange::Kind::hlg:
        return QStringLiteral("HLG");
    case DynamicRange::Kind::sdr:
        break;
    }
    return QString();
}

bool RangeTag::isGold(const DynamicRange& range)
{
    return range.kind() == DynamicRange::Kind::dolbyVision;
}
