/*
 * Checks that names turn into the right fonts, colours and images, and that an unknown name gives
 * an empty answer instead of a substitute. Fonts are tested in both directions: from a weight to a
 * font, and from a generated name back to a family, weight and size. Colours are looked up either
 * for a stated appearance or for the current one, which is state shared through static calls. The
 * tests that switch the appearance therefore set it back to Light before they end. Text formats
 * carry colour names beside the colour values, so they can be resolved again for another
 * appearance.
 */
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"
#include "platform/theme/NamedImages.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

using namespace ulvo;

// Asks for the code font in four weights and compares what the font system really delivers. The
// family is asserted first, because the loop compares with that string and would mean little if it
// were wrong.
TEST(FontsTest, CodeFontIsTheBundledMonospaceFaceInEveryWeight)
{
    const QString family = Fonts::codeFontFamily();
    ASSERT_EQ(family, QStringLiteral("JetBrains Mono"));
    const struct
    {
        Fonts::Weight weight;
        QFont::Weight expected;
    } rows[] = {{Fonts::Weight::Regular, QFont::Normal},
                {Fonts::Weight::Medium, QFont::Medium},
                {Fonts::Weight::SemiBold, QFont::DemiBold},
                {Fonts::Weight::Bold, QFont::Bold}};
    for (const auto &row : rows) {
        const QFont font = Fonts::codeFont(12, row.weight);
        // QFontInfo describes the font that was matched, while QFont only repeats the request. If
        // the bundled face were not registered, the family or weight here would be that of a
        // substitute.
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), family);
        EXPECT_TRUE(info.fixedPitch());
        EXPECT_EQ(info.weight(), row.expected) << int(row.weight);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 12);
    }
}

// Feeds names made by codeFontName and systemFontName back into fontNamed, so the writing and
// reading of a name must agree. For example, the bold code name with size 13 must come back as
// QFont::Bold at 13 points. A family without a weight suffix counts as regular, and size 0 stands
// for systemFontSize().
TEST(FontsTest, NamesResolveToFamilyWeightAndSize)
{
    const struct
    {
        const char *what;
        QString name;
        qreal size;
        bool found;
        QFont::Weight weight;
        qreal expectedSize;
    } rows[] = {
        {"code semibold", Fonts::codeFontName(Fonts::Weight::SemiBold), 11, true, QFont::DemiBold,
         11},
        {"code bold", Fonts::codeFontName(Fonts::Weight::Bold), 13, true, QFont::Bold, 13},
        {"family alone is regular", Fonts::codeFontFamily(), 10, true, QFont::Normal, 10},
        {"system bold", Fonts::systemFontName(Fonts::Weight::Bold), 14, true, QFont::Bold, 14},
        {"size 0 is the system size", Fonts::systemFontName(), 0, true, QFont::Normal,
         Fonts::systemFontSize()},
        {"unknown family", QStringLiteral("No Such Family-Bold"), 12, false, QFont::Normal, 0},
        {"empty name", QString(), 12, false, QFont::Normal, 0},
    };
    for (const auto &row : rows) {
        const auto font = Fonts::fontNamed(row.name, row.size);
        ASSERT_EQ(font.has_value(), row.found) << row.what;
        // A row that expects no font ends here, so its weight and expectedSize are placeholders
        // that are not compared.
        if (!font)
            continue;
        EXPECT_EQ(font->weight(), row.weight) << row.what;
        EXPECT_DOUBLE_EQ(font->pointSizeF(), row.expectedSize) << row.what;
    }
}

// The list is kept by hand: a colour name newly used by a view has to be added here to be covered.
// Both appearances are asked for explicitly, so the result does not depend on the current one.
TEST(NamedColorsTest, EveryNameTheViewsUseHasALightAndADarkValue)
{
    const char *used[] = {"primaryBorderColor",
                          "topSeparator",
                          "settingsBackgroundColor",
                          "docBackgroundColor",
                          "ulvoFieldBorder",
                          "toolbar",
                          "canvasBackgroundColor",
                          "canvasSelectionColor",
                          "gridColor",
                          "enabledNodeColor",
                          "disabledNodeColor",
                          "enabledNodeTextColor",
                          "disabledNodeTextColor",
                          "labelNodeTextColor",
                          "lineEnabledColor",
                          "lineDisabledColor",
                          "lineSelectedColor",
                          "lineEnabledAndSelectedColor",
                          "connectionEnabledColor",
                          "connectionDisabledColor",
                          "portHelperBackgroundColor",
                          "tabMenuForegroundColor",
                          "tabMenuActiveForegroundColor",
                          "menuOptionColor",
                          "menuOptionHoverColor",
                          "statusbarColor",
                          "statusbarColorCatalina",
                          "statusbarBorder",
                          "statusbarTextColor",
                          "infoBackgroundColor",
                          "warningBackgroundColor",
                          "errorBackgroundColor",
                          "link-color",
                          "http-ok-color",
                          "http-400-color",
                          "http-500-color",
                          "labelColor",
                          "secondaryLabelColor",
                          "textColor",
                          "linkColor",
                          "separatorColor"};
    for (const char *name : used) {
        EXPECT_TRUE(
            NamedColors::color(QLatin1String(name), NamedColors::Appearance::Light).isValid())
            << name;
        EXPECT_TRUE(
            NamedColors::color(QLatin1String(name), NamedColors::Appearance::Dark).isValid())
            << name;
    }
    // An unknown name yields an invalid QColor, not a default colour, and contains() must agree
    // with that.
    EXPECT_FALSE(NamedColors::color(QStringLiteral("noSuchColor")).isValid());
    EXPECT_FALSE(NamedColors::contains(QStringLiteral("noSuchColor")));
}

