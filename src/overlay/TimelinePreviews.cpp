#include "TimelinePreviews.h"

#include <QFileInfo>
#include <QPainter>

#include <cmath>

TimelinePreviews::TimelinePreviews(QObject* parent) : QObject(parent) {}

TimelinePreviews::~TimelinePreviews() = default;

void TimelinePreviews::setSource(const QUrl& source)
{
    if (source == m_source) {
        return;
    }
    m_source = source;
    m_wanted.reset();
    m_requested.reset();
    if (m_core) {
        m_core->cancelPending();
    }
    Q_EMIT sourceChanged();
    show(0, QImage());
}

void TimelinePreviews::setDuration(double duration)
{
    if (duration == m_duration) {
        return;
    }
    m_duration = duration;
    Q_EMIT durationChanged();
}

QString TimelinePreviews::path() const
{
    // Only a local file, and always as an absolute path, so that libmpv never reads the text
    // as an option or a protocol.
    if (!m_source.isLocalFile()) {
        return QString();
    }
    const QFileInfo file(m_source.toLocalFile());
    return file.isAbsolute() ? file.absoluteFilePath() : QString();
}

void TimelinePreviews::hover(double seconds)
{
    const QString file = path();
    if (file.isEmpty() || !(m_duration > 0) || !std::isfinite(seconds)) {
        return;
    }
    const double time = PreviewCore::bucket(seconds, m_duration);
    m_wanted = time;
    if (!m_core) {
        // Runs on the preview thread; the core stops calling it before this object goes.
        m_core = std::make_unique<PreviewCore>([this](const PreviewCore::Picture& picture) {
            QMetaObject::invokeMethod(
                this, [this, picture] { delivered(picture); }, Qt::QueuedConnection);
        });
        Q_EMIT hasCoreChanged();
    }
    if (const std::optional<QImage> image = m_core->cached(file, time)) {
        m_core->cancelPending();
        m_requested.reset();
        show(time, *image);
        return;
    }
    // Asking again for the time in progress would only seek there once more.
    if (m_requested != time) {
        m_requested = time;
        m_core->request(file, time);
    }
}

void TimelinePreviews::leave()
{
    m_wanted.reset();
    m_requested.reset();
    if (m_core) {
        m_core->cancelPending();
    }
}

void TimelinePreviews::delivered(const PreviewCore::Picture& picture)
{
    if (picture.path != path()) {
        return;
    }
    if (m_requested == picture.time) {
        m_requested.reset();
    }
    // A late picture never replaces the one for where the pointer is now; while the pointer
    // moves on, each one that arrives is shown, so the picture follows it.
    const bool showsWanted = hasPicture() && m_wanted == m_pictureTime;
    if (m_wanted == picture.time || !showsWanted) {
        show(picture.time, picture.image);
    }
}

void TimelinePreviews::show(double time, const QImage& image)
{
    if (image.isNull() && m_picture.isNull()) {
        return;
    }
    m_picture = image;
    m_pictureTime = time;
    Q_EMIT pictureChanged();
}

PreviewPicture::PreviewPicture(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
}

void PreviewPicture::setPreviews(TimelinePreviews* previews)
{
    if (previews == m_previews) {
        return;
    }
    if (m_previews) {
        disconnect(m_previews, nullptr, this, nullptr);
    }
    m_previews = previews;
    if (previews) {
        connect(previews, &TimelinePreviews::pictureChanged, this, [this] { update(); });
    }
    Q_EMIT previewsChanged();
    update();
}

void PreviewPicture::paint(QPainter* painter)
{
    const QRectF area = boundingRect();
    const QImage picture = m_previews ? m_previews->picture() : QImage();
    if (picture.isNull()) {
        painter->fillRect(area, Qt::black);
        return;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(area, picture);
}
