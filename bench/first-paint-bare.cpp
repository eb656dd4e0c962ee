// The baseline for bench/first-paint: a bare Qt Quick window of the library window's size and
// colour, on the same scene-graph backend, shown at once and left up until it is stopped.
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.setTitle(QStringLiteral("first-paint-bare"));
    window.setColor(QColor::fromRgbF(0.035f, 0.043f, 0.06f));
    window.resize(1100, 720);
    window.show();
    return QGuiApplication::exec();
}
