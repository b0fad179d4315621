#pragma once

#include <QPointer>
#include <QWidget>

class QTextBlock;

namespace ulvo {

class EditorView;

// The strip of line numbers left of a code editor. It numbers the lines shown (a wrapped line
// once, on its first visual line), marks the numbers of the lines that hold the caret or the
// selection, and paints itself in the theme's background. Everything is read from its editor at
// each paint; the editor's manager and the host ask it to repaint.
class EditorRuler : public QWidget
{
    Q_OBJECT

public:
    static constexpr int rulerWidth = 48;

    explicit EditorRuler(EditorView *clientView, QWidget *parent = nullptr);

    EditorView *clientView() const { return m_clientView; }
    QSize sizeHint() const override;

    // Whether the line of `block` shows its number marked, for the caret or selection
    // [selectionStart, selectionEnd) of its editor.
    static bool isHighlighted(const QTextBlock &block, int selectionStart, int selectionEnd);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<EditorView> m_clientView;
};

} // namespace ulvo
