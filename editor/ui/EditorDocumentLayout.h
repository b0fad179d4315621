#pragma once

#include <QPlainTextDocumentLayout>

namespace ulvo {

// The plain-text layout of the full code editor, with one addition: the continuation lines of a
// wrapped line start under its first non-blank character, one tab width further in. The first
// line of a line is laid out as Qt lays it out; lines longer than the highlighting limit are left
// to Qt alone.
class EditorDocumentLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT

public:
    explicit EditorDocumentLayout(QTextDocument *document);

    bool hangingIndent() const { return m_hangingIndent; }
    void setHangingIndent(bool on);

    QRectF blockBoundingRect(const QTextBlock &block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Lays the block out again with its continuation lines indented, when it wraps and is not
    // indented yet.
    void indentWrappedLines(const QTextBlock &block);

    bool m_hangingIndent = true;
};

} // namespace ulvo
