#pragma once

#include <QUrl>

// The desktop's file viewer: shows the folder that holds a file, with the file selected.
class FileViewer {
public:
    virtual ~FileViewer() = default;
    virtual void reveal(const QUrl& file) = 0;
};
