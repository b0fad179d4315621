#pragma once

#include <QList>
#include <QWidget>

class QKeyEvent;

namespace ulvo {

class EditorCompletionController;

// The borderless window of the completion popup. It never becomes active nor takes the focus,
// so typing stays in the editor, which hands the popup the keys it keeps.
class AutoCompleteWindow : public QWidget
{
    Q_OBJECT

public:
    // The keys the popup keeps from the editor: Up, Down and Return.
    static const QList<int> exclusiveHandleKeyCodes;

    explicit AutoCompleteWindow(QWidget *parent = nullptr);

    EditorCompletionController *controller() const { return m_controller; }
    bool passesKeyToEditor(const QKeyEvent *event) const;

private:
    EditorCompletionController *m_controller = nullptr;
};

} // namespace ulvo
