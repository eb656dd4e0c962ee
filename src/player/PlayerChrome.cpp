#include "PlayerChrome.h"

void PlayerChrome::setShowsInfo(bool shows)
{
    if (m_showsInfo == shows) {
        return;
    }
    m_showsInfo = shows;
    Q_EMIT showsInfoChanged();
}

void PlayerChrome::setPanel(PlayerPanel::Kind panel)
{
    if (m_panel == panel) {
        return;
    }
    m_panel = panel;
    Q_EMIT panelChanged();
}

void PlayerChrome::setToast(const QString& text)
{
    // A null text and an empty one are different states here, so compare them as such.
    if (m_toast == text && m_toast.isNull() == text.isNull()) {
        return;
    }
    m_toast = text;
    Q_EMIT toastChanged();
}

void PlayerChrome::toggle(PlayerPanel::Kind panel)
{
    setPanel(m_panel == panel ? PlayerPanel::None : panel);
}
