#include "panels/GridProperties.h"

#include "panels/LineSeparator.h"
#include "panels/OptionGrid.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace ulvo {

GridProperties::GridProperties(QWidget *parent) : InspectableController(parent)
{
    m_scrollView = new QScrollArea(this);
    m_scrollView->setObjectName(QStringLiteral("panelScrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setWidgetResizable(true);

    m_stackView = new QWidget;
    m_stackView->setObjectName(QStringLiteral("panelStack"));
    m_stack = new QVBoxLayout(m_stackView);
    m_stack->setContentsMargins(20, 0, 20, 0);
    m_stack->setSpacing(8);
    // Sections gather at the top however tall the pane is.
    m_stack->setAlignment(Qt::AlignTop);
    // The stack grows the moment its rows need more height (a row shown, a wrapped title), so
    // the scroll view scrolls them rather than the layout squeezing them into the old height.
    m_stack->setSizeConstraint(QLayout::SetMinimumSize);
    m_scrollView->setWidget(m_stackView);
    // The scrolled content draws no background of its own: the pane's shows through.
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_stackView->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollView);
}

void GridProperties::resizeEvent(QResizeEvent *event)
{
    InspectableController::resizeEvent(event);
    // Below this width the side margins would take the room the rows need.
    constexpr int narrowWidth = 340;
    const int side = width() < narrowWidth ? 10 : 20;
    if (m_stack->contentsMargins().left() != side)
        m_stack->setContentsMargins(side, 0, side, 0);
}

void GridProperties::addSeparator()
{
    m_stack->addWidget(new LineSeparator);
}

OptionGrid *GridProperties::addGrid()
{
    auto *grid = new OptionGrid;
    m_stack->addWidget(grid);
    return grid;
}

} // namespace ulvo
