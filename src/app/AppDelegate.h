#pragma once

#include "PlaybackModel.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <memory>
#include <optional>

class DefaultsStore;
class FileViewer;
class QQmlEngine;
class QQuickWindow;

// The top of the program: owns the one playback model, reads the launch arguments, migrates
// the predecessor's settings once, opens the files handed to the application, keeps the one
// library window and holds quitting back until the engine is gone. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one delegate.")
    Q_PROPERTY(PlaybackModel* playback READ playbackObject CONSTANT)

public:
    enum class TerminateReply { now = 1, later = 2 };

    // `arguments` are the process arguments, the program first. The environment's defaults
    // store is the standard one and must outlive the delegate.
    AppDelegate(const QStringList& arguments, PlaybackModel::Environment environment,
                QObject* parent = nullptr);
    ~AppDelegate() override;

    PlaybackModel& playback() const { return *m_playback; }
    QQuickWindow* libraryWindow() const { return m_libraryWindow.get(); }
    bool didFinishLaunching() const { return m_didFinishLaunching; }
    // An absolute path.
    const std::optional<QString>& launchPath() const { return m_launchPath; }
    // Why a file named at launch cannot be played, when it plainly cannot: it does not exist or
    // may not be read.
    static std::optional<QString> launchFileProblem(const QString& path);
    std::optional<double> launchStart() const { return m_launchStart; }

    void applicationDidFinishLaunching();
    void openURLs(const QList<QUrl>& urls);
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    TerminateReply applicationShouldTerminate();
    Q_INVOKABLE void showLibraryWindow();
    // The one settings window, built on first use and brought to the front after.
    Q_INVOKABLE void showSettingsWindow();
    QQuickWindow* settingsWindow() const { return m_settingsWindow.get(); }

    // The desktop's file viewer, which must outlive the delegate; without one, files are not
    // shown.
    void setFileViewer(FileViewer* viewer) { m_fileViewer = viewer; }
    Q_INVOKABLE void showInFileManager(const QUrl& file);

    // Every way of quitting ends here: the Quit command, the last window closing, a
    // termination signal. terminationApproved follows at once or once the engine is gone.
    Q_INVOKABLE void requestTermination();

    // Shown and not minimised.
    static bool hasVisibleWindows();
    // The predecessor's settings files: the one named by its application id first.
    static QStringList predecessorSettingsPaths();

    static const QString migratedKey;
    static const QString libraryFrameKey;

Q_SIGNALS:
    void terminationApproved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void migrateDefaultsFromOrvi(DefaultsStore& defaults);
    QQmlEngine& qmlEngine();
    void buildLibraryWindow();
    void buildCommandShortcuts();
    void awaitVideoBeforeLibrary();
    void buildLibraryOnceDrawn(QQuickWindow* player);
    void finishAwaitingVideo();
    void buildSettingsWindow();
    void orderInOnceDrawn(QQuickWindow* window);
    void restoreLibraryFrame();
    void saveLibraryFrame();
    void quitIfNoWindowIsLeft();
    PlaybackModel* playbackObject() const { return m_playback.get(); }

    DefaultsStore& m_defaults;
    FileViewer* m_fileViewer = nullptr;
    std::unique_ptr<PlaybackModel> m_playback;
    // The commands' keys, for every window; goes before the model they call.
    std::unique_ptr<QObject> m_commandShortcuts;
    std::unique_ptr<QQuickWindow> m_libraryWindow;
    // Goes before the model, whose settings it edits.
    std::unique_ptr<QQuickWindow> m_settingsWindow;
    bool m_didFinishLaunching = false;
    std::optional<QString> m_launchPath;
    std::optional<double> m_launchStart;
    QTimer m_frameSaveTimer;
    // A launch file is playing: the library window is built once its video is on screen.
    bool m_libraryAwaitsVideo = false;
    bool m_launchVideoStarted = false;
    QTimer m_libraryFallbackTimer;
};
