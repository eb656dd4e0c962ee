#include "DefaultsStore.h"
#include "MpvEngine.h"
#include "PlaybackModel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

// Until the player window exists, Brontel plays the file without a picture and reports the
// model's state as it changes.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Brontel"));
    QTextStream out(stdout);

    const QStringList arguments = app.arguments().mid(1);
    QString path;
    for (const QString& argument : arguments) {
        if (!argument.startsWith(u'-')) {
            path = argument;
            break;
        }
    }
    if (path.isEmpty()) {
        out << "usage: brontel FILE\n";
        return 2;
    }

    DefaultsStore defaults(DefaultsStore::standardPath());
    PlaybackModel model({.defaults = &defaults});
    const auto print = [&out](const QString& label, const QString& value) {
        out << label << ": " << value << Qt::endl;
    };
    QObject::connect(&model, &PlaybackModel::titleChanged, &app,
                     [&] { print(QStringLiteral("title"), model.title()); });
    QObject::connect(&model, &PlaybackModel::statusChanged, &app,
                     [&] { print(QStringLiteral("status"), model.status()); });
    QObject::connect(&model, &PlaybackModel::elapsedChanged, &app, [&] {
        print(QStringLiteral("position"), QString::number(model.elapsed(), 'f', 1) +
                                              QStringLiteral(" / ") +
                                              QString::number(model.duration(), 'f', 1));
    });
    const auto printTracks = [&](const QString& label, const QList<MediaTrack>& tracks) {
        QStringList names;
        for (const MediaTrack& track : tracks) {
            names << track.name();
        }
        print(label, names.join(QStringLiteral(", ")));
    };
    QObject::connect(&model, &PlaybackModel::audioTracksChanged, &app,
                     [&] { printTracks(QStringLiteral("audio"), model.audioTracks()); });
    QObject::connect(&model, &PlaybackModel::subtitleTracksChanged, &app,
                     [&] { printTracks(QStringLiteral("subtitles"), model.subtitleTracks()); });
    QObject::connect(&model, &PlaybackModel::chaptersChanged, &app, [&] {
        QStringList titles;
        for (const Chapter& chapter : model.chapters()) {
            titles << chapter.title;
        }
        print(QStringLiteral("chapters"), titles.join(QStringLiteral(", ")));
    });
    QObject::connect(&model, &PlaybackModel::currentChapterChanged, &app, [&] {
        print(QStringLiteral("chapter"), QString::number(model.currentChapter() + 1));
    });

    const auto quit = [&] { model.engine().terminate([] { QCoreApplication::quit(); }); };
    // The engine keeps the last frame at the end; leave once it pauses there or fails.
    QObject::connect(&model, &PlaybackModel::isPausedChanged, &app, [&] {
        if (model.isPaused() && model.isLoaded() && model.duration() - model.elapsed() < 0.5) {
            quit();
        }
    });
    QObject::connect(&model, &PlaybackModel::errorMessageChanged, &app, [&] {
        if (!model.errorMessage().isNull()) {
            quit();
        }
    });

    if (!model.engine().isRunning()) {
        return 1;
    }
    // Without a window there is nothing to draw into.
    model.engine().setProperty(QStringLiteral("vo"), QStringLiteral("null"));
    model.open(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    return app.exec();
}
