/*
 * Turns markdown into styled text from a set of style objects that callers may change before
 * rendering. makeAttributedText has the text split into classified lines, gathers reference
 * definitions for the tokeniser, then passes the tokens of the remaining lines to appendLine. That
 * method joins paragraph, font and colour settings into runs, using lineFont, lineStyle and
 * paragraphFormat. The list counters are members updated as lines go by, so lines have to be
 * rendered in document order. Formats are cached for one rendering, so a style changed between two
 * renderings takes effect in the second.
 */
#include "platform/markdown/MarkdownRenderer.h"

#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"
#include "platform/theme/NamedImages.h"

#include <QFile>
#include <QFontMetricsF>
#include <QTextOption>

namespace ulvo {

namespace {

// A style's colour, with its name when it is a named colour (see NamedColors).
template <typename Style> void setForeground(QTextCharFormat &format, const Style &style)
{
    format.setForeground(style.color);
    // Formats are built by copying and overriding, so a name left over from the line's own style
    // would otherwise stay beside a colour it does not belong to.
    if (style.colorName.isEmpty())
        format.clearProperty(NamedColors::ForegroundNameProperty);
    else
        format.setProperty(NamedColors::ForegroundNameProperty, style.colorName);
}

// Same pairing of colour and name as in setForeground, for the underline. It sets no underline
// style, so on its own it does not make text underlined.
void setUnderlineColor(QTextCharFormat &format, LinkStyles &link)
{
    format.setUnderlineColor(link.underlineColor());
    const QString name = link.underlineColorName();
    if (name.isEmpty())
        format.clearProperty(NamedColors::UnderlineColorNameProperty);
    else
        format.setProperty(NamedColors::UnderlineColorNameProperty, name);
}

} // namespace

MarkdownRenderer::MarkdownRenderer(const QString &string)
    : string(string),
      m_lineProcessor(defaultLineRules(), MarkdownLineStyle::body, defaultFrontMatterRules()),
      m_tokeniser(defaultCharacterRules()),
      m_performanceLog("MarkdownRendererPerformanceLogging", QStringLiteral("Markdown Renderer"),
                       lcMarkdownRendererPerformance)
{
    // Gives all styles a colour before callers set their own. The name is resolved with the
    // appearance at construction; a later change of appearance needs another applyTextColor call.
    applyTextColor(QStringLiteral("labelColor"), NamedColors::appearance());
}

std::unique_ptr<MarkdownRenderer> MarkdownRenderer::fromFile(const QString &path)
{
    QFile file(path);
    // Null means the file could not be opened. An empty file still gives a renderer, with an empty
    // string.
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return std::make_unique<MarkdownRenderer>(QString::fromUtf8(file.readAll()));
}

// The visitor is called with line, link and basic styles, which are different types, so it has to
// be a generic lambda using members they share. A style object added to the class has to be added
// here too, or the apply methods will skip it.
template <typename Visit> void MarkdownRenderer::forEachStyle(Visit visit)
{
    visit(h1);
    visit(h2);
    visit(h3);
    visit(h4);
    visit(h5);
    visit(h6);
    visit(body);
    visit(italic);
    visit(bold);
    visit(code);
    visit(link);
    visit(blockquotes);
    visit(strikethrough);
}

// A size of zero is allowed: lineFont then uses the system font size.
void MarkdownRenderer::applyFontSize(qreal size)
{
    forEachStyle([size](auto &style) { style.fontSize = size; });
}

void MarkdownRenderer::applyTextColor(const QColor &color)
{
    forEachStyle([&color](auto &style) {
        style.color = color;
        // A plain colour has no name; keeping the old one would make setForeground store it next
        // to the new colour.
        style.colorName.clear();
    });
}

void MarkdownRenderer::applyTextColor(const QString &name, NamedColors::Appearance appearance)
{
    forEachStyle([&](auto &style) { setNamedColor(style, name, appearance); });
}

void MarkdownRenderer::applyFontName(const QString &name)
{
    forEachStyle([&name](auto &style) { style.fontName = name; });
}

namespace {

// Decides which lines get an item mark in appendLine and a hanging indent in paragraphFormat. Both
// have to agree, because the indent is laid out for the tabs around the mark.
bool isListStyle(MarkdownLineStyle style)
{
    switch (style) {
    case MarkdownLineStyle::unorderedList:
    case MarkdownLineStyle::unorderedListIndentFirstOrder:
    case MarkdownLineStyle::unorderedListIndentSecondOrder:
    case MarkdownLineStyle::orderedList:
    case MarkdownLineStyle::orderedListIndentFirstOrder:
    case MarkdownLineStyle::orderedListIndentSecondOrder:
        return true;
    default:
        return false;
    }
}

// Zero stands for a top-level item and also for a line that is no list item, so callers check
// isListStyle first.
int listLevel(MarkdownLineStyle style)
{
    switch (style) {
    case MarkdownLineStyle::unorderedListIndentFirstOrder:
    case MarkdownLineStyle::orderedListIndentFirstOrder:
        return 1;
    case MarkdownLineStyle::unorderedListIndentSecondOrder:
    case MarkdownLineStyle::orderedListIndentSecondOrder:
        return 2;
    default:
        return 0;
    }
}

Qt::Alignment toQt(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::right:
        // Qt swaps left and right in right-to-left paragraphs unless AlignAbsolute is set. Right
        // therefore stays on the right, while AlignLeft below means the leading edge, which suits
        // natural as well.
        return Qt::AlignRight | Qt::AlignAbsolute;
    case TextAlignment::center:
        return Qt::AlignHCenter;
    case TextAlignment::justified:
        return Qt::AlignJustify;
    case TextAlignment::natural:
    case TextAlignment::left:
        break;
    }
    return Qt::AlignLeft;
}

} // namespace

