#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Choosing files: a free-standing panel that returns at once and answers later, on the main
// thread, with the chosen files in the panel's order, or with nothing on cancel.
class FilePanel {
public:
    struct Request {
        QString prompt;
        bool multipleSelection = false;
        // File-name extensions without the dot; empty allows every file.
        QStringList extensions;
    };
    using Completion = std::function<void(const QList<QUrl>& chosen)>;

    virtual ~FilePanel() = default;
    // The completion is delivered only while `context` is alive.
    virtual void choose(const Request& request, QObject* context, Completion completion) = 0;
};
