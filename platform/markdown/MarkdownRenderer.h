#pragma once

#include "platform/markdown/CharacterRule.h"
#include "platform/markdown/MarkdownLineProcessor.h"
#include "platform/markdown/MarkdownStyles.h"
#include "platform/markdown/MarkdownTokeniser.h"
#include "platform/markdown/PerformanceLog.h"
#include "platform/text/AttributedText.h"
#include "platform/theme/NamedColors.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace ulvo {

// Turns a markdown text into styled text: every line gets a paragraph format, every run a font
// and a colour, and runs may carry a link target, an underline, a strike-out or an inline image.
// Rendering has two levels: the line processor styles whole lines, the tokeniser cuts each
// line into styled runs. Callers normally go through the presets (MarkdownPresets.h), which
// configure the public style objects and render once.
//
// Link targets are carried as they are written (QTextCharFormat::anchorHref); a view that
// follows a click decides through LinkPolicy. Images are bundled named images only.
//
// Needs a QGuiApplication (fonts); any one thread at a time.
class MarkdownRenderer
{
public:
    explicit MarkdownRenderer(const QString &string);
    // Reads the file as UTF-8; nothing when it cannot be read.
    static std::unique_ptr<MarkdownRenderer> fromFile(const QString &path);

    LineStyles h1, h2, h3, h4, h5, h6, body, blockquotes;
    LinkStyles link;
    BasicStyles bold, italic, code, strikethrough;

    QString bullet = QStringLiteral("\u30FB");
    bool underlineLinks = false;
    QString string;
    qint64 orderedListCount = 0;
    qint64 orderedListIndentFirstOrderCount = 0;
    qint64 orderedListIndentSecondOrderCount = 0;
    bool applyAttachments = true;

    const QHash<QString, QString> &frontMatterAttributes() const
    {
        return m_lineProcessor.frontMatterAttributes();
    }

    // Give all thirteen style objects the same size, colour or font name. A named colour is
    // resolved for `appearance` and keeps its name in the rendered text.
    void applyFontSize(qreal size);
    void applyTextColor(const QColor &color);
    void applyTextColor(const QString &name, NamedColors::Appearance appearance);
    void applyFontName(const QString &name);

    // Renders `text` (which replaces `string`) or, without one, `string`.
    AttributedText makeAttributedText(const std::optional<QString> &text = std::nullopt);

    QFont lineFont(const MarkdownLine &line,
                   std::optional<CharacterStyle> characterOverride = std::nullopt) const;
    QColor lineColor(const MarkdownLine &line) const;

    // The paragraph formats use these distances (points).
    static constexpr qreal listIndent = 30;
    static constexpr int maximumListLevel = 2;
    static constexpr qreal codeBlockIndent = 20;
    static constexpr qreal quoteIndent = 20;

private:
    // Formats shared by the lines and runs of one rendering: a format made once per line style
    // (and per combination of character styles) is copied into every run that uses it, so the
    // runs share its data instead of each building and holding its own.
    struct FormatCache;

    void appendLine(AttributedText &out, const std::vector<Token> &tokens, const MarkdownLine &line,
                    FormatCache &cache);
    QString listItemMark(MarkdownLineStyle style);
    // The line style of a line that is not a code block.
    const LineStyles &lineStyle(const MarkdownLine &line) const;
    QTextBlockFormat paragraphFormat(MarkdownLineStyle style) const;
    template <typename Visit> void forEachStyle(Visit visit);

    MarkdownLineProcessor m_lineProcessor;
    MarkdownTokeniser m_tokeniser;
    PerformanceLog m_performanceLog;
};

} // namespace ulvo
