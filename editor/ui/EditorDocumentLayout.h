#pragma once

#include <QPlainTextDocumentLayout>

namespace ulvo {

// The plain-text layout of every editor, with two additions. Each line is at least the minimum
// line height tall, its text at the bottom (the editor's manager sets the height for the text
// size; 0, the start, leaves lines as tall as their font). And in the full code editor the
// continuation lines of a wrapped line start under its first non-blank character, one tab width
// further in, while the hanging indent is on; lines longer than the highlighting limit are not
// indented.
//
// Both are kept out of the document: a line's text is laid out again, never edited, so neither
// reaches the undo history nor marks the text modified.
class EditorDocumentLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT

public:
    // Whether continuation lines may be indented: only the full code editor's are.
    enum class WrappedLines { flush, indentable };

    EditorDocumentLayout(QTextDocument *document, WrappedLines wrappedLines);

    // On only while the layout is indentable and its host asks for it.
    bool hangingIndent() const { return m_hangingIndent; }
    void setHangingIndent(bool on);

    qreal minimumLineHeight() const { return m_minimumLineHeight; }
    void setMinimumLineHeight(qreal height);

    QRectF blockBoundingRect(const QTextBlock &block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Lays the block out again where the base's own layout of it misses the indent or the
    // minimum height; a block laid out here already is left alone.
    void applyLineRules(const QTextBlock &block);
    // Every block is laid out again as it is next shown, and the view measures again.
    void relayoutAll();

    WrappedLines m_wrappedLines;
    bool m_hangingIndent = false;
    qreal m_minimumLineHeight = 0;
};

} // namespace ulvo
