#pragma once

#include <QObject>
#include <QTextObjectInterface>

class QTextCursor;

namespace ulvo {

// A separator line across the text, standing for one object character: documentation pages put
// one where a line holds only the separator placeholder. It starts 20 points in and runs to the
// text's right edge, one point high, in the separator colour.
class LineAttachment : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int objectType = QTextFormat::UserObject + 1;

    // Lets the document's layout draw the lines (the handler is the document's child).
    static void registerWith(QTextDocument *document);
    // Inserts one line at the cursor.
    static void insert(QTextCursor &cursor);
    // Where the line stands in a text `containerWidth` wide.
    static QRectF frame(qreal containerWidth);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    using QObject::QObject;
};

// The width text is laid out in: the document's text width, else its layout's width, without
// the document's margins.
qreal textContainerWidth(const QTextDocument *document);

} // namespace ulvo
