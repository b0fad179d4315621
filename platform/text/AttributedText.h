#pragma once

#include <QString>
#include <QTextCharFormat>
#include <QTextFormat>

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
// that covers its first character.
class AttributedText
{
public:
    struct Run
    {
        qsizetype start = 0;
        qsizetype length = 0;
        QTextCharFormat format;
        QTextBlockFormat paragraph;
    };

    AttributedText() = default;
    explicit AttributedText(const QString &text, const QTextCharFormat &format = {},
                            const QTextBlockFormat &paragraph = {});

    AttributedText &append(const QString &text, const QTextCharFormat &format = {},
                           const QTextBlockFormat &paragraph = {});
    AttributedText &append(const AttributedText &other);

    const QString &text() const { return m_text; }
    const std::vector<Run> &runs() const { return m_runs; }
    qsizetype size() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }

    // The run covering the UTF-16 position `pos`; nullptr outside the text.
    const Run *runAt(qsizetype pos) const;

    // Inserts the text at the cursor with its character formats, then gives every paragraph that
    // starts inside the inserted text the paragraph format of the run at its first character.
    void insertInto(QTextCursor &cursor) const;
    std::unique_ptr<QTextDocument> toDocument() const;

    bool operator==(const AttributedText &other) const;

private:
    QString m_text;
    std::vector<Run> m_runs;
};

} // namespace ulvo
