#pragma once

#include <QWidget>

namespace ulvo {

class DocumentableDocController;

// The help window: the documentation viewer alone in a window of its own, opened from
// Help ▸ Ulvo Help. There is one at a time; it lives until the user closes it and reopens with the
// frame it last had (kept in the settings under "ulvo-help"), never smaller than 600 by 500.
// Main thread only.
class HelpWindowController : public QWidget
{
    Q_OBJECT

public:
    // Shows the help window (making it when none is open) and brings it forward; with a path of
    // the catalogue it also shows that page. A new window opens on the index.
    static HelpWindowController *showWindow(const QString &path = {});
    // The open help window, if any.
    static HelpWindowController *current();

    ~HelpWindowController() override;

    DocumentableDocController *docController() const { return m_docController; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    explicit HelpWindowController(QWidget *parent = nullptr);
    void saveFrame();

    DocumentableDocController *m_docController;
};

} // namespace ulvo
