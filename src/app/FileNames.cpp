/*
 * Turns a file's URL into its display name and its local path.
 */
#include "FileNames.h"

#include "MediaRecords.h"

#include <QFileInfo>

QString FileNames::displayName(const QUrl& file)
{
    return removeExtension(QFileInfo(file.toLocalFile()).fileName());
}

QString FileNames::path(const QUrl& file)
{
    return file.toLocalFile();
}