// Lives for a single makeAttributedText call. Its entries are not tied to the values of the style
// objects, so keeping it longer would show outdated styles.
struct MarkdownRenderer::FormatCache
{
    // Lines are indexed by the enum's value, so this size is right only while referencedLink has
    // the highest value in the enum.
    static constexpr int lineStyleCount = int(MarkdownLineStyle::referencedLink) + 1;

    struct Line
    {
        QFont font;
        QTextCharFormat base;
        QTextBlockFormat paragraph;
    };
    // Empty until the first line of that style is rendered.
    std::optional<Line> lines[lineStyleCount];
    // Run formats by line style, character styles and whether an underline colour carries over.
    QHash<quint32, QTextCharFormat> runs;
};

namespace {

// The character styles that change a run's format, as bits of a run format's key.
enum RunStyle : quint32 {
    // Each value is one bit below 256, because the key in appendLine keeps the line style from bit
    // 8 upwards.
    italicRun = 1,
    boldRun = 2,
    linkRun = 4,
    strikethroughRun = 8,
    codeRun = 16,
    carriedUnderlineRun = 32,
};

} // namespace

// Two passes over the classified lines: the first collects the reference definitions, the second
// tokenises and appends the rest. A given text stays in the string member, so a later call without
// one renders it again.
AttributedText MarkdownRenderer::makeAttributedText(const std::optional<QString> &text)
{
    m_performanceLog.start();
    if (text)
        string = *text;

    m_lineProcessor.processEmptyStrings = MarkdownLineStyle::body;
    const std::vector<MarkdownLine> lines = m_lineProcessor.classifyLines(string);

    // Reference definitions ("[name]: target") are collected from the whole text first, so a
    // reference may come before its definition.
    auto isDefinition = [](const MarkdownLine &line) {
        // Both passes use this one test, so a line taken as a definition in the first pass is also
        // left out of the output in the second.
        return line.line.startsWith(QLatin1Char('[')) && line.line.contains(QLatin1String("]:"));
    };
    QHash<QString, QString> references;
    for (const MarkdownLine &line : lines) {
        if (!isDefinition(line))
            continue;
        const QStringList parts = line.line.split(QLatin1String("]:"));
        if (parts.size() < 2)
            continue;
        // "[logo]: pic" splits into "[logo" and " pic", and is stored as "logo" with the target
        // "pic". When a name is defined twice, the later definition replaces the earlier one.
        references.insert(parts[0].mid(1).trimmed(), parts[1].trimmed());
    }
    m_performanceLog.mark(QStringLiteral("(line processing complete)"));
    // Has to come before the first tokenise call below. The hash is moved, so it is not used again
    // here.
    m_tokeniser.setMetadataLookup(std::move(references));

    AttributedText result;
    // The rendering is about as long as the markdown (tags go, list marks come), and a line
    // takes a few runs: its break, its text and what its markup styles.
    result.reserve(string.size(), qsizetype(lines.size()) * 4);
    FormatCache cache;
    qsizetype number = 0;
    for (const MarkdownLine &line : lines) {
        if (isDefinition(line))
            continue;
        // The break goes before a line rather than after it, so the result has no trailing break.
        // Skipped definitions do not raise the number and so leave no blank line behind.
        if (number > 0)
            result.append(QStringLiteral("\n"));
        const std::vector<Token> tokens = m_tokeniser.tokenise(line.line);
        // The check avoids building a string for every line when nobody is measuring.
        if (m_performanceLog.isEnabled())
            m_performanceLog.mark(QStringLiteral("(tokenising complete for line %1").arg(number));
        appendLine(result, tokens, line, cache);
        ++number;
    }
    m_performanceLog.finish();
    return result;
}

