#include "editor/ui/TruncatingLabel.h"

#include "base/WindowText.h"

#include <QFontMetricsF>

#include <cmath>

namespace ulvo {

TruncatingLabel::TruncatingLabel(Qt::TextElideMode mode, QWidget *parent)
    : QLabel(parent), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TruncatingLabel::setFullText(const QString &text)
{
    m_fullText = text;
    setToolTip(boundedWindowText(text));
    elide();
    updateGeometry();
}

QSize TruncatingLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

QSize TruncatingLabel::sizeHint() const
{
    // Rounded up: the eliding measures in fractions, so a width rounded down would shorten a
    // text that was given all the room it asked for.
    const QMargins margins = contentsMargins();
    return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_fullText))) + margins.left() +
                margins.right(),
            QLabel::sizeHint().height()};
}

void TruncatingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void TruncatingLabel::elide()
{
    setText(fontMetrics().elidedText(m_fullText, m_mode, contentsRect().width()));
}

} // namespace ulvo
