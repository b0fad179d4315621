#pragma once

#include <QPlainTextDocumentLayout>

#include <functional>

namespace ulvo {

// The output's layout. Like the plain-text layout it lays out only the paragraphs that are shown
// (so a text of millions of lines costs nothing until it is scrolled to) and skips folded, hidden
// paragraphs; unlike it, it honours what the styled text asks of a paragraph: left and right
// margins, indent, first-line indent, space before and after, minimum line height, alignment and
// tab stops. Paragraphs marked as indentable continue their wrapped lines under their first
// non-blank character, one character further in; in a narrow pane indentation stops where the
// text would keep less than half the width (or 40 characters), the blanks past it running off
// to the left, so deeply nested lines never wrap a character or two at a time.
class OutputLayoutManager : public QPlainTextDocumentLayout
{
    Q_OBJECT

public:
    explicit OutputLayoutManager(QTextDocument *document);

    // Says whether the paragraph starting at a position indents its wrapped lines.
    void setIndentEnabled(std::function<bool(int position)> indentEnabled);

    QRectF blockBoundingRect(const QTextBlock &block) const override;

    // The plain-text layout counts every paragraph it has not laid out as one line again when it
    // lays the whole text out anew (a new width, wrapping or font); this gives paragraphs of
    // packed lines their count back, so the scroll range stays close to the truth.
    void restoreLineCounts();

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    void layoutParagraph(const QTextBlock &block);

    std::function<bool(int)> m_indentEnabled;
};

} // namespace ulvo
