#include "editor/ImageTextAttachmentCell.h"

#include <QAbstractTextDocumentLayout>
#include <QImageReader>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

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

QSize ImageTextAttachmentCell::scaledToFit(QSize size, QSize maximum)
{
    if (size.isEmpty())
        return {};
    const double ratio =
        std::min(double(maximum.width()) / size.width(), double(maximum.height()) / size.height());
    return QSize(int(std::floor(ratio * size.width())), int(std::floor(ratio * size.height())));
}

QSize ImageTextAttachmentCell::shownSize(const QString &path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    if (size.width() > maxSide || size.height() > maxSide)
        return scaledToFit(size, QSize(maxSide, maxSide));
    return size;
}

QSizeF ImageTextAttachmentCell::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    return shownSize(pathOf(format));
}

void ImageTextAttachmentCell::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *,
                                         int, const QTextFormat &format)
{
    const QString path = pathOf(format);
    const QSize size = rect.size().toSize();
    if (path.isEmpty() || size.isEmpty())
        return;
    const QString key = path + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') +
                        QString::number(size.height());
    if (const QImage *cached = m_images.object(key)) {
        painter->drawImage(rect, *cached);
        return;
    }
    QImageReader reader(path);
    reader.setScaledSize(size);
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return;
    painter->drawImage(rect, decoded);
    m_images.insert(key, new QImage(decoded),
                    int(std::max<qsizetype>(1, decoded.sizeInBytes() / 1024)));
}

} // namespace ulvo
