#pragma once

#include "FilePanel.h"

#include <QList>
#include <QPointer>

class QFileDialog;

// The file panel on Qt's file dialog, which goes through the desktop portal where the desktop
// offers one. Each request gets its own free-standing dialog that returns at once; the dialog
// goes away when it is answered or when the request's context object dies.
class QtFilePanel final : public FilePanel {
public:
    QtFilePanel() = default;
    ~QtFilePanel() override;
    QtFilePanel(const QtFilePanel&) = delete;
    QtFilePanel& operator=(const QtFilePanel&) = delete;

    void choose(const Request& request, QObject* context, Completion completion) override;

    // "Subtitles (*.srt *.ass …)" for the request's extensions; empty when every file goes.
    static QString nameFilter(const QStringList& extensions);

private:
    QList<QPointer<QFileDialog>> m_dialogs;
};
