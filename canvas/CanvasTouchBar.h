#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QAction;

namespace ulvo {

// The selection controls the canvas offers on a touch bar. Linux has no touch bar, so this is
// only its item model: the buttons are the canvas's own actions, which the bottom bar and the
// menus show as well, so everything the touch bar would do is reachable there.
class CanvasTouchBar
{
public:
    struct Button
    {
        QString imageName;
        QAction *action = nullptr;
        // The sticky-selection button is a rounded on/off button; the others push.
        bool onOff = false;
    };

    static const QString selectionControls;
    // Stands for the items of the window's own touch bar, which follow the canvas's.
    static const QString otherItemsProxy;
    static const QString customizationIdentifier;

    void setActions(QAction *toggle, QAction *runSelection, QAction *sticky, QAction *invert);

    // "selectionControls", then the window's items.
    QStringList defaultItemIdentifiers() const;
    // The buttons of an item in their order (sticky, invert, toggle, run); none for an unknown
    // identifier.
    std::optional<QList<Button>> item(const QString &identifier) const;

private:
    QAction *m_toggle = nullptr;
    QAction *m_runSelection = nullptr;
    QAction *m_sticky = nullptr;
    QAction *m_invert = nullptr;
};

} // namespace ulvo
