#pragma once

#include <QFrame>
#include <QSize>

namespace ulvo {

// A small transient window beside a control: it closes when the user clicks anywhere else or
// presses Escape, and deletes itself (with its content) when closed. Hold it with a QPointer.
class Popover : public QFrame
{
    Q_OBJECT

public:
    // `content` becomes the popover's child; `parent` is the window the popover belongs to.
    Popover(QWidget *content, QSize contentSize, QWidget *parent);

    QWidget *content() const { return m_content; }
    // Shows the popover next to `rect` of `widget` (all of it by default): above it when there is
    // room on the screen, else below.
    void showRelativeTo(QWidget *widget, QRect rect = {});

private:
    QWidget *m_content = nullptr;
};

} // namespace ulvo
