#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace ulvo {

// The bar of a session window: a row with the button that shows or hides the pane below it at
// the start and "Exit Now (Ctrl+E)" for the end. The window puts its own controls between them.
struct SessionControlBar
{
    QWidget *bar = nullptr;
    QHBoxLayout *layout = nullptr;
    QToolButton *expandButton = nullptr;
    QPushButton *exitButton = nullptr;

    // `expandToolTip` says which pane the expand button shows or hides.
    static SessionControlBar make(const QString &expandToolTip);
    // A selectable label in the bar's bold type.
    static QLabel *makeStatusLabel(const QString &text, int pointSize);
    // Adds the exit button, after everything added so far.
    void finish() const;
};

} // namespace ulvo
