#pragma once

#include <QString>
#include <QWidget>

namespace ulvo {

class NodePickerCollectionController;

// The node picker's floating panel over a document window. It reopens where and at the size the
// user last left it (kept in the settings under "QvuiNodePickerWindow"), always wholly on a
// screen, and closing it (or Escape) drops it with its content. It opens with the filter field
// focused, so typing filters at once. `targetDocument` is the window's project's transient id:
// picks go to that window's canvas.
class NodePickerWindowController : public QWidget
{
    Q_OBJECT

public:
    static const QString frameSettingsKey;

    NodePickerWindowController(const QString &targetDocument, QWidget *documentWindow);
    ~NodePickerWindowController() override;

    NodePickerCollectionController *picker() const { return m_picker; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void placeOnScreen();

    NodePickerCollectionController *m_picker;
    bool m_frameRestored = false;
    bool m_placed = false;
};

} // namespace ulvo