// Returns the mark and advances the counters, so it has to be called exactly once per rendered
// line, list item or not. An item restarts the numbering of the levels below it: the top item "1."
// with nested "1." and "2.", then the top item "2.", is followed by a nested "1." again.
QString MarkdownRenderer::listItemMark(MarkdownLineStyle style)
{
    switch (style) {
    case MarkdownLineStyle::orderedList:
        ++orderedListCount;
        orderedListIndentFirstOrderCount = 0;
        orderedListIndentSecondOrderCount = 0;
        return QString::number(orderedListCount) + QLatin1Char('.');
    case MarkdownLineStyle::orderedListIndentFirstOrder:
        ++orderedListIndentFirstOrderCount;
        orderedListIndentSecondOrderCount = 0;
        return QString::number(orderedListIndentFirstOrderCount) + QLatin1Char('.');
    case MarkdownLineStyle::orderedListIndentSecondOrder:
        ++orderedListIndentSecondOrderCount;
        return QString::number(orderedListIndentSecondOrderCount) + QLatin1Char('.');
    case MarkdownLineStyle::unorderedListIndentFirstOrder:
        // Bullets count at their level too: an ordered item after one bullet of the same level is
        // numbered "2.". The outer count is untouched, so top-level numbering goes on after nested
        // bullets.
        ++orderedListIndentFirstOrderCount;
        orderedListIndentSecondOrderCount = 0;
        return bullet;
    case MarkdownLineStyle::unorderedListIndentSecondOrder:
        ++orderedListIndentSecondOrderCount;
        return bullet;
    case MarkdownLineStyle::unorderedList:
        // A top-level bullet ends the ordered list, so the next ordered item starts again at "1.".
        orderedListCount = 0;
        orderedListIndentFirstOrderCount = 0;
        orderedListIndentSecondOrderCount = 0;
        return bullet;
    default:
        // Any other line, such as a heading or a body line, ends all lists in the same way.
        orderedListCount = 0;
        orderedListIndentFirstOrderCount = 0;
        orderedListIndentSecondOrderCount = 0;
        return QString();
    }
}

