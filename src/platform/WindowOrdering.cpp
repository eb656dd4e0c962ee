#include "WindowOrdering.h"

#include <QWindow>

namespace {

WindowOrdering::Predicate& concealPredicate()
{
    static WindowOrdering::Predicate predicate;
    return predicate;
}

} // namespace

void WindowOrdering::setConcealPredicate(Predicate predicate)
{
    concealPredicate() = std::move(predicate);
}

void WindowOrdering::orderIn(QWindow* window)
{
    if (!window) {
        return;
    }
    const Predicate& conceal = concealPredicate();
    if (!window->isVisible() && conceal && conceal(window)) {
        window->setOpacity(0);
    }
    window->show();
}
