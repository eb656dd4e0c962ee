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
};
