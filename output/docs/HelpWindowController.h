#pragma once

#include <QWidget>

namespace ulvo {

class DocumentableDocController;

// A help window: the documentation viewer alone in a window of its own. Every Help item opens
// another, titled "Ulvo Help" and never smaller than 600 by 500; each lives until the user
// closes it and is deleted then, with its viewer. A window opens with the frame the last one
// closed had (kept in the settings under "ulvo-help"), else in the middle of its screen, and
// moves down and right of an open help window that already sits there. All of it is on a
// screen. Main thread only.
class HelpWindowController : public QWidget
{
    Q_OBJECT

public:
    // Opens a new help window in front, on the page at `path` of the catalogue, else on the
    // viewer's first page.
    static HelpWindowController *showWindow(const QString &path = {});
    // The help window opened last, while it is open.
    static HelpWindowController *current();

    ~HelpWindowController() override;

    DocumentableDocController *docController() const { return m_docController; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    explicit HelpWindowController(QWidget *parent = nullptr);
    void placeOnScreen();
    void saveFrame();

    DocumentableDocController *m_docController;
    bool m_frameRestored = false;
    bool m_placed = false;
};

} // namespace ulvo
