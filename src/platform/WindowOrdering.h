#pragma once

#include <functional>

class QWindow;

// The one path through which the platform layer puts a window on screen. A window that is not
// yet visible and that the conceal predicate accepts is shown fully transparent, so nothing of
// it is seen before its owner reveals it.
class WindowOrdering {
public:
    using Predicate = std::function<bool(QWindow*)>;

    // Process-wide; a second install replaces the first, an empty predicate removes it.
    static void setConcealPredicate(Predicate predicate);
    static void orderIn(QWindow* window);

    // Whether the window system draws a window's opacity. Wayland has no such thing: there a
    // window shown through orderIn draws its content with the window's opacity instead, and
    // a window with an alpha channel clears to a colour of that opacity, so that a concealed
    // window is not seen either.
    static bool windowOpacityIsDrawn();
};
