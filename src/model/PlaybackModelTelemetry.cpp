/*
 * Turns the engine's property reports into the texts and the dynamic range that describe the
 * current video. applyTelemetry takes one report at a time, stores the raw value where it has to
 * be combined with others, and calls the refresh or update method that builds the text. The
 * dynamic range feeds the output text, so setting the first also rebuilds the second. Separately,
 * handleHardwareDecodeError weighs decoder errors by their timing and can switch a file to
 * software decoding, which the decoder text then gives as the reason.
 */
#include "PlaybackModel.h"

#include "DefaultsStore.h"
#include "MpvEngine.h"

#include <QLoggingCategory>
#include <QStringList>

#include <cstdio>

namespace {
// QT_LOGGING_RULES="brontel.frames.debug=true" prints the file's dropped frames as they change,
// for benchmarks that compare what each player drew for its CPU.
Q_LOGGING_CATEGORY(frameTrace, "brontel.frames", QtWarningMsg)

void traceDrops(qint64 output, qint64 decoder)
{
    qCDebug(frameTrace, "frames dropped: output %lld, decoder %lld", static_cast<long long>(output),
            static_cast<long long>(decoder));
}

// Seconds of quiet after which the next hardware error starts a new burst.
constexpr double burstGap = 1.0;
constexpr double restartGrace = 1.0;
constexpr int burstLimit = 2;

// A value that is not text clears the stored one, so a property that goes away does not leave its
// old text behind.
template <typename T> std::optional<T> optionalText(const MpvValue& value)
{
    if (auto* text = value.asString()) {
        return *text;
    }
    return std::nullopt;
}
} // namespace

void PlaybackModel::applyTelemetry(MpvProperty property, const MpvValue& value)
{
    switch (property) {
    case MpvProperty::width:
    case MpvProperty::height: {
        // Width and height come as separate reports, so either one triggers the refresh, and
        // refreshVideoSize writes nothing until both are known.
        auto& field = property == MpvProperty::width ? m_width : m_height;
        field = value.asInt();
        if (field) {
            refreshVideoSize();
        }
        break;
    }
    case MpvProperty::containerFps:
        m_containerFps = value.asDouble();
        if (m_containerFps) {
            // The container's rate takes precedence over the estimate, whichever arrives first.
            // When one goes away the other takes over, and with neither the last text stays.
            refreshFrameRate(m_containerFps);
        } else if (m_estimatedFps) {
            refreshFrameRate(m_estimatedFps);
        }
        break;
    case MpvProperty::estimatedFps:
        m_estimatedFps = value.asDouble();
        if (m_estimatedFps) {
            refreshFrameRate(m_containerFps ? m_containerFps : m_estimatedFps);
        } else if (m_containerFps) {
            refreshFrameRate(m_containerFps);
        }
        break;
    case MpvProperty::videoFormat:
        if (auto* text = value.asString()) {
            setCodec(text->toUpper());
        }
        break;
    case MpvProperty::hwdecCurrent: {
        auto* text = value.asString();
        // Both an empty name and "no" mean that no hardware decoder is in use. The forced case is
        // tested before the general one, as a loaded file would otherwise hide the reason.
        if (text && !text->isEmpty() && *text != u"no") {
            setDecoder(QStringLiteral("Hardware (") + *text + u')');
        } else if (m_forcedSoftwareDecode) {
            setDecoder(QStringLiteral("Software (stream rejected by hardware decoder)"));
        } else if (m_isLoaded) {
            setDecoder(QStringLiteral("Software (FFmpeg)"));
        }
        break;
    }
    case MpvProperty::fileFormat:
        if (auto* text = value.asString()) {
            // The demuxer can report a list of names, of which the first is shown: "mov,mp4,m4a"
            // becomes "MOV".
            const QStringList pieces = text->split(u',', Qt::SkipEmptyParts);
            if (!pieces.isEmpty()) {
                setContainer(pieces.first().toUpper());
            }
        }
        break;
    case MpvProperty::decoderDrops:
        setDecoderFrameDrops(value.asInt().value_or(0));
        traceDrops(outputFrameDrops(), decoderFrameDrops());
        break;
    case MpvProperty::outputDrops:
        setOutputFrameDrops(value.asInt().value_or(0));
        traceDrops(outputFrameDrops(), decoderFrameDrops());
        break;
    case MpvProperty::gamma:
        m_gamma = optionalText<QString>(value);
        updateDynamicRange();
        break;
    case MpvProperty::colormatrix:
        m_colormatrix = optionalText<QString>(value);
        updateDynamicRange();
        break;
    case MpvProperty::dolbyVisionProfile:
        m_dolbyVisionProfile = value.asInt();
        updateDynamicRange();
        break;
    case MpvProperty::targetGamma:
        m_targetGamma = optionalText<QString>(value);
        updateOutput();
        break;
    case MpvProperty::targetPrimaries:
        m_targetPrimaries = optionalText<QString>(value);
        updateOutput();
        break;
    default:
        break;
    }
}

