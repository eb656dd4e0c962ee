#include "QtFilePanel.h"

#include <QFileDialog>

QtFilePanel::~QtFilePanel()
{
    // Dialogs have no parent, so nothing else would take them down before the application.
    for (const QPointer<QFileDialog>& dialog : std::as_const(m_dialogs)) {
        delete dialog.data();
    }
}

QString QtFilePanel::nameFilter(const QStringList& extensions)
{
    if (extensions.isEmpty()) {
        return {};
    }
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns << QStringLiteral("*.") + extension;
    }
    // Only the subtitle panel narrows the file types.
    return QStringLiteral("Subtitles (") + patterns.join(u' ') + u')';
}

void QtFilePanel::choose(const Request& request, QObject* context, Completion completion)
{
    if (!context) {
        return;
    }
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.multipleSelection ? QFileDialog::ExistingFiles
                                                  : QFileDialog::ExistingFile);
    dialog->setLabelText(QFileDialog::Accept, request.prompt);
    if (const QString filter = nameFilter(request.extensions); !filter.isEmpty()) {
        dialog->setNameFilter(filter);
    }

    // The receiver is the context: once it is gone the answer has nowhere to go, and the
    // dialog that would give it goes too.
    QObject::connect(dialog, &QDialog::finished, context,
                     [dialog, completion = std::move(completion)](int result) {
                         const QList<QUrl> chosen = dialog->selectedUrls();
                         if (result == QDialog::Accepted && !chosen.isEmpty()) {
                             completion(chosen);
                         }
                     });
    QObject::connect(context, &QObject::destroyed, dialog, &QFileDialog::close);

    m_dialogs.removeIf([](const QPointer<QFileDialog>& open) { return open.isNull(); });
    m_dialogs << dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
