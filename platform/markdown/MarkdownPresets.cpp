/*
 * Renders markdown in three looks, each built the same way: create a renderer, override its fonts,
 * sizes and colours, then let finish() make the text and lay one paragraph format over all of it.
 * The markdownAttributedString() overloads lead into the one that takes a font-size setting,
 * filling in the appearance and the setting on the way. The installed setting lookup is shared
 * between threads and guarded by a mutex.
 */
#include "platform/markdown/MarkdownPresets.h"

#include "platform/markdown/MarkdownRenderer.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QStringDecoder>

#include <mutex>

namespace ulvo {

namespace {

std::mutex g_lookupMutex;
SettingLookup g_lookup;

std::optional<QByteArray> setting(const QString &key)
{
    // The lookup is copied under the lock and called outside it. A slow reader then holds nobody
    // up, and one that calls setSettingLookup() does not deadlock on the non-recursive mutex. A
    // replaced lookup may therefore still be running for a moment after the swap.
    SettingLookup lookup;
    {
        std::lock_guard lock(g_lookupMutex);
        lookup = g_lookup;
    }
    return lookup ? lookup(key) : std::nullopt;
}

template <typename Style>
void named(Style &style, const char *name, NamedColors::Appearance appearance)
{
    setNamedColor(style, QLatin1String(name), appearance);
}

// Call this last, once the renderer's styles are set. The paragraph format covers headings, lists
// and code alike.
AttributedText finish(MarkdownRenderer &renderer, const QTextBlockFormat &paragraph,
                      const QTextCharFormat &character = {})
{
    AttributedText result = renderer.makeAttributedText();
    result.setParagraphFormat(0, result.size(), paragraph);
    if (!character.properties().isEmpty())
        result.mergeCharFormat(0, result.size(), character);
    return result;
}

// Line height multiple 1 is Qt's default proportional height, so only the spacing is set.
QTextBlockFormat spacedParagraph()
{
    QTextBlockFormat paragraph;
    // The distance is added to each line's own height, so larger headings still get the room they
    // need.
    paragraph.setLineHeight(5.0, QTextBlockFormat::LineDistanceHeight);
    return paragraph;
}

} // namespace

// Installing an empty function makes every setting missing again.
void setSettingLookup(SettingLookup lookup)
{
    std::lock_guard lock(g_lookupMutex);
    g_lookup = std::move(lookup);
}

// Names match exactly, case included: "Large" gives 16 and 22, while "large" falls back to 14 and
// 20.
MarkdownTextSize markdownTextSize(const std::optional<QByteArray> &fontSizeSetting)
{
    QString value;
    if (fontSizeSetting) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        value = decoder.decode(*fontSizeSetting);
        // Asked only after the assignment, because QStringDecoder converts when its result becomes
        // a QString. Clearing the value leads to the default size.
        if (decoder.hasError())
            value.clear();
    }
    qreal body = 14;
    if (value == QLatin1String("Small"))
        body = 12;
    else if (value == QLatin1String("Large"))
        body = 16;
    else if (value == QLatin1String("Largest"))
        body = 18;
    return {body, body + 6};
}

AttributedText markdownAttributedString(const QString &markdown)
{
    return markdownAttributedString(markdown, NamedColors::appearance());
}

AttributedText markdownAttributedString(const QString &markdown, NamedColors::Appearance appearance)
{
    // The setting is read again on each call, so a changed font size shows in the next text made,
    // not in those already made.
    return markdownAttributedString(markdown, setting(QStringLiteral("global.options.fontSize")),
                                    appearance);
}

