/*
 * Checks a qrc URL by its path in Qt's ":" form.
 */
#include "PanelResources.h"

#include <QFile>

bool PanelResources::exists(const QUrl& resource)
{
    return resource.scheme() == u"qrc" && QFile::exists(u':' + resource.path());
}