// Alignment and spacing come from the heading or quote style, or from body for the other styles,
// list items and code blocks included. Indents depend on the kind of line alone.
QTextBlockFormat MarkdownRenderer::paragraphFormat(MarkdownLineStyle style) const
{
    const LineStyles *paragraphObject = &body;
    switch (style) {
    case MarkdownLineStyle::h1:
        paragraphObject = &h1;
        break;
    case MarkdownLineStyle::h2:
        paragraphObject = &h2;
        break;
    case MarkdownLineStyle::h3:
        paragraphObject = &h3;
        break;
    case MarkdownLineStyle::h4:
        paragraphObject = &h4;
        break;
    case MarkdownLineStyle::h5:
        paragraphObject = &h5;
        break;
    case MarkdownLineStyle::h6:
        paragraphObject = &h6;
        break;
    case MarkdownLineStyle::blockquote:
        paragraphObject = &blockquotes;
        break;
    default:
        break;
    }

    // Qt indents every line of a paragraph by the left margin and the first line additionally
    // by the text indent, so a hanging indent is a left margin with a negative text indent.
    QTextBlockFormat paragraph;
    if (isListStyle(style)) {
        // For level 1 this is 30 * (1 + 1) = 60, and the text indent of -60 takes the first line
        // back to 0. Its leading tab puts the mark at 30 and the tab after the mark puts the text
        // at 60, where wrapped lines begin.
        const qreal headIndent = listIndent * (listLevel(style) + 1);
        // A Qt paragraph has no default tab interval of its own (the document's is 80 px), so
        // every indent level gets an explicit stop, one more for a mark wider than a level: the
        // text after the item mark then starts where the item's wrapped lines start.
        QList<QTextOption::Tab> stops;
        // With a maximum level of 2 the stops are 30, 60, 90 and 120. Text of the deepest level
        // starts at 90, and 120 is the spare stop for a wide mark.
        for (int stop = 1; stop <= maximumListLevel + 2; ++stop)
            stops << QTextOption::Tab(listIndent * stop, QTextOption::LeftTab);
        paragraph.setTabPositions(stops);
        paragraph.setLeftMargin(headIndent);
        paragraph.setTextIndent(-headIndent);
    } else if (style == MarkdownLineStyle::codeblock) {
        // This moves the first line of the paragraph only; wrapped lines of a long code line start
        // at the margin. A quote uses the left margin instead, so all its lines move.
        paragraph.setTextIndent(codeBlockIndent);
    } else if (style == MarkdownLineStyle::blockquote) {
        paragraph.setLeftMargin(quoteIndent);
    }
    if (paragraphObject->alignment != TextAlignment::left)
        paragraph.setAlignment(toQt(paragraphObject->alignment));
    // LineDistanceHeight adds the value between lines; it is neither a factor nor a total line
    // height.
    paragraph.setLineHeight(paragraphObject->lineSpacing, QTextBlockFormat::LineDistanceHeight);
    paragraph.setBottomMargin(paragraphObject->paragraphSpacing);
    return paragraph;
}