void PlaybackModel::refreshVideoSize()
{
    if (m_width && m_height && *m_width >= 1 && *m_height >= 1) {
        setVideoSize(QStringLiteral("%1 \u00D7 %2").arg(*m_width).arg(*m_height));
    }
}

void PlaybackModel::refreshFrameRate(std::optional<double> fps)
{
    // The negated comparison turns away NaN along with zero and negative rates.
    if (!fps || !(*fps > 0)) {
        return;
    }
    std::array<char, 48> text{};
    // Three significant digits: 23.976 gives "24 fps" and 59.94 gives "59.9 fps".
    std::snprintf(text.data(), text.size(), "%.3g fps", *fps);
    setFrameRate(QString::fromLatin1(text.data()));
}

void PlaybackModel::updateDynamicRange()
{
    // Dolby Vision is tested first because such a stream can also report a pq or hlg gamma, which
    // would otherwise decide the range.
    if (m_colormatrix == u"dolbyvision" || (m_dolbyVisionProfile && *m_dolbyVisionProfile >= 1)) {
        setDynamicRange(DynamicRange::dolbyVision(m_dolbyVisionProfile));
    } else if (m_gamma == u"pq") {
        setDynamicRange(DynamicRange::hdr10());
    } else if (m_gamma == u"hlg") {
        setDynamicRange(DynamicRange::hlg());
    } else {
        setDynamicRange(DynamicRange::sdrRange());
    }
    // The output text tells plain SDR from tone-mapped video by the dynamic range, so it has to be
    // rebuilt after the range is set.
    updateOutput();
}

void PlaybackModel::updateOutput()
{
    if (!m_targetGamma) {
        setOutput(placeholder);
        return;
    }
    const QString suffix =
        m_targetPrimaries ? QStringLiteral(" \u00B7 ") + m_targetPrimaries->toUpper() : QString();
    if (*m_targetGamma == u"pq") {
        setOutput(QStringLiteral("HDR \u00B7 PQ") + suffix + QStringLiteral(" (EDR)"));
    } else if (*m_targetGamma == u"hlg") {
        setOutput(QStringLiteral("HDR \u00B7 HLG") + suffix + QStringLiteral(" (EDR)"));
    } else if (m_dynamicRange.isSdr()) {
        // The target is neither pq nor hlg here, so the source decides: SDR passes as it is,
        // anything else has been tone-mapped.
        setOutput(QStringLiteral("SDR") + suffix);
    } else {
        setOutput(QStringLiteral("Tone-mapped to SDR") + suffix);
    }
}

void PlaybackModel::updateDisplay(std::optional<ScreenHeadroom> screen)
{
    if (!screen) {
        return;
    }
    // The potential headroom decides, not the current one: a screen with potential 2.0 and current
    // 1.0 still reads as EDR, with "now 1.0×" beside it.
    if (screen->potential > 1.0) {
        std::array<char, 96> text{};
        std::snprintf(text.data(), text.size(), "EDR \u00B7 %.1f\u00D7 headroom (now %.1f\u00D7)",
                      screen->potential, screen->current);
        setDisplay(QString::fromUtf8(text.data()));
    } else {
        setDisplay(QStringLiteral("SDR display"));
    }
    updateOutput();
}

void PlaybackModel::handleHardwareDecodeError()
{
    if (m_forcedSoftwareDecode) {
        return;
    }
    const double time = now();
    // The gap is measured from the latest error, not from the burst's first, so a steady stream of
    // errors counts as one burst however long it lasts.
    if (time - m_lastHardwareError > burstGap) {
        ++m_hardwareErrorBursts;
    }
    m_lastHardwareError = time;
    // A single burst just after a restart is tolerated. With a restart at 10.0 and a first burst
    // at 10.2, nothing happens; an error at 11.1 is past the grace and forces software decoding,
    // as does a second burst even inside the grace of a later restart.
    if (time - m_lastPlaybackRestart <= restartGrace && m_hardwareErrorBursts < burstLimit) {
        return;
    }
    m_forcedSoftwareDecode = true;
    // A file-local option lasts only as long as the current file, so the next one starts with the
    // usual decoder setting.
    m_engine->setProperty(QStringLiteral("file-local-options/hwdec"), QStringLiteral("no"));
    if (m_currentPath) {
        m_softwareDecodePaths.insert(*m_currentPath);
        // Sorted so that the stored list does not depend on the set's own order.
        QStringList paths(m_softwareDecodePaths.cbegin(), m_softwareDecodePaths.cend());
        paths.sort();
        m_defaults.setValue(QStringLiteral("softwareDecodeFiles"), paths);
    }
}
