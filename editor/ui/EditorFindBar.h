#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace ulvo {

// The find bar under a managed editor: searches as the user types, from where the caret was;
// Return finds the next match, Shift+Return the previous one, Escape closes the bar and gives the
// focus back. A match is shown by selecting it. Case is ignored.
class EditorFindBar : public QWidget
{
    Q_OBJECT

public:
    explicit EditorFindBar(QPlainTextEdit *editor, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    // Shows the bar with the editor's selection (when it is one line) as the text to find.
    void open();
    // Selects the next (or previous) match after the selection, wrapping around; false when the
    // text is not in the editor.
    bool find(bool backward);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void searchFromStart();

    QPointer<QPlainTextEdit> m_editor;
    QLineEdit *m_field = nullptr;
    int m_searchStart = 0;
};

} // namespace ulvo
