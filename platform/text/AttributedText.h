#pragma once

#include <QColor>
#include <QImage>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextCharFormat>
#include <QTextFormat>

#include <algorithm>
#include <memory>
#include <vector>

class QTextCursor;
class QTextDocument;

namespace ulvo {

// Styled text as a value: UTF-16 text plus runs that each carry a character format and the
// paragraph format of the paragraphs they start. Payload renderings, panels, consoles and the
// output viewer all produce it, on any thread (it holds no QObject), and a view turns it into a
// QTextDocument fragment with insertInto().
//
// As in styled text elsewhere on the desktop, a paragraph takes the paragraph format of the run
// that covers its first character. Inline images are attachments: one U+FFFC each, which
// insertInto() turns into an image of the document.
class AttributedText
{
public:
    // Character properties that Qt's text formats have no member for. Views that draw them read
    // them from the format; a QTextDocument ignores them.
    enum Property : int {
        LigatureProperty = QTextFormat::UserProperty + 0x100, // bool
        KerningProperty,                                      // qreal, points between characters
        StrokeColorProperty,                                  // QColor
        StrokeWidthProperty,                                  // qreal
        ShadowProperty,                                       // TextShadow
        BaselineOffsetProperty,                               // qreal, points upwards
        ObliquenessProperty,                                  // qreal, skew of the glyphs
        ExpansionProperty,          // qreal, log of the horizontal stretch
        StrikethroughColorProperty, // QColor; Qt strikes out in the text colour
    };

    // An inline image standing for one object replacement character (U+FFFC). `bounds` is the
    // image's rectangle relative to the baseline: y below 0 lowers it.
    struct Attachment
    {
        QImage image;
        QRectF bounds;
    };

    struct Run
    {
        qsizetype start = 0;
        qsizetype length = 0;
        QTextCharFormat format;
        QTextBlockFormat paragraph;
        std::shared_ptr<const Attachment> attachment = {};
    };

    AttributedText() = default;
    explicit AttributedText(const QString &text, const QTextCharFormat &format = {},
                            const QTextBlockFormat &paragraph = {});

    AttributedText &append(const QString &text, const QTextCharFormat &format = {},
                           const QTextBlockFormat &paragraph = {});
    AttributedText &append(const AttributedText &other);
    // Appends one U+FFFC that shows the image in `bounds`.
    AttributedText &appendAttachment(const QImage &image, const QRectF &bounds,
                                     const QTextCharFormat &format = {},
                                     const QTextBlockFormat &paragraph = {});

    // Over the UTF-16 range [start, start + length) (clipped to the text): merges `format` into
    // every run's character format, or replaces every run's paragraph format.
    void mergeCharFormat(qsizetype start, qsizetype length, const QTextCharFormat &format);
    void setParagraphFormat(qsizetype start, qsizetype length, const QTextBlockFormat &paragraph);

    // Makes room for `size` UTF-16 units of text in `runs` runs, so a long text built piece by
    // piece is not copied each time it outgrows its buffers.
    void reserve(qsizetype size, qsizetype runs = 0)
    {
        m_text.reserve(size);
        m_runs.reserve(size_t(std::max<qsizetype>(runs, 0)));
    }

    const QString &text() const { return m_text; }
    const std::vector<Run> &runs() const { return m_runs; }
    qsizetype size() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }

    // Removes [position, end) from this text and returns it as a text of its own. The removed
    // part's memory is given back at once, so a big text can be cut into pieces from its end
    // without holding it twice.
    AttributedText takeFrom(qsizetype position);

    // The run covering the UTF-16 position `pos`; nullptr outside the text.
    const Run *runAt(qsizetype pos) const;

    // Inserts the text at the cursor with its character formats, then gives every paragraph that
    // starts inside the inserted text the paragraph format of the run at its first character.
    // The document gets exactly one position per UTF-16 unit of the text, so a range into this
    // text selects the same characters in the document: where the text has CR LF (one
    // paragraph break there), the CR is inserted as carriageReturnStandIn. A view that copies
    // text out of the document can take the original characters from here by the same range.
    void insertInto(QTextCursor &cursor) const;
    // The same for the UTF-16 range [start, start + length) only (clipped to the text), so a
    // long text can enter a document piece by piece. Line breaks are judged against the whole
    // text: a CR LF split between two pieces still breaks the paragraph once.
    void insertInto(QTextCursor &cursor, qsizetype start, qsizetype length) const;
    std::unique_ptr<QTextDocument> toDocument() const;

    bool operator==(const AttributedText &other) const;

    // Zero-width space: invisible, and not a paragraph break.
    static constexpr QChar carriageReturnStandIn = QChar(0x200B);

    // Sets the font's family, size, weight and style on `format`. Underline, overline and
    // strike-out stay as the format has them: styled text carries them as attributes of their
    // own, never as part of a font, so giving a run a font must not take them away.
    static void setFont(QTextCharFormat &format, const QFont &font);

private:
    QString documentText(qsizetype start, qsizetype length) const;
    template <typename Change> void changeRange(qsizetype start, qsizetype length, Change change);
    void coalesce();

    QString m_text;
    std::vector<Run> m_runs;
};

// A text shadow: offset in points, blur radius and colour.
struct TextShadow
{
    QPointF offset;
    qreal blurRadius = 0;
    QColor color;
    bool operator==(const TextShadow &) const = default;
};

} // namespace ulvo

Q_DECLARE_METATYPE(ulvo::TextShadow)