TEST(NamedColorsTest, CurrentAppearanceChoosesTheValue)
{
    const QString name = QStringLiteral("textColor");
    NamedColors::setAppearance(NamedColors::Appearance::Dark);
    EXPECT_EQ(NamedColors::color(name), NamedColors::color(name, NamedColors::Appearance::Dark));
    NamedColors::setAppearance(NamedColors::Appearance::Light);
    EXPECT_EQ(NamedColors::color(name), NamedColors::color(name, NamedColors::Appearance::Light));
    // Without a difference between the two values, the comparisons above would pass even if the
    // current appearance were ignored.
    EXPECT_NE(NamedColors::color(name, NamedColors::Appearance::Light),
              NamedColors::color(name, NamedColors::Appearance::Dark));
}

// A format keeps the names of its named colours; resolving them for an appearance changes only
// what differs there and leaves other colours and unknown names alone.
TEST(NamedColorsTest, FormatsKeepColourNamesAndResolveThemForAnAppearance)
{
    using Appearance = NamedColors::Appearance;
    const auto named = [](const char *name, Appearance appearance) {
        return NamedColors::color(QLatin1String(name), appearance);
    };
    QTextCharFormat label;
    NamedColors::setForeground(label, QStringLiteral("labelColor"), Appearance::Light);
    label.setUnderlineColor(named("linkColor", Appearance::Light));
    // setForeground stores the colour and its name together, but here the underline gets its two
    // parts separately. resolve needs the name property to know which colour to look up for the
    // other appearance.
    label.setProperty(NamedColors::UnderlineColorNameProperty, QStringLiteral("linkColor"));
    EXPECT_EQ(label.foreground().color(), named("labelColor", Appearance::Light));
    EXPECT_EQ(label.stringProperty(NamedColors::ForegroundNameProperty), "labelColor");

    // An unknown name must leave the format untouched: neither a brush nor a name property is set,
    // so the text keeps whatever colour it would otherwise have.
    QTextCharFormat unknown;
    NamedColors::setForeground(unknown, QStringLiteral("noSuchColor"), Appearance::Light);
    EXPECT_FALSE(unknown.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_FALSE(unknown.hasProperty(NamedColors::ForegroundNameProperty));

    // This colour has no name property, so resolving has nothing to look up and must keep the red.
    QTextCharFormat plain;
    plain.setForeground(QColor(Qt::red));

    QTextCharFormat dark = label;
    // resolve changes the format in place and returns whether anything changed: true on the move
    // from light to dark, false on the second call with the same appearance. resolved instead
    // returns a format with just the differences, which is empty for a label already in light
    // colours.
    EXPECT_TRUE(NamedColors::resolve(dark, Appearance::Dark));
    EXPECT_EQ(dark.foreground().color(), named("labelColor", Appearance::Dark));
    EXPECT_EQ(dark.underlineColor(), named("linkColor", Appearance::Dark));
    EXPECT_FALSE(NamedColors::resolve(dark, Appearance::Dark)) << "already right";
    EXPECT_TRUE(NamedColors::resolved(label, Appearance::Light).properties().isEmpty());
    EXPECT_FALSE(NamedColors::resolve(plain, Appearance::Dark));
    EXPECT_EQ(plain.foreground().color(), QColor(Qt::red));
    // The desktop's current appearance, without one given.
    NamedColors::setAppearance(Appearance::Dark);
    QTextCharFormat current;
    NamedColors::setForeground(current, QStringLiteral("textColor"));
    // The appearance is switched before the check on purpose. The format must still hold the dark
    // value, which shows the colour was fixed when setForeground ran and does not follow later
    // switches.
    NamedColors::setAppearance(Appearance::Light);
    EXPECT_EQ(current.foreground().color(), named("textColor", Appearance::Dark));

    // The appearance is derived from a background colour: a near-black one counts as Dark, white
    // as Light.
    EXPECT_EQ(NamedColors::appearanceOn(QColor(0x15, 0x19, 0x1f)), Appearance::Dark);
    EXPECT_EQ(NamedColors::appearanceOn(Qt::white), Appearance::Light);
}

// The lookup takes a bare image name, not a path. The first check proves that test-dot exists, so
// the refusals of its path forms below are due to their form and not to a missing image.
TEST(NamedImagesTest, FindsBundledImagesByNameOnly)
{
    const QImage image = NamedImages::image(QStringLiteral("test-dot"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(8, 4));
    for (const char *name : {"missing", "", "../test-dot", "/images/test-dot", ":/images/test-dot",
                             "https://example.com/x.png", ".hidden"})
        EXPECT_TRUE(NamedImages::image(QLatin1String(name)).isNull()) << name;
}
