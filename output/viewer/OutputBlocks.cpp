/*
 * Makes the styled text that surrounds printed payloads, block headers and notices, along with the
 * fonts and formatting options for them. Their text and underline colours are stored twice, as a
 * colour for the current appearance and as a name in a custom property. `resolveNamedColors` later
 * uses the names to recolour a finished document in slices, without building the text again.
 * Clickable parts carry an `AttachementOption` value that says what to show or locate.
 */
#include "output/viewer/OutputBlocks.h"

#include "editor/EditorThemes.h"
#include "graph/Node.h"
#include "graph/Port.h"
#include "platform/markdown/AttributedStringBuilder.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"
#include "records/AttachementOption.h"
#include "records/GlobalSettings.h"
#include "records/OptionHolder.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace ulvo {

namespace {
using Attribute = AttributedStringBuilder::Attribute;

// A named text colour for the builder: the colour in `appearance` and its name, which a change
// of theme resolves again.
AttributedStringBuilder::Attributes namedTextColor(const char *name,
                                                   NamedColors::Appearance appearance,
                                                   AttributedStringBuilder::Attributes more = {})
{
    more.push_back(Attribute::textColor(NamedColors::color(QLatin1String(name), appearance)));
    more.push_back(
        Attribute::custom(NamedColors::ForegroundNameProperty, QString::fromLatin1(name)));
    return more;
}

// Error, Fatal and Stop share one colour. With no default case, compilers that check switches can
// point out a level added later; until handled, it would get the error colour.
const char *noticeColorName(ErrorLevel level)
{
    switch (level) {
    case ErrorLevel::Warning:
        return "warningBackgroundColor";
    case ErrorLevel::Info:
        return "infoBackgroundColor";
    case ErrorLevel::Error:
    case ErrorLevel::Fatal:
    case ErrorLevel::Stop:
        break;
    }
    return "errorBackgroundColor";
}

} // namespace

int outputFontSizeIndex()
{
    switch (GlobalSettings::shared().fontSize()) {
    case FontSizeOption::small:
        return 0;
    case FontSizeOption::medium:
        return 1;
    case FontSizeOption::large:
        return 2;
    case FontSizeOption::largest:
        return 3;
    }
    // Reached only by a value that is none of the enumerators, which then counts as medium.
    return 1;
}

OutputFonts outputFonts(int fontSizeIndex)
{
    // The clamp also keeps the array index below in range. A step of 2 gives a header font of 16,
    // a text font of 14 and header lines of at least 24.
    const int step = std::clamp(fontSizeIndex, 0, 3);
    OutputFonts fonts;
    fonts.header = Fonts::codeFont(12 + 2 * step, Fonts::Weight::SemiBold);
    fonts.text = Fonts::codeFont(10 + 2 * step, Fonts::Weight::Medium);
    fonts.headerLineHeight = 20 + 2 * step;
    // Relies on `allFontSizeOptions` listing the sizes in the order `outputFontSizeIndex` numbers
    // them, small first.
    fonts.lineHeight = minimumCodeLineHeight(allFontSizeOptions()[step]);
    return fonts;
}

PayloadFormattingOptions outputFormattingOptions(const OptionHolder *outNodeOptions,
                                                 const PayloadType &payload)
{
    PayloadFormattingOptions options;
    // Without a holder the three switches keep the defaults `PayloadFormattingOptions` gives them.
    if (outNodeOptions) {
        options.highlightEnabled =
            outNodeOptions->boolValue(QStringLiteral("outnode.options.highlightEnabled"));
        options.renderMarkdown =
            outNodeOptions->boolValue(QStringLiteral("outnode.options.renderMarkdown"));
        options.prettify =
            outNodeOptions->boolValue(QStringLiteral("outnode.options.formatPrettifyJson"));
    }
    // Line numbers depend on the kind of payload, not on the node's options.
    options.lineNumbersEnabled = payload.showsLineNumbers();
    return options;
}

AttributedText outputBlockHeader(const Port &port, const std::optional<Previewable> &preview,
                                 int fontSizeIndex, NamedColors::Appearance appearance)
{
    const OutputFonts fonts = outputFonts(fontSizeIndex);
    QTextBlockFormat paragraph;
    paragraph.setTopMargin(30);
    paragraph.setBottomMargin(20);
    // A minimum rather than a fixed height, so that taller glyphs from a fallback font are not cut
    // off.
    paragraph.setLineHeight(fonts.headerLineHeight, QTextBlockFormat::MinimumHeight);

    AttributedStringBuilder builder;
    builder.setDefaultAttributes(
        namedTextColor("secondaryLabelColor", appearance,
                       {Attribute::font(fonts.header), Attribute::paragraphStyle(paragraph)}));
    // Named as the user knows the node: its label, or its kind and id while it has none. The
    // tooltip gives the id, which the variables of other nodes name it by, as the port help
    // panel's badge does.
    const auto node = port.node();
    // A port whose node is gone still gets a header: the name is empty and the title starts with
    // the dot.
    const QString name = node ? node->displayName() : QString();
    const QString title = name + QLatin1Char('.') + portTypeTitle(port.portType());
    const QString tooltip = node ? node->id() : QString();
    // Locating goes by the port's id here, whereas a notice's link carries a node's id.
    const AttachementOption locate{AttachmentLinkId::locate, title, port.id(),
                                   AttachmentOptionType::locate};
    builder.text(title,
                 {Attribute::custom(AttachementOption::property, QVariant::fromValue(locate)),
                  Attribute::tooltip(tooltip)});
    if (preview) {
        builder.text(QStringLiteral(" \u2022 "), namedTextColor("textColor", appearance));
        const AttachementOption show{AttachmentLinkId::showPreview, QStringLiteral("preview"),
                                     QVariant::fromValue(*preview), AttachmentOptionType::preview};
        builder.text(QStringLiteral("preview"),
                     {Attribute::custom(AttachementOption::property, QVariant::fromValue(show)),
                      Attribute::tooltip(tooltip)});
    }
    builder.newline();
    return builder.masterAttributedString();
}

