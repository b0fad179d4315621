#pragma once

#include <QWidget>

namespace ulvo {

class DocumentableDocController;

// The help window: the documentation viewer alone in a window of its own, opened from
// Help ▸ Ulvo Help. There is one at a time; it lives until the user closes it. Main thread only.
class HelpWindowController : public QWidget
{
    Q_OBJECT

public:
    // Shows the help window (making it when none is open) and brings it forward; with a path of
    // the catalogue it also shows that page. A new window opens on the index.
    static HelpWindowController *showWindow(const QString &path = {});
    // The open help window, if any.
    static HelpWindowController *current();

    DocumentableDocController *docController() const { return m_docController; }

private:
    explicit HelpWindowController(QWidget *parent = nullptr);

    DocumentableDocController *m_docController;
};

} // namespace ulvo
