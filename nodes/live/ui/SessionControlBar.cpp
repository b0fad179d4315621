/*
 * Builds a row of session controls and returns plain pointers to its parts. make() places the
 * expand button but leaves the exit button outside the layout and without a parent; the caller
 * adds its own widgets and then calls finish(), which appends the exit button. No signal is
 * connected here, so the caller wires both buttons.
 */
#include "nodes/live/ui/SessionControlBar.h"

#include "platform/theme/NamedImages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace ulvo {

SessionControlBar SessionControlBar::make(const QString &expandToolTip)
{
    SessionControlBar made;
    made.bar = new QWidget;
    made.bar->setObjectName(QStringLiteral("controlBar"));
    // The height of 32 less the 4 above and 4 below leaves 24 for the controls, which the exit
    // button's fixed 22 fits; change these numbers together.
    made.bar->setFixedHeight(32);
    made.layout = new QHBoxLayout(made.bar);
    made.layout->setContentsMargins(20, 4, 20, 4);
    made.layout->setSpacing(8);

    made.expandButton = new QToolButton;
    made.expandButton->setObjectName(QStringLiteral("expandButton"));
    made.expandButton->setAutoRaise(true);
    made.expandButton->setToolTip(expandToolTip);
    made.expandButton->setIcon(
        QIcon(QPixmap::fromImage(NamedImages::image(QStringLiteral("expand-bottom-pane")))));
    made.layout->addWidget(made.expandButton);

    made.exitButton = new QPushButton(QStringLiteral("Exit Now (Ctrl+E)"));
    made.exitButton->setObjectName(QStringLiteral("exitNowButton"));
    made.exitButton->setFixedSize(130, 22);
    made.exitButton->setStyleSheet(QStringLiteral("QPushButton { background-color: #007aff; color: "
                                                  "white; border: none; border-radius: 4px; }"));
    return made;
}

QLabel *SessionControlBar::makeStatusLabel(const QString &text, int pointSize)
{
    auto *label = new QLabel(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = label->font();
    bold.setBold(true);
    bold.setPointSize(pointSize);
    label->setFont(bold);
    return label;
}

void SessionControlBar::finish() const
{
    layout->addWidget(exitButton);
}

} // namespace ulvo
