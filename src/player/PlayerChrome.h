#pragma once

#include <QObject>
#include <QString>

// The panels that can be shown over the video, at most one at a time.
class PlayerPanel {
    Q_GADGET
public:
    enum Kind { None = -1, Tracks, Chapters, Queue, Shortcuts };
    Q_ENUM(Kind)
};

// What the overlay shows besides the controls: the information panel, one side panel and a
// toast. Shared between the player window controller and the views.
class PlayerChrome : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showsInfo READ showsInfo WRITE setShowsInfo NOTIFY showsInfoChanged)
    Q_PROPERTY(PlayerPanel::Kind panel READ panel WRITE setPanel NOTIFY panelChanged)
    Q_PROPERTY(QString toast READ toast NOTIFY toastChanged)
    Q_PROPERTY(bool hasToast READ hasToast NOTIFY toastChanged)

public:
    using QObject::QObject;

    bool showsInfo() const { return m_showsInfo; }
    void setShowsInfo(bool shows);
    PlayerPanel::Kind panel() const { return m_panel; }
    void setPanel(PlayerPanel::Kind panel);
    // A null text while no toast is shown.
    QString toast() const { return m_toast; }
    bool hasToast() const { return !m_toast.isNull(); }
    void setToast(const QString& text);

    // Shows the panel, or hides it when it is the one shown.
    Q_INVOKABLE void toggle(PlayerPanel::Kind panel);

Q_SIGNALS:
    void showsInfoChanged();
    void panelChanged();
    void toastChanged();

private:
    bool m_showsInfo = false;
    PlayerPanel::Kind m_panel = PlayerPanel::None;
    QString m_toast;
};