AttributedText outputNotice(const QString &message, ErrorLevel level, const Node *node,
                            NamedColors::Appearance appearance, int *messageLineStart)
{
    QTextBlockFormat paragraph;
    paragraph.setBottomMargin(10);

    // The leading line break ends the paragraph the notice is appended to, so the message starts
    // one of its own.
    AttributedText notice(QStringLiteral("\n"));
    // The offset counts from the start of the returned text, so it is 1 here; a caller must add
    // the place where it inserts the notice.
    if (messageLineStart)
        *messageLineStart = int(notice.size());
    AttributedStringBuilder builder;
    builder.setDefaultAttributes({Attribute::paragraphStyle(paragraph)});
    // The level shows only in the underline; the words keep the label colour. The underline's name
    // has a property of its own, as text and underline resolve to different colours.
    const char *underlineName = noticeColorName(level);
    builder.text(message + QLatin1Char('\n'),
                 namedTextColor("labelColor", appearance,
                                {Attribute::font(Fonts::systemFont(14, Fonts::Weight::Bold)),
                                 Attribute::underline(true),
                                 Attribute::underlineColor(
                                     NamedColors::color(QLatin1String(underlineName), appearance)),
                                 Attribute::custom(NamedColors::UnderlineColorNameProperty,
                                                   QString::fromLatin1(underlineName))}));
    if (node) {
        const AttachementOption locate{AttachmentLinkId::locate, QString(), node->id(),
                                       AttachmentOptionType::locate};
        builder.text(
            QStringLiteral("source: ") + node->displayName(),
            namedTextColor(
                "labelColor", appearance,
                {Attribute::custom(AttachementOption::property, QVariant::fromValue(locate)),
                 Attribute::font(Fonts::systemFont(14, Fonts::Weight::SemiBold))}));
    }
    notice.append(builder.masterAttributedString());
    notice.append(QStringLiteral("\n"));
    return notice;
}

// Recolours from `from` on until the deadline passes, and returns where to go on; the work is done
// once that equals the document's end. At least one paragraph is handled per call even when the
// deadline has already passed, so repeated calls always get further.
int resolveNamedColors(QTextDocument *document, int from, NamedColorChanges &changes,
                       const QDeadlineTimer &deadline)
{
    // Qt counts a final paragraph mark even in an empty document, whose `characterCount` is 1 and
    // whose end is therefore 0.
    const int end = std::max(document->characterCount() - 1, 0);
    if (from >= end)
        return end;

    struct Run
    {
        int start;
        int end;
        QTextCharFormat change;
    };
    QTextCursor cursor(document);
    // Groups all merges of this call into one edit, so the document is not laid out again after
    // each of them.
    cursor.beginEditBlock();
    QTextBlock block = document->findBlock(from);
    std::vector<Run> runs;
    while (block.isValid()) {
        // Merging may join or split the paragraph's fragments: they are gathered first, and
        // neighbours that change alike (a line's plain, italic and bold runs all taking the
        // label colour) go in one merge.
        runs.clear();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // `from` may lie inside a paragraph or a fragment; what comes before it is left alone.
            const int start = std::max(from, fragment.position());
            const int stop = fragment.position() + fragment.length();
            if (stop <= start)
                continue;
            // Fragments with equal formats share an index, so each format is resolved once however
            // often it occurs. The cache therefore holds for one document and one appearance only,
            // and it grows as merges add new formats.
            const auto index = size_t(fragment.charFormatIndex());
            if (index >= changes.byFormat.size())
                changes.byFormat.resize(index + 1);
            std::optional<QTextCharFormat> &change = changes.byFormat[index];
            if (!change)
                change = NamedColors::resolved(fragment.charFormat(), changes.appearance);
            // An empty change means the format was looked at and has nothing to recolour; an unset
            // one means it has not been looked at yet.
            if (change->properties().isEmpty())
                continue;
            // Fragments at 10 to 14 and 14 to 20 with equal changes become one run from 10 to 20.
            // A gap or a different change starts a new run.
            if (!runs.empty() && runs.back().end == start && runs.back().change == *change)
                runs.back().end = stop;
            else
                runs.push_back({start, stop, *change});
        }
        for (const Run &run : runs) {
            cursor.setPosition(run.start);
            cursor.setPosition(run.end, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(run.change);
        }
        block = block.next();
        // Checked between paragraphs, so the position returned is the start of one. It stays valid
        // for the next call as long as the text before it does not change, since merging formats
        // moves no characters.
        if (deadline.hasExpired())
            break;
    }
    cursor.endEditBlock();
    return block.isValid() ? block.position() : end;
}

QColor noticeColor(ErrorLevel level, NamedColors::Appearance appearance)
{
    return NamedColors::color(QLatin1String(noticeColorName(level)), appearance);
}

// Groups the levels as `noticeColorName` does; keep the two alike, or a notice's image and colour
// would disagree.
QString noticeImageName(ErrorLevel level)
{
    switch (level) {
    case ErrorLevel::Warning:
        return QStringLiteral("warning");
    case ErrorLevel::Info:
        return QStringLiteral("info");
    case ErrorLevel::Error:
    case ErrorLevel::Fatal:
    case ErrorLevel::Stop:
        break;
    }
    return QStringLiteral("error");
}

} // namespace ulvo
