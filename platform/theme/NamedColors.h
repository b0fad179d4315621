#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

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

    // The colour under `name` for the current (or the given) appearance; an invalid QColor for
    // an unknown name, so a caller can fall back where it has a fallback.
    static QColor color(const QString &name);
    static QColor color(const QString &name, Appearance appearance);
    static bool contains(const QString &name);
    static QStringList names();
};

} // namespace ulvo
