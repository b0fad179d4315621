#include "editor/LineAttachment.h"

#include "platform/theme/NamedColors.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

namespace ulvo {

qreal textContainerWidth(const QTextDocument *document)
{
    qreal width = document->textWidth();
    if (width <= 0 && document->documentLayout())
        width = document->documentLayout()->documentSize().width();
    return std::max<qreal>(0, width - 2 * document->documentMargin());
}

void LineAttachment::registerWith(QTextDocument *document)
{
    document->documentLayout()->registerHandler(objectType, new LineAttachment(document));
}

void LineAttachment::insert(QTextCursor &cursor)
{
    QTextCharFormat format;
    format.setObjectType(objectType);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

QRectF LineAttachment::frame(qreal containerWidth)
{
    return QRectF(20, 0, std::max<qreal>(0, containerWidth - 20), 1);
}

QSizeF LineAttachment::intrinsicSize(QTextDocument *document, int, const QTextFormat &)
{
    // The object takes the whole line; the line itself is drawn 20 points in from its start.
    // Only the text width counts here: the layout's own size is what is being laid out, and
    // asking for it would start the layout again from inside itself.
    return {std::max<qreal>(0, document->textWidth() - 2 * document->documentMargin()), 1};
}

void LineAttachment::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int,
                                const QTextFormat &)
{
    const QRectF line = frame(textContainerWidth(document)).translated(rect.topLeft());
    painter->fillRect(line, NamedColors::color(QStringLiteral("separatorColor")));
}

} // namespace ulvo
