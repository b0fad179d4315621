/*
 * Wraps the content in a popup frame sized to fit it, then places that frame against an anchor in
 * global coordinates.
 */
#include "editor/ui/Popover.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace ulvo {

Popover::Popover(QWidget *content, QSize contentSize, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_content(content)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content);
    content->setMinimumSize(contentSize);
    adjustSize();
}

void Popover::showRelativeTo(QWidget *widget, QRect rect)
{
    if (rect.isNull())
        rect = widget->rect();
    const QRect anchorRect(widget->mapToGlobal(rect.topLeft()), rect.size());
    QRect frame(QPoint(0, 0), sizeHint());
    frame.moveLeft(anchorRect.center().x() - frame.width() / 2);
    // QRect's bottom is inclusive, so the frame touches the anchor: an anchor top of 100 and a
    // height of 50 give rows 50 to 99.
    frame.moveBottom(anchorRect.top() - 1);
    if (const QScreen *screen = widget->screen()) {
        const QRect available = screen->availableGeometry();
        if (frame.top() < available.top())
            frame.moveTop(anchorRect.bottom() + 1);
        // The inner qMax keeps qBound's limits in order when the popover is wider than the screen,
        // pinning it to the left edge.
        frame.moveLeft(qBound(available.left(), frame.left(),
                              qMax(available.left(), available.right() - frame.width())));
    }
    setGeometry(frame);
    show();
}

} // namespace ulvo
