#pragma once

#include <QPlainTextEdit>
#include <QTextBlock>

#include <functional>
#include <optional>

namespace ulvo {

class OutputTextStorage;

// The output's text view: read-only (nothing typed ever reaches the text), selectable, with
// links in the text that act on a click and show their tool tips. Copying takes the characters
// that were appended (a CR of CR LF included), not the document's stand-ins. Space pages down,
// Shift-Space up. Main thread only.
class OutputTextView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit OutputTextView(OutputTextStorage *storage, QWidget *parent = nullptr);

    OutputTextStorage *storage() const { return m_storage; }

    // What a click on a link does (given the link's character format); answers whether the
    // link was handled. A link is text carrying an AttachementOption or an anchor.
    void setLinkHandler(std::function<bool(const QTextCharFormat &)> handler);
    // With the setting on, Select All inside a printed block selects that block only.
    void selectAllText();

    // For the strip beside the view: the first shown paragraph and where a paragraph is drawn,
    // in viewport coordinates.
    QTextBlock firstShownBlock() const { return firstVisibleBlock(); }
    QRectF blockRect(const QTextBlock &block) const;

    // The format of the link under a viewport point, if any.
    std::optional<QTextCharFormat> linkAt(const QPoint &point) const;

signals:
    // The view scrolled, was resized or its selection moved: the strip redraws.
    void geometryChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Both lay the whole text out anew.
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    // The character under a viewport point: its format, when the point lies on its glyph.
    std::optional<QTextCharFormat> formatAt(const QPoint &point) const;

    OutputTextStorage *m_storage;
    std::function<bool(const QTextCharFormat &)> m_linkHandler;
    QPoint m_pressPoint;
};

} // namespace ulvo
