/*
 * Turns an item identifier into buttons that point at the actions given to setActions. The list is
 * built at each call, so one fetched before setActions holds null actions and stays that way.
 */
#include "canvas/CanvasTouchBar.h"

namespace ulvo {

const QString CanvasTouchBar::selectionControls = QStringLiteral("selectionControls");
const QString CanvasTouchBar::otherItemsProxy = QStringLiteral("otherItemsProxy");
const QString CanvasTouchBar::customizationIdentifier = QStringLiteral("org.ulvo.canvas.touchbar");

void CanvasTouchBar::setActions(QAction *toggle, QAction *runSelection, QAction *sticky,
                                QAction *invert)
{
    m_toggle = toggle;
    m_runSelection = runSelection;
    m_sticky = sticky;
    m_invert = invert;
}

QStringList CanvasTouchBar::defaultItemIdentifiers() const
{
    return {selectionControls, otherItemsProxy};
}

std::optional<QList<CanvasTouchBar::Button>> CanvasTouchBar::item(const QString &identifier) const
{
    // otherItemsProxy gets none as well, although it is among the default identifiers.
    if (identifier != selectionControls)
        return std::nullopt;
    // The order differs from setActions' parameters: toggle is first there but third here.
    return QList<Button>{{QStringLiteral("sticky-selection"), m_sticky, true},
                         {QStringLiteral("invert-selection"), m_invert, false},
                         {QStringLiteral("toggleswitch"), m_toggle, false},
                         {QStringLiteral("play-selection"), m_runSelection, false}};
}

} // namespace ulvo