// Appends one line: the item mark if there is one, then one run or image for each token that is
// shown. Formats come from the cache, which is filled on first use.
void MarkdownRenderer::appendLine(AttributedText &out, const std::vector<Token> &tokens,
                                  const MarkdownLine &line, FormatCache &cache)
{
    const MarkdownLineStyle style = line.lineStyle;
    // Called for all lines, not just list items, because other lines have to reset the numbering.
    const QString itemMark = listItemMark(style);

    // The style alone is enough as an index, since lineFont, lineStyle and paragraphFormat read
    // nothing else from the line.
    std::optional<FormatCache::Line> &lineFormats = cache.lines[int(style)];
    if (!lineFormats) {
        // Every run starts from the line's font and colour with no link, strike-out or
        // underline.
        FormatCache::Line made{lineFont(line), {}, paragraphFormat(style)};
        AttributedText::setFont(made.base, made.font);
        // lineStyle returns line styles only and would give body for a code block, so the code
        // style is asked directly.
        if (line.lineStyle == MarkdownLineStyle::codeblock)
            setForeground(made.base, code);
        else
            setForeground(made.base, lineStyle(line));
        lineFormats = std::move(made);
    }
    const QFont &font = lineFormats->font;
    const QTextBlockFormat &paragraph = lineFormats->paragraph;

    // The format of a run with the given character styles. The link target is left empty, in
    // its place among the properties, for the run to fill in.
    auto runFormat = [&](quint32 styles) -> const QTextCharFormat & {
        // A line style of value 2 with a bold link gives 2 * 256 + 2 + 4 = 518.
        const quint32 key = quint32(style) << 8 | styles;
        auto it = cache.runs.constFind(key);
        if (it != cache.runs.constEnd())
            return *it;
        QTextCharFormat format = lineFormats->base;
        if (styles & carriedUnderlineRun)
            setUnderlineColor(format, link);
        if (styles & italicRun) {
            AttributedText::setFont(format, lineFont(line, CharacterStyle::italic));
            setForeground(format, italic);
        }
        if (styles & boldRun) {
            AttributedText::setFont(format, lineFont(line, CharacterStyle::bold));
            setForeground(format, bold);
        }
        if (styles & linkRun) {
            setForeground(format, link);
            AttributedText::setFont(format, lineFont(line, CharacterStyle::link));
            format.setAnchor(true);
            format.setAnchorHref(QString());
            if (underlineLinks) {
                // Zero means no underline; any other value becomes a single line.
                format.setUnderlineStyle(link.underlineStyle == 0
                                             ? QTextCharFormat::NoUnderline
                                             : QTextCharFormat::SingleUnderline);
                setUnderlineColor(format, link);
            }
        }
        if (styles & strikethroughRun) {
            // Struck-out text goes back to the line's own font and takes just the colour from its
            // style.
            AttributedText::setFont(format, font);
            format.setFontStrikeOut(true);
            setForeground(format, strikethrough);
        }
        if (styles & codeRun) {
            setForeground(format, code);
            AttributedText::setFont(format, lineFont(line, CharacterStyle::code));
        }
        return *cache.runs.insert(key, format);
    };

    if (isListStyle(style)) {
        // An ordered item at level 2 gets two tabs, "1." and one more tab. The prefix has the
        // line's base format, so markup at the start of the item does not style the mark.
        const QString prefix =
            QString(listLevel(style), QLatin1Char('\t')) + itemMark + QLatin1Char('\t');
        out.append(prefix, lineFormats->base, paragraph);
    }

    // Once a link on the line is underlined, the runs after it keep its underline colour.
    bool carriesUnderline = false;
    for (const Token &token : tokens) {
        const std::vector<CharacterStyle> &styles = token.characterStyles;
        // The index matters, not just the presence: a style's metadata, such as a link target, is
        // found at the same index in metadataStrings. -1 means the token lacks the style.
        auto position = [&styles](CharacterStyle wanted) -> qsizetype {
            const auto it = std::find(styles.begin(), styles.end(), wanted);
            return it == styles.end() ? -1 : it - styles.begin();
        };
        // Read before this token's own link is handled, so the carried colour begins with the run
        // after the link.
        quint32 runStyles = carriesUnderline ? quint32(carriedUnderlineRun) : 0u;
        qsizetype linkAt = -1;
        if (!styles.empty()) {
            if (position(CharacterStyle::italic) >= 0)
                runStyles |= italicRun;
            if (position(CharacterStyle::bold) >= 0)
                runStyles |= boldRun;
            // A link style without metadata at its index is ignored, and the text keeps its other
            // styles.
            if (const qsizetype p = position(CharacterStyle::link);
                p >= 0 && p < token.metadataStrings.size()) {
                runStyles |= linkRun;
                linkAt = p;
                carriesUnderline = carriesUnderline || underlineLinks;
            }
            if (position(CharacterStyle::strikethrough) >= 0)
                runStyles |= strikethroughRun;
            if (const qsizetype p = position(CharacterStyle::image);
                p >= 0 && p < token.metadataStrings.size()) {
                // With attachments off, the whole image token is left out, its text included.
                if (!applyAttachments)
                    continue;
                const QImage image = NamedImages::image(token.metadataStrings[p]);
                // An image that is not bundled shows its text instead.
                if (!image.isNull()) {
                    // Centres the image on the height of a capital letter. With a cap height of 10
                    // and an image height of 20, the offset is -5, so the image reaches 5 past the
                    // capitals at either end.
                    const qreal capHeight = QFontMetricsF(font).capHeight();
                    const QRectF bounds(0, (capHeight - image.height()) * 0.5, image.width(),
                                        image.height());
                    out.appendAttachment(image, bounds, {}, paragraph);
                    continue;
                }
            }
            if (position(CharacterStyle::code) >= 0)
                runStyles |= codeRun;
        }
        if (linkAt < 0) {
            out.append(token.visibleText(), runFormat(runStyles), paragraph);
        } else {
            // A copy, because the target belongs to this run alone. The cached format keeps its
            // empty target for the next link.
            QTextCharFormat format = runFormat(runStyles);
            format.setAnchorHref(token.metadataStrings[linkAt]);
            out.append(token.visibleText(), format, paragraph);
        }
    }
}

