#pragma once

#include <QFont>
#include <QString>

#include <optional>

namespace ulvo {

// Fonts by name. A font name is "<family>" or "<family>-<weight>" with the weight one of
// "Regular", "Medium", "SemiBold" and "Bold", so a style object can hold a face as one text,
// the way style sheets and stored settings do.
//
// The code font is JetBrains Mono, bundled as a resource (Regular, Italic, Medium, SemiBold,
// Bold, BoldItalic) so that its metrics are the same on every machine; the system font is the
// platform theme's general font. Every function needs a QGuiApplication and may be called from
// any thread once it exists.
class Fonts
{
public:
    enum class Weight { Regular, Medium, SemiBold, Bold };

    static QString codeFontFamily();
    static QString codeFontName(Weight weight = Weight::Regular);
    static QFont codeFont(qreal pointSize, Weight weight = Weight::Regular);

    static QString systemFontName(Weight weight = Weight::Regular);
    static QFont systemFont(qreal pointSize, Weight weight = Weight::Regular);
    // The platform's default size of text, used wherever a style leaves its size unset (0).
    static qreal systemFontSize();

    // The font a name stands for at the given size; nothing when the family is not available.
    static std::optional<QFont> fontNamed(const QString &name, qreal pointSize);

    // Registers the bundled faces with the font database; later calls do nothing. Every
    // function above calls it, so callers only need it before using the family name themselves.
    static void ensureCodeFontLoaded();
};

} // namespace ulvo
