#pragma once

#include <QObject>
#include <QTextObjectInterface>

class QTextDocument;

namespace ulvo {

// Lays out and draws the images of the output's text (an image response, inline images of
// rendered markdown): the plain-text layout the output uses has no image support of its own, so
// without this an image would take no room and never show. An image is drawn at the size its
// format gives, in points, from the document's image resource of its name (which may hold more
// pixels, for a screen of a higher density).
class OutputImageHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    // Makes the layout of `document` lay out and draw its images; the handler lives as long as the
    // layout does.
    static void registerWith(QTextDocument *document);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    using QObject::QObject;
};

} // namespace ulvo
