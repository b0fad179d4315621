/*
 * Lays out a kind tag beside a rich-text label and rebuilds the label's HTML each time the row's
 * result or selected state is set. configure() also keeps the result, so the owner of the row can
 * draw it again from currentEntry() when the selection moves. textWidth() measures in the label's
 * own font and needs no cell, so a column can be sized before its rows exist.
 */
#include "editor/ui/CompletionResultCell.h"

#include "editor/ui/TagContainer.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

namespace ulvo {

CompletionResultCell::CompletionResultCell(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_tagContainer = new TagContainer;
    m_pathLabel = new QLabel;
    m_pathLabel->setObjectName(QStringLiteral("pathLabel"));
    m_pathLabel->setTextFormat(Qt::RichText);
    m_pathLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    m_pathLabel->setFont(pathFont());
    m_pathLabel->setAttribute(Qt::WA_TranslucentBackground);
    layout->addWidget(m_tagContainer);
    layout->addWidget(m_pathLabel, 1);
    setAttribute(Qt::WA_TranslucentBackground);
}

QFont CompletionResultCell::pathFont()
{
    return Fonts::codeFont(12);
}

int CompletionResultCell::textWidth(const AutoCompleteFilterResult &result)
{
    return QFontMetrics(pathFont()).horizontalAdvance(displayText(result.entry));
}

void CompletionResultCell::configure(const AutoCompleteFilterResult &result, bool selected)
{
    // The caller may pass the entry from currentEntry() itself, so this can be a self-assignment.
    m_currentEntry = result;
    m_tagContainer->setType(result.entry.type);
    const QString &text = displayText(result.entry);
    const QString pink = NamedColors::color(QStringLiteral("systemPink")).name();
    // Matched characters arrive as grapheme ranges; this is where they become UTF-16 spans.
    const QList<Utf16Range> spans = FuseUtilities::utf16Ranges(text, result.highlightRanges);
    QString html;
    qsizetype at = 0;
    for (const Utf16Range &span : spans) {
        // A span that begins inside text already written is dropped, since adding it would repeat
        // characters.
        if (span.start < at)
            continue;
        // Each piece is escaped after it is cut, because spans count unescaped characters: "a<b"
        // with a span at 1 of length 1 gives a plain "a", a pink "<" and a plain "b".
        html += text.mid(at, span.start - at).toHtmlEscaped();
        html += QStringLiteral("<span style=\"color:%1\">").arg(pink) +
                text.mid(span.start, span.length).toHtmlEscaped() + QStringLiteral("</span>");
        at = span.start + span.length;
    }
    html += text.mid(at).toHtmlEscaped();
    const QColor color = selected ? QColor(Qt::white) : palette().color(QPalette::Text);
    // The pre setting keeps runs of spaces, which rich text would otherwise collapse.
    m_pathLabel->setText(QStringLiteral("<span style=\"color:%1; white-space:pre\">%2</span>")
                             .arg(color.name(), html));
}

} // namespace ulvo
