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
// to the left, so deeply nested lines never wrap a character or two at a time. A piece of a long
// line (see OutputTextStorage) goes on from the piece before it as a wrapped line does: no space
// between them, and its lines start where the line's wrapped lines start. A right-aligned or
// centred line wider than the pane (an image) starts at the left margin instead of running off
// to the left, where no scroll bar reaches it.
class OutputLayoutManager : public QPlainTextDocumentLayout
{
    Q_OBJECT

public:
    explicit OutputLayoutManager(QTextDocument *document);

    // Says whether the paragraph starting at a position indents its wrapped lines.
    void setIndentEnabled(std::function<bool(int position)> indentEnabled);

    // The width of the view's viewport: lines wrap (when the document's text option wraps) at it
    // less the inset on either side. The view sets it before it lays the text out anew.
    void setViewWidth(qreal width);
    // The space between the viewport's edges and the text: `inset.width()` on the left and the
    // right, `inset.height()` above the first line (the document's margin, which the plain-text
    // view keeps above the text). Until set, the document's margin on every side.
    void setTextContainerInset(QSizeF inset);
    QSizeF textContainerInset() const;

    QRectF blockBoundingRect(const QTextBlock &block) const override;
    QSizeF documentSize() const override;

    // The view calls this just before the plain-text layout lays the whole text out anew (a new
    // width, wrapping or font): the widest line seen so far no longer counts. Not after: the
    // view lays out the paragraphs it needs at once, and those must count.
    void forgetWidestLine();

    // The plain-text layout counts every paragraph it has not laid out as one line again when it
    // lays the whole text out anew; this gives paragraphs of packed lines their count back, so
    // the scroll range stays close to the truth.
    void restoreLineCounts();

    // Paragraphs in [from, from + length) got new layout formats (highlighting), which dropped
    // their layouts already. Qt keeps such a change to report with the next edit of the text,
    // merged with it, and everything between would then be looked at and laid out anew; this
    // reports it now, as nothing to do.
    void formatsChanged(int from, int length);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    void layoutParagraph(const QTextBlock &block);
    // The first piece of the long line that `piece` (a piece after the first) belongs to.
    QTextBlock lineStart(const QTextBlock &piece);

    std::function<bool(int)> m_indentEnabled;
    qreal m_viewWidth = 0;
    qreal m_horizontalInset;
    // The widest line laid out since the text was last laid out anew (scroll range).
    qreal m_widest = 0;
    bool m_sizeChanging = false;
    bool m_formatsChanging = false;
    // The block numbers of the first piece of the line last looked for and of its last piece
    // seen so far.
    struct
    {
        int first = -1;
        int last = -1;
    } m_line;
};

} // namespace ulvo