AttributedText markdownAttributedString(const QString &markdown,
                                        const std::optional<QByteArray> &fontSizeSetting,
                                        NamedColors::Appearance appearance)
{
    const MarkdownTextSize size = markdownTextSize(fontSizeSetting);
    MarkdownRenderer renderer(markdown);
    // The renderer-wide calls come before the single styles, so that the values set below have the
    // last word.
    renderer.applyTextColor(QStringLiteral("labelColor"), appearance);
    renderer.applyFontSize(size.body);
    renderer.body.fontName = Fonts::systemFontName();
    named(renderer.body, "labelColor", appearance);
    named(renderer.h1, "textColor", appearance);
    renderer.h1.fontName = Fonts::systemFontName(Fonts::Weight::SemiBold);
    // Sizes follow the setting: at a body size of 14, h1 is 16, h2 is 14 and stands out by its
    // bold face, and code is 13.
    renderer.h1.fontSize = size.body + 2;
    named(renderer.h2, "textColor", appearance);
    renderer.h2.fontName = Fonts::systemFontName(Fonts::Weight::Bold);
    renderer.h2.fontSize = size.body;
    named(renderer.italic, "labelColor", appearance);
    renderer.underlineLinks = true;
    named(renderer.link, "linkColor", appearance);
    renderer.link.fontName = Fonts::systemFontName();
    renderer.link.underlineStyle = 0;
    renderer.bullet = QStringLiteral("\u2022");
    renderer.code.fontName = Fonts::codeFontName(Fonts::Weight::Bold);
    renderer.code.fontSize = size.body - 1;
    named(renderer.code, "textColor", appearance);

    QTextBlockFormat paragraph;
    // A minimum, not a fixed height: a line with taller content can still grow.
    paragraph.setLineHeight(size.minimumLineHeight, QTextBlockFormat::MinimumHeight);
    QTextCharFormat character;
    character.setProperty(AttributedText::BaselineOffsetProperty, 3.4);
    return finish(renderer, paragraph, character);
}

AttributedText portHelpAttributedString(const QString &markdown)
{
    // Read once, so that all colours of one text belong to the same appearance even if the desktop
    // switches meanwhile.
    const NamedColors::Appearance appearance = NamedColors::appearance();
    MarkdownRenderer renderer(markdown);
    // Sizes here do not follow the font-size setting. Styles left alone, such as h2 and link, keep
    // the renderer's defaults.
    renderer.body.fontName = Fonts::systemFontName();
    named(renderer.body, "labelColor", appearance);
    named(renderer.h1, "labelColor", appearance);
    renderer.h1.fontName = Fonts::systemFontName(Fonts::Weight::Bold);
    renderer.h1.fontSize = 18;
    named(renderer.italic, "link-color", appearance);
    renderer.underlineLinks = true;
    renderer.bullet = QStringLiteral("\u2022");
    renderer.code.fontName = Fonts::codeFontName(Fonts::Weight::Bold);
    renderer.code.fontSize = 12;
    named(renderer.code, "textColor", appearance);
    return finish(renderer, spacedParagraph());
}

AttributedText completionHelpAttributedString(const QString &markdown)
{
    const NamedColors::Appearance appearance = NamedColors::appearance();
    MarkdownRenderer renderer(markdown);
    renderer.applyFontSize(12);
    // Body text uses the code font in this look, while headings and links stay in the system font.
    renderer.body.fontName = Fonts::codeFontName(Fonts::Weight::SemiBold);
    named(renderer.body, "labelColor", appearance);
    named(renderer.h1, "textColor", appearance);
    renderer.h1.fontName = Fonts::systemFontName(Fonts::Weight::SemiBold);
    renderer.h1.fontSize = 18;
    named(renderer.h2, "textColor", appearance);
    renderer.h2.fontName = Fonts::systemFontName(Fonts::Weight::Bold);
    renderer.h2.fontSize = 14;
    named(renderer.italic, "labelColor", appearance);
    renderer.underlineLinks = true;
    named(renderer.link, "linkColor", appearance);
    renderer.link.fontName = Fonts::systemFontName();
    renderer.link.underlineStyle = 0;
    renderer.bullet = QStringLiteral("\u2022");
    renderer.code.fontName = Fonts::codeFontName(Fonts::Weight::Bold);
    renderer.code.fontSize = 12;
    named(renderer.code, "textColor", appearance);
    return finish(renderer, spacedParagraph());
}

} // namespace ulvo
