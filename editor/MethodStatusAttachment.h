#pragma once

#include "records/QvHttpMethod.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QTextObjectInterface>

class QTextCursor;

namespace ulvo {

// The coloured badge of a request's method at the head of its status line ("DEL" on red),
// standing for one object character whose format carries the method.
class MethodStatusAttachment : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int objectType = QTextFormat::UserObject + 3;
    static constexpr int MethodProperty = QTextFormat::UserProperty + 0x311; // int

    // The badge's label: white, the black system font of 9 points, finely outlined in black,
    // centred.
    struct BadgeTextAttributes
    {
        QFont font;
        QColor color;
        QColor strokeColor;
        qreal strokeWidth = 0;
    };
    static BadgeTextAttributes badgeTextAttributes();

    static void registerWith(QTextDocument *document);
    static void insert(QTextCursor &cursor, QvHttpMethod method);
    // The badge's size in a line `lineHeight` high: its label measured within 40 points wide and
    // the line height less 2, plus 6 points of width.
    static QSizeF badgeSize(QvHttpMethod method, qreal lineHeight);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    using QObject::QObject;
};

} // namespace ulvo
