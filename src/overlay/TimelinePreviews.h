#pragma once

#include "PreviewCore.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSize>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <memory>

// The timeline's previews for QML: the bar tells it the file, its duration and the time under
// the pointer, and it shows the picture for that time once there is one. The preview core is
// made on the first hover and goes with this object, which lives as long as the control bar,
// so as long as the player window. Main thread only.
class TimelinePreviews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)
    // The time the picture was asked for (a bucket of the hovered time).
    Q_PROPERTY(double pictureTime READ pictureTime NOTIFY pictureChanged)
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY pictureChanged)
    Q_PROPERTY(bool hasCore READ hasCore NOTIFY hasCoreChanged)
public:
    explicit TimelinePreviews(QObject* parent = nullptr);
    ~TimelinePreviews() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    double duration() const { return m_duration; }
    void setDuration(double duration);

    // The pointer is over the timeline at `seconds`.
    Q_INVOKABLE void hover(double seconds);
    // The pointer has left the timeline; what was asked and not yet started is dropped.
    Q_INVOKABLE void leave();

    bool hasPicture() const { return !m_picture.isNull(); }
    double pictureTime() const { return m_pictureTime; }
    QSize pictureSize() const { return m_picture.size(); }
    QImage picture() const { return m_picture; }
    bool hasCore() const { return m_core != nullptr; }
    const PreviewCore* core() const { return m_core.get(); }

Q_SIGNALS:
    void sourceChanged();
    void durationChanged();
    void pictureChanged();
    void hasCoreChanged();

private:
    void show(double time, const QImage& image);
    void delivered(const PreviewCore::Picture& picture);
    QString path() const;

    QUrl m_source;
    double m_duration = 0;
    QImage m_picture;
    double m_pictureTime = 0;
    std::optional<double> m_wanted;
    std::optional<double> m_requested;
    // Last, so that it goes first: after it no picture is delivered to this object.
    std::unique_ptr<PreviewCore> m_core;
};

// Draws the picture of a TimelinePreviews, scaled to the item.
class PreviewPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TimelinePreviews* previews READ previews WRITE setPreviews NOTIFY previewsChanged)
public:
    explicit PreviewPicture(QQuickItem* parent = nullptr);

    TimelinePreviews* previews() const { return m_previews; }
    void setPreviews(TimelinePreviews* previews);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void previewsChanged();

private:
    QPointer<TimelinePreviews> m_previews;
};
