/*
 * Sizes and paints inline images through two layout callbacks, each looking the picture up afresh
 * by its format's name, so no image is kept here.
 */
#include "output/viewer/OutputImageHandler.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>

namespace ulvo {

namespace {

QImage imageOf(QTextDocument *document, const QTextImageFormat &format)
{
    if (!document)
        return {};
    // A missing or unconvertible resource yields a null image, which takes no room unless the
    // format sets a size, and paints nothing.
    return document->resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
}

} // namespace

void OutputImageHandler::registerWith(QTextDocument *document)
{
    // Registration belongs to the document's current layout; a layout set later needs its own
    // call.
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    layout->registerHandler(QTextFormat::ImageObject, new OutputImageHandler(layout));
}

QSizeF OutputImageHandler::intrinsicSize(QTextDocument *document, int, const QTextFormat &format)
{
    const QTextImageFormat image = format.toImageFormat();
    if (image.width() > 0 && image.height() > 0)
        return {image.width(), image.height()};
    // Pixels are divided by the device pixel ratio: 200x100 at ratio 2 takes 100x50.
    return imageOf(document, image).deviceIndependentSize();
}

void OutputImageHandler::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document,
                                    int, const QTextFormat &format)
{
    const QImage image = imageOf(document, format.toImageFormat());
    if (image.isNull() || rect.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect, image);
    painter->restore();
}

} // namespace ulvo
