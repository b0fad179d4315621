#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

namespace ulvo {

// The application's named colours, each with a light and a dark value, and the system colours
// that the desktop of another platform would resolve at drawing time ("labelColor",
// "textColor", "linkColor", ...). Views ask by name whenever they draw or rebuild styled text,
// so everything follows the current appearance. Thread-safe: the table is constant and the
// appearance is an atomic value.
class NamedColors
{
public:
    enum class Appearance { Light, Dark };

    static Appearance appearance();
    static void setAppearance(Appearance appearance);
    // The appearance whose colours read on `background`: dark on a dark one.
    static Appearance appearanceOn(const QColor &background);

    // The colour under `name` for the current (or the given) appearance; an invalid QColor for
    // an unknown name, so a caller can fall back where it has a fallback.
    static QColor color(const QString &name);
    static QColor color(const QString &name, Appearance appearance);
    static bool contains(const QString &name);
    static QStringList names();

    // Styled text is often made far from where it is shown (a payload's table on the runner's
    // thread, markdown for the documentation) and shown in an area whose appearance may differ
    // from the desktop's (the output in a dark editor theme on a light desktop). So a format
    // that takes a named colour keeps the name beside the colour resolved for the appearance
    // it was made in, and the view that shows it resolves the name again for its own
    // appearance, when it prints and after every change of theme.
    enum Property : int {
        ForegroundNameProperty = QTextFormat::UserProperty + 0x180, // QString
        UnderlineColorNameProperty,                                 // QString
    };

    // Gives `format` the named colour as its text colour, resolved for the current (or the
    // given) appearance, and keeps the name. An unknown name sets no colour.
    static void setForeground(QTextCharFormat &format, const QString &name);
    static void setForeground(QTextCharFormat &format, const QString &name, Appearance appearance);
    // Resolves the colours whose names the format keeps for `appearance`; the changes to make,
    // or an empty format when every named colour is right already. Merging the answer into the
    // format gives it those colours.
    static QTextCharFormat resolved(const QTextCharFormat &format, Appearance appearance);
    // The same in place; true when the format changed.
    static bool resolve(QTextCharFormat &format, Appearance appearance);
};

} // namespace ulvo
