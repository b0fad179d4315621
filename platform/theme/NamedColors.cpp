/*
 * Maps colour names to light and dark values held in one constant table, and keeps text formats in
 * step with an appearance. Lookups go through a hash built from that table on first use, and the
 * overloads without an appearance read one process-wide atomic before calling those that take it.
 * Setting a named foreground stores colour and name together, so a later resolve can look the name
 * up again and return just the properties that differ. Changing the appearance notifies nobody:
 * formats made earlier keep their colours until they are resolved again.
 */
#include "platform/theme/NamedColors.h"

#include <QHash>

#include <atomic>

namespace ulvo {

namespace {

struct Entry
{
    const char *name;
    QRgb light;
    QRgb dark;
};

// Application colours first, then the system colours. Values are ARGB.
constexpr Entry table[] = {
    // borders, separators and backgrounds of panes
    {"primaryBorderColor", 0xffd6d6d6, 0xff3a3a3c},
    {"topSeparator", 0xffdcdcdc, 0xff2c2c2e},
    {"settingsBackgroundColor", 0xfff5f5f5, 0xff242426},
    {"docBackgroundColor", 0xffffffff, 0xff1e1e20},
    {"ulvoFieldBorder", 0xffc8c8c8, 0xff4a4a4c},
    {"toolbar", 0xffececec, 0xff2a2a2c},
    // canvas, nodes and links
    {"canvasBackgroundColor", 0xfff2f2f4, 0xff1b1b1d},
    {"canvasSelectionColor", 0x330a84ff, 0x330a84ff},
    {"gridColor", 0xffe2e2e6, 0xff2a2a2e},
    {"enabledNodeColor", 0xffffffff, 0xff323236},
    {"disabledNodeColor", 0xffe4e4e6, 0xff26262a},
    {"enabledNodeTextColor", 0xff1d1d1f, 0xffececf0},
    {"disabledNodeTextColor", 0xff9a9aa0, 0xff6e6e74},
    {"labelNodeTextColor", 0xff5a5a60, 0xffb4b4ba},
    {"lineEnabledColor", 0xff8e8e93, 0xff8e8e93},
    {"lineDisabledColor", 0xffc7c7cc, 0xff48484a},
    {"lineSelectedColor", 0xff0a84ff, 0xff0a84ff},
    {"lineEnabledAndSelectedColor", 0xff0a84ff, 0xff409cff},
    {"connectionEnabledColor", 0xff34c759, 0xff30d158},
    {"connectionDisabledColor", 0xffc7c7cc, 0xff48484a},
    {"portHelperBackgroundColor", 0xfffafafa, 0xff2c2c2e},
    // tab control and status bar
    {"tabMenuForegroundColor", 0xff6e6e73, 0xff98989d},
    {"tabMenuActiveForegroundColor", 0xff1d1d1f, 0xffffffff},
    {"menuOptionColor", 0xffe5e5ea, 0xff3a3a3c},
    {"menuOptionHoverColor", 0xffd1d1d6, 0xff48484a},
    {"statusbarColor", 0xfff2f2f2, 0xff2c2c2e},
    {"statusbarColorCatalina", 0xffe8e8e8, 0xff323234},
    {"statusbarBorder", 0xffcfcfcf, 0xff3a3a3c},
    {"statusbarTextColor", 0xff4a4a4f, 0xffc7c7cc},
    // output notices, links and HTTP status
    {"infoBackgroundColor", 0xff0a84ff, 0xff409cff},
    {"warningBackgroundColor", 0xffff9f0a, 0xffffb340},
    {"errorBackgroundColor", 0xffff3b30, 0xffff6961},
    {"link-color", 0xff0a6cd6, 0xff4aa3ff},
    {"http-ok-color", 0xff248a3d, 0xff30d158},
    {"http-400-color", 0xffc93400, 0xffff9f0a},
    {"http-500-color", 0xffd70015, 0xffff6961},
    // system colours
    {"labelColor", 0xd9000000, 0xd9ffffff},
    {"secondaryLabelColor", 0x80000000, 0x8cffffff},
    {"tertiaryLabelColor", 0x42000000, 0x40ffffff},
    {"textColor", 0xff000000, 0xffffffff},
    {"textBackgroundColor", 0xffffffff, 0xff1e1e1e},
    {"linkColor", 0xff0068da, 0xff419cff},
    {"separatorColor", 0x1a000000, 0x1affffff},
    {"controlTextColor", 0xd9000000, 0xd9ffffff},
    {"disabledControlTextColor", 0x40000000, 0x40ffffff},
    {"controlBackgroundColor", 0xffffffff, 0xff1e1e1e},
    {"alternatingContentBackgroundColor", 0xfff4f5f5, 0x0dffffff},
    {"selectedContentBackgroundColor", 0xff0063e1, 0xff0059d1},
    {"selectedTextBackgroundColor", 0xffb3d7ff, 0xff3f638b},
    {"systemBlue", 0xff007aff, 0xff0a84ff},
    {"systemRed", 0xffff3b30, 0xffff453a},
    {"systemGreen", 0xff28cd41, 0xff32d74b},
    {"systemGray", 0xff8e8e93, 0xff98989d},
    {"systemPink", 0xffff2d55, 0xffff375f},
    {"systemOrange", 0xffff9500, 0xffff9f0a},
    {"lightGray", 0xffaaaaaa, 0xffaaaaaa},
    {"darkGray", 0xff555555, 0xff555555},
};

// Light until setAppearance is first called.
std::atomic<NamedColors::Appearance> g_appearance{NamedColors::Appearance::Light};

// Null for an unknown name; otherwise a pointer into the constant table, valid for the life of the
// process. Matching is exact and case-sensitive: "linkColor" and "link-color" are two entries with
// different values.
const Entry *find(const QString &name)
{
    // Styled text is resolved a format at a time, and a long rendering has many thousands.
    static const QHash<QString, const Entry *> byName = [] {
        QHash<QString, const Entry *> entries;
        // Iterates by reference because the hash keeps the address of each entry; the address of a
        // loop copy would dangle. If a name were listed twice, the later entry would win here
        // while names() would return both.
        for (const Entry &e : table)
            entries.insert(QLatin1String(e.name), &e);
        return entries;
    }();
    return byName.value(name, nullptr);
}

} // namespace

NamedColors::Appearance NamedColors::appearance()
{
    return g_appearance.load();
}

void NamedColors::setAppearance(Appearance appearance)
{
    g_appearance.store(appearance);
}

NamedColors::Appearance NamedColors::appearanceOn(const QColor &background)
{
    // HSL lightness is the mean of the largest and smallest channel, from 0 to 255. For 0xff1e1e20
    // that is (32 + 30) / 2 = 31, so Dark; exactly 128 counts as Light. Alpha plays no part.
    return background.lightness() < 128 ? Appearance::Dark : Appearance::Light;
}

QColor NamedColors::color(const QString &name)
{
    return color(name, appearance());
}

QColor NamedColors::color(const QString &name, Appearance appearance)
{
    const Entry *e = find(name);
    if (!e)
        return {};
    // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would drop:
    // "canvasSelectionColor" has alpha 0x33, 51 of 255, and stays 20% opaque.
    return QColor::fromRgba(appearance == Appearance::Dark ? e->dark : e->light);
}

bool NamedColors::contains(const QString &name)
{
    return find(name) != nullptr;
}

void NamedColors::setForeground(QTextCharFormat &format, const QString &name)
{
    setForeground(format, name, appearance());
}

void NamedColors::setForeground(QTextCharFormat &format, const QString &name, Appearance appearance)
{
    const QColor value = color(name, appearance);
    // An unknown name leaves the format as it was, including a colour and name set earlier.
    if (!value.isValid())
        return;
    format.setForeground(value);
    format.setProperty(ForegroundNameProperty, name);
}

QTextCharFormat NamedColors::resolved(const QTextCharFormat &format, Appearance appearance)
{
    QTextCharFormat changes;
    if (format.hasProperty(ForegroundNameProperty)) {
        const QColor value = color(format.stringProperty(ForegroundNameProperty), appearance);
        // The brush style is tested too because an unset foreground is a NoBrush whose colour is
        // black: by colour alone it would pass for "textColor" in Light (0xff000000) and never be
        // set.
        if (value.isValid() && (format.foreground().style() != Qt::SolidPattern ||
                                format.foreground().color() != value))
            changes.setForeground(value);
    }
    if (format.hasProperty(UnderlineColorNameProperty)) {
        const QColor value = color(format.stringProperty(UnderlineColorNameProperty), appearance);
        // An unset underline colour is invalid, so it differs from every valid value and gets set.
        if (value.isValid() && format.underlineColor() != value)
            changes.setUnderlineColor(value);
    }
    return changes;
}

bool NamedColors::resolve(QTextCharFormat &format, Appearance appearance)
{
    const QTextCharFormat changes = resolved(format, appearance);
    // Nothing differs when the format keeps no known name or already has the right colours.
    // "lineSelectedColor" has the same value in both appearances, so switching between them
    // returns false here.
    if (changes.properties().isEmpty())
        return false;
    // Merging overwrites just the colours in `changes`; the stored names survive, so the format
    // can be resolved again for another appearance.
    format.merge(changes);
    return true;
}

QStringList NamedColors::names()
{
    QStringList result;
    // Walks the table rather than the hash, so the names come in table order.
    for (const Entry &e : table)
        result << QLatin1String(e.name);
    return result;
}

} // namespace ulvo
