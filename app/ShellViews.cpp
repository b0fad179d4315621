/*
 * Paints the shell's plain surfaces: a background in a colour that can be set, and splitter
 * dividers in the border colour.
 */
#include "app/ShellViews.h"

#include "platform/theme/NamedColors.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSplitterHandle>

namespace ulvo {

namespace {
QColor namedOrRed(const QString &name)
{
    // A name missing from NamedColors gives red, which stands out on screen.
    return NamedColors::contains(name) ? NamedColors::color(name) : QColor(Qt::red);
}

class LinedSplitterHandle : public QSplitterHandle
{
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Looked up at each paint, while the background view below keeps the colour it was last
        // given.
        painter.fillRect(rect(), namedOrRed(QStringLiteral("primaryBorderColor")));
    }
};
} // namespace

TabContainerBackgroundView::TabContainerBackgroundView(QWidget *parent)
    : QWidget(parent), m_backgroundColor(namedOrRed(QStringLiteral("settingsBackgroundColor")))
{}

void TabContainerBackgroundView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void TabContainerBackgroundView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_backgroundColor);
}

LinedSplitView::LinedSplitView(Qt::Orientation orientation, QWidget *parent)
    : QSplitter(orientation, parent)
{
    setHandleWidth(1);
}

QSplitterHandle *LinedSplitView::createHandle()
{
    // QSplitter calls this when it needs a handle; the splitter is the handle's parent and so
    // deletes it.
    return new LinedSplitterHandle(orientation(), this);
}

} // namespace ulvo
