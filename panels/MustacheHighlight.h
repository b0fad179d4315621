#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextCharFormat>

class QPainter;

namespace ulvo {

// How one-line fields show template variables while they are not being edited: each token,
// braces included, in the theme's "mustache" format on a rounded system-blue background.
namespace MustacheHighlight {

// The current theme's "mustache" entries merged into one format, at the size of `base`.
QTextCharFormat tokenFormat(const QFont &base);

// Draws `text` on one line, vertically centred in `rect` and clipped to it, in `font` and
// `color`; with `highlight` its tokens are marked as above.
void drawLine(QPainter &painter, const QString &text, const QFont &font, const QColor &color,
              const QRectF &rect, bool highlight);

} // namespace MustacheHighlight

} // namespace ulvo
