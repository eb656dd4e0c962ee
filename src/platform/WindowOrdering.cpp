#include "WindowOrdering.h"

#include <QColor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

namespace {

WindowOrdering::Predicate& concealPredicate()
{
    static WindowOrdering::Predicate predicate;
    return predicate;
}

// Runs each time the window's opacity changes, the fades' steps included.
void drawContentWithOpacity(QQuickWindow* window)
{
    const qreal opacity = window->opacity();
    window->contentItem()->setOpacity(opacity);
    if (window->format().alphaBufferSize() > 0) {
        QColor clear = window->color();
        clear.setAlphaF(static_cast<float>(opacity));
        window->setColor(clear);
    }
}

} // namespace

bool WindowOrdering::windowOpacityIsDrawn()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void WindowOrdering::setConcealPredicate(Predicate predicate)
{
    concealPredicate() = std::move(predicate);
}

void WindowOrdering::orderIn(QWindow* window)
{
    if (!window) {
        return;
    }
    auto* quick = qobject_cast<QQuickWindow*>(window);
    if (quick && !windowOpacityIsDrawn() && !quick->property("contentFollowsOpacity").toBool()) {
        quick->setProperty("contentFollowsOpacity", true);
        QObject::connect(quick, &QWindow::opacityChanged, quick,
                         [quick] { drawContentWithOpacity(quick); });
    }
    const Predicate& conceal = concealPredicate();
    if (!window->isVisible() && conceal && conceal(window)) {
        window->setOpacity(0);
    }
    if (quick && !windowOpacityIsDrawn()) {
        drawContentWithOpacity(quick);
    }
    window->show();
}
