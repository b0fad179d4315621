/*
 * Shows image files inline in a text document. Inserting adds one object character whose format
 * carries the path; the layout then asks the registered handler for its size and later has it
 * painted. The size comes from the file's header alone, while pixels are decoded when first
 * painted and cached in the handler.
 */
#include "editor/ImageTextAttachmentCell.h"

#include "platform/text/InlineImage.h"

#include <QAbstractTextDocumentLayout>
#include <QImageReader>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

namespace ulvo {

namespace {

// Up to 32 MB of decoded images per document.
constexpr int cacheKilobytes = 32 * 1024;

QString pathOf(const QTextFormat &format)
{
    return format.stringProperty(ImageTextAttachmentCell::ImagePathProperty);
}

} // namespace

ImageTextAttachmentCell::ImageTextAttachmentCell(QObject *parent)
    : QObject(parent), m_images(cacheKilobytes)
{}

void ImageTextAttachmentCell::registerWith(QTextDocument *document)
{
    document->documentLayout()->registerHandler(objectType, new ImageTextAttachmentCell(document));
}

void ImageTextAttachmentCell::insert(QTextCursor &cursor, const QString &imagePath)
{
    QTextCharFormat format;
    format.setObjectType(objectType);
    format.setProperty(ImagePathProperty, imagePath);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

QSize ImageTextAttachmentCell::shownSize(const QString &path)
{
    const QSize natural = QImageReader(path).size();
    // Only the emptiness of decodedSize matters here: a header it turns down takes no room in the
    // text.
    if (InlineImage::decodedSize(natural, 1).isEmpty())
        return {};
    return InlineImage::shownSize(natural);
}

QSizeF ImageTextAttachmentCell::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    return shownSize(pathOf(format));
}

void ImageTextAttachmentCell::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *,
                                         int, const QTextFormat &format)
{
    const QString path = pathOf(format);
    if (path.isEmpty() || rect.isEmpty())
        return;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
    // The device's pixel ratio is part of the key, so "a.png@1" and "a.png@2" are separate
    // decodings of one file.
    const QString key = path + QLatin1Char('@') + QString::number(ratio);
    if (const QImage *cached = m_images.object(key)) {
        painter->drawImage(rect, *cached);
        return;
    }
    const QImage decoded = InlineImage::read(path, ratio);
    if (decoded.isNull())
        return;
    // Painted before the insert, because the cache may discard a too costly entry at once.
    painter->drawImage(rect, decoded);
    // A 600 × 600 image at 4 bytes a pixel costs 1440000 / 1024 = 1406; the minimum of 1 makes
    // tiny images count too.
    m_images.insert(key, new QImage(decoded),
                    int(std::max<qsizetype>(1, decoded.sizeInBytes() / 1024)));
}

} // namespace ulvo
