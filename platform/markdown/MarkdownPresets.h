#pragma once

#include "platform/text/AttributedText.h"
#include "platform/theme/NamedColors.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace ulvo {

// The three looks of rendered markdown, so that every place that shows markdown looks the same.
// Each call makes its own renderer; any thread (with a QGuiApplication). Colours are named
// colours resolved for the given appearance (the desktop's when none is given), and the text
// keeps their names, so a view of another appearance can resolve them again (NamedColors).

// Documentation pages, picker descriptions and payload previews; sized by the application
// setting "global.options.fontSize" ("Small", "Medium", "Large", "Largest"; anything else,
// missing or not UTF-8 counts as "Medium").
AttributedText markdownAttributedString(const QString &markdown);
AttributedText markdownAttributedString(const QString &markdown,
                                        NamedColors::Appearance appearance);
AttributedText
markdownAttributedString(const QString &markdown, const std::optional<QByteArray> &fontSizeSetting,
                         NamedColors::Appearance appearance = NamedColors::appearance());
// The help bubble of a canvas port.
AttributedText portHelpAttributedString(const QString &markdown);
// The description beside a completion entry.
AttributedText completionHelpAttributedString(const QString &markdown);

// Body size and minimum line height (points) of the standard look for a font-size setting.
struct MarkdownTextSize
{
    qreal body;
    qreal minimumLineHeight;
};
MarkdownTextSize markdownTextSize(const std::optional<QByteArray> &fontSizeSetting);

// Where the standard look reads application settings from. The application installs a reader
// of its global settings at start-up (AppDelegate); until then (and in tests that set none)
// every setting is missing.
using SettingLookup = std::function<std::optional<QByteArray>(const QString &key)>;
void setSettingLookup(SettingLookup lookup);

} // namespace ulvo
