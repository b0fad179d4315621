#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;
class QTextBlock;
class QTextCursor;

namespace ulvo {

class OutputTextView;

// Answers the strip's questions about folding; the output viewer implements it.
class AccessoryStripDelegate
{
public:
    virtual ~AccessoryStripDelegate() = default;
    virtual bool isBlockHidden(const QString &tag) const = 0;
    virtual void toggleBlock(const QString &tag) = 0;
};

// The gutter left of the output text: each block's own line numbers, a disclosure arrow on the
// header line of every printed block (a click folds or unfolds it) and an icon beside notices.
// Only the shown paragraphs are visited on each redraw. Main thread only.
class AccessoryStrip : public QWidget
{
    Q_OBJECT

public:
    explicit AccessoryStrip(OutputTextView *textView, QWidget *parent = nullptr);

    void setDelegate(AccessoryStripDelegate *delegate) { m_delegate = delegate; }
    void setSelectedNumberColor(const QColor &color) { m_selectedNumberColor = color; }

    // The tag of the arrow at a point, if any.
    std::optional<QString> arrowAt(const QPoint &point) const;
    // Where the arrow of the block with this tag is drawn, when it is shown.
    std::optional<QRect> arrowRect(const QString &tag) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // Widens the strip to the digits of the text's largest line number, or narrows it back.
    void fitNumbers();
    // Calls `visit(block, firstLineRect)` for every shown paragraph, top to bottom.
    template <typename Visit> void forEachShownParagraph(Visit visit) const;
    // The numbers of a paragraph's lines, the first being `number`; `top` places the paragraph.
    void paintNumbers(QPainter &painter, const QTextBlock &block, qreal top, int number,
                      const QTextCursor &cursor) const;

    OutputTextView *m_textView;
    AccessoryStripDelegate *m_delegate = nullptr;
    QColor m_selectedNumberColor = Qt::black;
};

} // namespace ulvo
