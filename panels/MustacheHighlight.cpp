/*
 * Draws a one-line text with its template tokens marked. drawLine() lays the text out as a single
 * line with the token format on each token's range, asks that line where the ranges lie, fills
 * their backgrounds and draws the text over them. tokenFormat() reads the current theme at each
 * call, so a change of theme shows at the next draw.
 */
#include "panels/MustacheHighlight.h"

#include "editor/EditorThemes.h"
#include "editor/MustacheTokenizer.h"
#include "platform/theme/NamedColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace ulvo::MustacheHighlight {

QTextCharFormat tokenFormat(const QFont &base)
{
    QTextCharFormat format;
    const EditorTheme theme = currentEditorTheme();
    for (const EditorThemeAttribute &attribute :
         theme.attributes(QStringLiteral("mustache"), HighlightAttributeTag::defaultTag)) {
        for (const EditorThemeProperty &property : attribute.properties)
            property.applyTo(format);
    }
    // The theme's face, at the field's size, so a token reads as part of the line.
    QFont font = format.hasProperty(QTextFormat::FontFamilies) ? format.font() : base;
    // The base font must be sized in points, as pointSizeF() gives -1 for a font sized in pixels.
    font.setPointSizeF(base.pointSizeF());
    format.setFont(font);
    return format;
}

void drawLine(QPainter &painter, const QString &text, const QFont &font, const QColor &color,
              const QRectF &rect, bool highlight)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    if (highlight) {
        const QTextCharFormat format = tokenFormat(font);
        for (const LHighlightToken &token : MustacheTokenizer::tokenize(text))
            formats.append({int(token.range.location), int(token.range.length), format});
    }
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Far wider than a field, so the line is not limited by the room in rect; the clip below cuts
    // what does not fit.
    if (line.isValid())
        line.setLineWidth(1.0e6);
    layout.endLayout();
    if (!line.isValid())
        return;

    const QPointF origin(rect.left(), rect.top() + (rect.height() - line.height()) / 2);
    painter.save();
    painter.setClipRect(rect);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue = NamedColors::color(QStringLiteral("systemBlue"));
    // Without highlight the list is empty and nothing is filled. cursorToX() counts from the
    // layout, hence the added origin.
    for (const QTextLayout::FormatRange &range : formats) {
        const qreal left = line.cursorToX(range.start);
        const qreal right = line.cursorToX(range.start + range.length);
        QPainterPath path;
        path.addRoundedRect(QRectF(origin.x() + left, origin.y(), right - left, line.height()), 4,
                            4);
        painter.fillPath(path, blue);
    }
    painter.setPen(color);
    layout.draw(&painter, origin);
    painter.restore();
}

} // namespace ulvo::MustacheHighlight
