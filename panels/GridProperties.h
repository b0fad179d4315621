#pragma once

#include "panels/InspectableController.h"

class QScrollArea;
class QVBoxLayout;

namespace ulvo {

class OptionGrid;

// The base of inspector panels: one vertical stack of sections in a vertically scrolled view,
// 20 points in from the left and right edges (10 in a narrow inspector), starting at the top.
// Subclasses append their sections to stack() (or through the helpers below) in the order they are
// shown.
class GridProperties : public InspectableController
{
    Q_OBJECT

public:
    explicit GridProperties(QWidget *parent = nullptr);

    QVBoxLayout *stack() const { return m_stack; }
    // The widget holding the stack, scrolled by the panel.
    QWidget *stackView() const { return m_stackView; }
    QScrollArea *scrollView() const { return m_scrollView; }

    // Appends a one-point separator line between sections.
    void addSeparator();
    // Appends a grid of titled rows (titles in a 140-point column) and returns it.
    OptionGrid *addGrid();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QScrollArea *m_scrollView = nullptr;
    QWidget *m_stackView = nullptr;
    QVBoxLayout *m_stack = nullptr;
};

} // namespace ulvo
