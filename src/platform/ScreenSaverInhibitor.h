#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

// Keeps the desktop's screensaver off while asked to, through the session bus's
// org.freedesktop.ScreenSaver service. Every call is asynchronous; without a bus or a service
// nothing happens and nothing is reported.
class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    explicit ScreenSaverInhibitor(QString reason, QObject* parent = nullptr);
    ~ScreenSaverInhibitor() override;

    void setInhibited(bool inhibited);

private:
    void requestInhibit();
    void release();

    QString m_reason;
    bool m_wanted = false;
    bool m_requestPending = false;
    std::optional<std::uint32_t> m_cookie;
};
