#pragma once

#include <QString>
#include <QWidget>

namespace ulvo {

class NodePickerCollectionController;

// The node picker's floating panel over a document window. It reopens where and at the size the
// user last left it (kept in the settings under "QvuiNodePickerWindow"), and closing it drops it
// with its content. `targetDocument` is the window's project's transient id: picks go to that
// window's canvas.
class NodePickerWindowController : public QWidget
{
    Q_OBJECT

public:
    static const QString frameSettingsKey;

    NodePickerWindowController(const QString &targetDocument, QWidget *documentWindow);
    ~NodePickerWindowController() override;

    NodePickerCollectionController *picker() const { return m_picker; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    NodePickerCollectionController *m_picker;
};

} // namespace ulvo