// Starts from the line's font and lets the character style change parts of it. A missing name
// falls back to body's and then to the system font; a size of zero or less becomes the system
// size.
QFont MarkdownRenderer::lineFont(const MarkdownLine &line,
                                 std::optional<CharacterStyle> characterOverride) const
{
    auto fromLine = [this](MarkdownLineStyle style) -> const LineStyles & {
        switch (style) {
        case MarkdownLineStyle::h1:
            return h1;
        case MarkdownLineStyle::h2:
            return h2;
        case MarkdownLineStyle::h3:
            return h3;
        case MarkdownLineStyle::h4:
            return h4;
        case MarkdownLineStyle::h5:
            return h5;
        case MarkdownLineStyle::h6:
            return h6;
        case MarkdownLineStyle::blockquote:
            return blockquotes;
        default:
            return body;
        }
    };

    std::optional<QString> name;
    qreal size = 0;
    FontStyle fontStyle = FontStyle::plain;
    if (line.lineStyle == MarkdownLineStyle::codeblock) {
        name = code.fontName;
        size = code.fontSize;
        fontStyle = code.fontStyle;
    } else {
        const LineStyles &object = fromLine(line.lineStyle);
        name = object.fontName;
        size = object.fontSize;
        fontStyle = object.fontStyle;
    }
    // Done before the override, so a character style without a font name keeps the name found for
    // the line.
    if (!name)
        name = body.fontName;
    // An override can add bold or italic but does not remove them, so italic text in a bold
    // heading is both.
    bool isBold = fontStyle == FontStyle::bold || fontStyle == FontStyle::boldAndItalic;
    bool isItalic = fontStyle == FontStyle::italic || fontStyle == FontStyle::boldAndItalic;

    if (characterOverride) {
        const BasicStyles *object = nullptr;
        switch (*characterOverride) {
        case CharacterStyle::bold:
            object = &bold;
            isBold = true;
            break;
        case CharacterStyle::italic:
            object = &italic;
            isItalic = true;
            break;
        case CharacterStyle::code:
            object = &code;
            break;
        case CharacterStyle::link:
            object = &link;
            break;
        default:
            break;
        }
        if (object) {
            if (object->fontName)
                name = object->fontName;
            // Unlike the name, the size is taken in any case: bold of size 17 in a heading of size
            // 24 is shown at 17.
            size = object->fontSize;
        }
    }

    const qreal pointSize = size > 0 ? size : Fonts::systemFontSize();
    // A named font that cannot be had is replaced by the system font of the same size.
    std::optional<QFont> font = name ? Fonts::fontNamed(*name, pointSize) : std::nullopt;
    QFont result = font ? *font : Fonts::systemFont(pointSize);
    if (isItalic)
        result.setItalic(true);
    if (isBold)
        result.setWeight(QFont::Bold);
    return result;
}

// Makes the same choice between code and line style as appendLine does for a line's base format.
QColor MarkdownRenderer::lineColor(const MarkdownLine &line) const
{
    return line.lineStyle == MarkdownLineStyle::codeblock ? code.color : lineStyle(line).color;
}

const LineStyles &MarkdownRenderer::lineStyle(const MarkdownLine &line) const
{
    // Code blocks take the code style, which is a character style; callers ask it themselves.
    switch (line.lineStyle) {
    case MarkdownLineStyle::h1:
    case MarkdownLineStyle::previousH1:
        return h1;
    case MarkdownLineStyle::h2:
    case MarkdownLineStyle::previousH2:
        return h2;
    case MarkdownLineStyle::h3:
        return h3;
    case MarkdownLineStyle::h4:
        return h4;
    case MarkdownLineStyle::h5:
        return h5;
    case MarkdownLineStyle::h6:
        return h6;
    case MarkdownLineStyle::blockquote:
        return blockquotes;
    // List items and the other styles not named above are coloured as body text.
    default:
        return body;
    }
}

} // namespace ulvo
