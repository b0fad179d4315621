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

#include <QTextBlockFormat>

namespace ulvo {

namespace {
using Attribute = AttributedStringBuilder::Attribute;

QColor named(const char *name)
{
    return NamedColors::color(QLatin1String(name));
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
    return 1;
}

OutputFonts outputFonts(int fontSizeIndex)
{
    const int step = std::clamp(fontSizeIndex, 0, 3);
    OutputFonts fonts;
    fonts.header = Fonts::codeFont(12 + 2 * step, Fonts::Weight::SemiBold);
    fonts.text = Fonts::codeFont(10 + 2 * step, Fonts::Weight::Medium);
    fonts.headerLineHeight = 20 + 2 * step;
    fonts.lineHeight = minimumCodeLineHeight(allFontSizeOptions()[step]);
    return fonts;
}

PayloadFormattingOptions outputFormattingOptions(const OptionHolder *outNodeOptions,
                                                 const PayloadType &payload)
{
    PayloadFormattingOptions options;
    if (outNodeOptions) {
        options.highlightEnabled =
            outNodeOptions->boolValue(QStringLiteral("outnode.options.highlightEnabled"));
        options.renderMarkdown =
            outNodeOptions->boolValue(QStringLiteral("outnode.options.renderMarkdown"));
        options.prettify =
            outNodeOptions->boolValue(QStringLiteral("outnode.options.formatPrettifyJson"));
    }
    options.lineNumbersEnabled = payload.showsLineNumbers();
    return options;
}

AttributedText outputBlockHeader(const Port &port, const std::optional<Previewable> &preview,
                                 int fontSizeIndex)
{
    const OutputFonts fonts = outputFonts(fontSizeIndex);
    QTextBlockFormat paragraph;
    paragraph.setTopMargin(30);
    paragraph.setBottomMargin(20);
    paragraph.setLineHeight(fonts.headerLineHeight, QTextBlockFormat::MinimumHeight);

    AttributedStringBuilder builder;
    builder.setDefaultAttributes({Attribute::textColor(named("secondaryLabelColor")),
                                  Attribute::font(fonts.header),
                                  Attribute::paragraphStyle(paragraph)});
    // Named as the user knows the node: its label, or its kind and id while it has none. The
    // tooltip gives the id, which the variables of other nodes name it by, as the port help
    // panel's badge does.
    const auto node = port.node();
    const QString name = node ? node->displayName() : QString();
    const QString title = name + QLatin1Char('.') + portTypeTitle(port.portType());
    const QString tooltip = node ? node->id() : QString();
    const AttachementOption locate{AttachmentLinkId::locate, title, port.id(),
                                   AttachmentOptionType::locate};
    builder.text(title,
                 {Attribute::custom(AttachementOption::property, QVariant::fromValue(locate)),
                  Attribute::tooltip(tooltip)});
    if (preview) {
        builder.text(QStringLiteral(" \u2022 "), {Attribute::textColor(named("textColor"))});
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
                            int *messageLineStart)
{
    QTextBlockFormat paragraph;
    paragraph.setBottomMargin(10);
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    underline.setUnderlineColor(noticeColor(level));

    AttributedText notice(QStringLiteral("\n"));
    if (messageLineStart)
        *messageLineStart = int(notice.size());
    AttributedStringBuilder builder;
    builder.setDefaultAttributes({Attribute::paragraphStyle(paragraph)});
    builder.text(message + QLatin1Char('\n'),
                 {Attribute::textColor(named("labelColor")),
                  Attribute::font(Fonts::systemFont(14, Fonts::Weight::Bold)),
                  Attribute::underline(true), Attribute::underlineColor(noticeColor(level))});
    if (node) {
        const AttachementOption locate{AttachmentLinkId::locate, QString(), node->id(),
                                       AttachmentOptionType::locate};
        builder.text(QStringLiteral("source: ") + node->displayName(),
                     {Attribute::custom(AttachementOption::property, QVariant::fromValue(locate)),
                      Attribute::font(Fonts::systemFont(14, Fonts::Weight::SemiBold)),
                      Attribute::textColor(named("labelColor"))});
    }
    notice.append(builder.masterAttributedString());
    notice.append(QStringLiteral("\n"));
    return notice;
}

QColor noticeColor(ErrorLevel level)
{
    switch (level) {
    case ErrorLevel::Warning:
        return named("warningBackgroundColor");
    case ErrorLevel::Info:
        return named("infoBackgroundColor");
    case ErrorLevel::Error:
    case ErrorLevel::Fatal:
    case ErrorLevel::Stop:
        break;
    }
    return named("errorBackgroundColor");
}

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
