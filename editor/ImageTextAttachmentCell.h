#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QTextObjectInterface>

class QTextCursor;

namespace ulvo {

// An image shown inside output text, standing for one object character whose format names the
// image file. It is shown at InlineImage's size (scaled to fit 300 × 300 when larger, never
// enlarged) and decoded at the size it is drawn (never at full size first); decoded images are
// kept in a small cache. A file that cannot be read, or that claims too many pixels, shows
// nothing.
class ImageTextAttachmentCell : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int objectType = QTextFormat::UserObject + 2;
    static constexpr int ImagePathProperty = QTextFormat::UserProperty + 0x310; // QString

    static void registerWith(QTextDocument *document);
    static void insert(QTextCursor &cursor, const QString &imagePath);

    // The size the image of `path` is shown at (read from its header); empty when unreadable.
    static QSize shownSize(const QString &path);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    explicit ImageTextAttachmentCell(QObject *parent);

    // Decoded images by path, costed in kilobytes.
    QCache<QString, QImage> m_images;
};

} // namespace ulvo
