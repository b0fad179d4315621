/*
 * Checks how lists of attributes become Qt character and paragraph formats, and how appended
 * pieces build up one text made of runs. The format tests call attributes() and inspect the
 * returned pair without appending anything. The others chain append calls and then read the text,
 * runs and attachments from masterAttributedString(). Default attributes stay on a builder until
 * they are cleared, so tests and table rows use a builder of their own.
 */
#include "platform/markdown/AttributedStringBuilder.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

using namespace ulvo;
using Attribute = AttributedStringBuilder::Attribute;

TEST(AttributedStringBuilderTest, GivenAttributesWinAndAnAbsentColourCancelsTheDefault)
{
    QFont fontA(QStringLiteral("JetBrains Mono"));
    fontA.setPointSizeF(17);
    AttributedStringBuilder builder;
    builder.setDefaultAttributes({Attribute::font(fontA), Attribute::textColor(Qt::red),
                                  Attribute::backgroundColor(Qt::yellow)});

    // A colour attribute holding nullopt still counts as given. It removes the default red, while
    // the default font and yellow background come through because the list does not mention them.
    const auto cancelled = builder.attributes({Attribute::textColor(std::nullopt)});
    EXPECT_DOUBLE_EQ(cancelled.character.fontPointSize(), 17);
    // The property is tested rather than the colour, because foreground() returns a default brush
    // when none is set and so cannot show that the colour is absent.
    EXPECT_FALSE(cancelled.character.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(cancelled.character.background().color(), QColor(Qt::yellow));
    EXPECT_EQ(cancelled.paragraph, QTextBlockFormat());

    const auto replaced = builder.attributes({Attribute::textColor(Qt::blue)});
    EXPECT_EQ(replaced.character.foreground().color(), QColor(Qt::blue));

    builder.clearDefaultAttributes();
    EXPECT_FALSE(builder.attributes({}).character.hasProperty(QTextFormat::ForegroundBrush));
}

// A paragraph style replaces what earlier attributes set, while alignment and line spacing change
// just their own part, so the order of the list decides the result.
TEST(AttributedStringBuilderTest, ParagraphAttributesMergeInListOrder)
{
    QTextBlockFormat style;
    style.setLeftMargin(12);
    AttributedStringBuilder builder;

    // The style comes last and has no alignment of its own, so the earlier centring is lost and
    // the result equals the style exactly.
    const auto styleLast = builder.attributes(
        {Attribute::alignment(Qt::AlignHCenter), Attribute::paragraphStyle(style)});
    EXPECT_EQ(styleLast.paragraph, style);

    // Here the style comes first: its left margin of 12 survives, then centring and spacing are
    // added on top.
    const auto alignmentLast =
        builder.attributes({Attribute::paragraphStyle(style),
                            Attribute::alignment(Qt::AlignHCenter), Attribute::lineSpacing(4)});
    EXPECT_DOUBLE_EQ(alignmentLast.paragraph.leftMargin(), 12);
    EXPECT_EQ(alignmentLast.paragraph.alignment(), Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(alignmentLast.paragraph.lineHeight(), 4);
    // Line spacing is extra distance between lines, not a line height, so the value 4 means
    // nothing without this type.
    EXPECT_EQ(alignmentLast.paragraph.lineHeightType(), QTextBlockFormat::LineDistanceHeight);
}

TEST(AttributedStringBuilderTest, CharacterAttributesBecomeFormatProperties)
{
    AttributedStringBuilder builder;
    const auto f = builder
                       .attributes({Attribute::strikethrough(true), Attribute::underline(true),
                                    Attribute::underlineColor(Qt::green),
                                    Attribute::tooltip(QStringLiteral("tip")),
                                    Attribute::baselineOffset(3.4), Attribute::kerning(1.5),
                                    Attribute::custom(QTextFormat::UserProperty + 7, 42)})
                       .character;
    EXPECT_TRUE(f.fontStrikeOut());
    EXPECT_EQ(f.underlineStyle(), QTextCharFormat::SingleUnderline);
    EXPECT_EQ(f.underlineColor(), QColor(Qt::green));
    EXPECT_EQ(f.toolTip(), QStringLiteral("tip"));
    // Baseline offset and kerning are kept under AttributedText's own property numbers. A missing
    // property would read as 0 here.
    EXPECT_DOUBLE_EQ(f.doubleProperty(AttributedText::BaselineOffsetProperty), 3.4);
    EXPECT_DOUBLE_EQ(f.doubleProperty(AttributedText::KerningProperty), 1.5);
    EXPECT_EQ(f.intProperty(QTextFormat::UserProperty + 7), 42);

    const auto off = builder.attributes({Attribute::underline(false)}).character;
    EXPECT_EQ(off.underlineStyle(), QTextCharFormat::NoUnderline);
}

TEST(AttributedStringBuilderTest, AppendsChainAndRepeatCounts)
{
    AttributedStringBuilder builder;
    // The pieces land at fixed positions: "a" at 0, the tab at 1, the two spaces at 2 and 3, the
    // newline at 4 and "b" at 5. Repeat counts of 0 and -1 add nothing.
    AttributedStringBuilder &same = builder.text(QStringLiteral("a"))
                                        .tab()
                                        .spaces(2, {Attribute::textColor(Qt::red)})
                                        .newlines(0)
                                        .newlines(-1)
                                        .newline()
                                        .append(AttributedText(QStringLiteral("b")));
    // Comparing addresses proves that the chain works on the builder itself and not on a copy.
    EXPECT_EQ(&same, &builder);
    const AttributedText &text = builder.masterAttributedString();
    EXPECT_EQ(text.text(), QStringLiteral("a\t  \nb"));
    // Red was given for the spaces alone, so position 2 has it and the tab just before does not.
    EXPECT_EQ(text.runAt(2)->format.foreground().color(), QColor(Qt::red));
    EXPECT_FALSE(text.runAt(1)->format.hasProperty(QTextFormat::ForegroundBrush));
}

// A QFont carries its own underline and strike-out flags, both off by default. Copying all its
// properties into the format would switch off the decorations that the defaults asked for.
TEST(AttributedStringBuilderTest, AFontLeavesUnderlineAndStrikeOutAlone)
{
    QFont font(QStringLiteral("JetBrains Mono"));
    font.setPointSizeF(13);
    AttributedStringBuilder builder;
    builder.setDefaultAttributes({Attribute::underline(true), Attribute::strikethrough(true)});
    const QTextCharFormat f = builder.attributes({Attribute::font(font)}).character;
    EXPECT_EQ(f.underlineStyle(), QTextCharFormat::SingleUnderline);
    EXPECT_TRUE(f.fontStrikeOut());
    EXPECT_DOUBLE_EQ(f.fontPointSize(), 13);
}

TEST(AttributedStringBuilderTest, AppendingItsOwnResult)
{
    AttributedStringBuilder builder;
    builder.text(QStringLiteral("ab"), {Attribute::textColor(Qt::red)})
        .text(QStringLiteral("c"))
        .text(QStringLiteral("d"), {Attribute::textColor(Qt::red)});
    // The argument is the builder's own text, so the append must add the four characters present
    // at the call, not follow the text as it grows.
    builder.append(builder.masterAttributedString());
    const AttributedText &text = builder.masterAttributedString();
    EXPECT_EQ(text.text(), QStringLiteral("abcdabcd"));
    // Each half has three runs: red "ab", plain "c", red "d". The red "d" of the first half joins
    // the red "ab" of the second, giving 5 runs rather than 6.
    ASSERT_EQ(text.runs().size(), 5u);
    EXPECT_FALSE(text.runAt(6)->format.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(text.runAt(7)->format.foreground().color(), QColor(Qt::red));
}

TEST(AttributedStringBuilderTest, ImageBoundsKeepTheAspectRatio)
{
    const QImage image(20, 10, QImage::Format_ARGB32);
    QFont font = QFont(QStringLiteral("JetBrains Mono"));
    font.setPointSizeF(20);
    // The expected height is measured from the font, since the metrics depend on which font the
    // system supplies.
    const qreal cap = QFontMetricsF(font).capHeight();
    // The image is 20 by 10, so a single given dimension fixes the other at 2:1: width 40 gives
    // height 20, height 5 gives width 10. With both dimensions or a rectangle, the given values
    // are used as they are, even when the ratio changes.
    const struct
    {
        const char *what;
        std::function<void(AttributedStringBuilder &)> append;
        QRectF bounds;
    } rows[] = {
        {"own size", [&](auto &b) { b.image(image); }, QRectF(0, 0, 20, 10)},
        {"width 40", [&](auto &b) { b.imageWidth(image, 40); }, QRectF(0, 0, 40, 20)},
        {"height 5", [&](auto &b) { b.imageHeight(image, 5); }, QRectF(0, 0, 10, 5)},
        {"both", [&](auto &b) { b.image(image, 7, 3); }, QRectF(0, 0, 7, 3)},
        {"rectangle", [&](auto &b) { b.image(image, QRectF(1, -2, 3, 4)); }, QRectF(1, -2, 3, 4)},
        {"cap height", [&](auto &b) { b.imageCapHeight(image, font); }, QRectF(0, 0, cap * 2, cap)},
    };
    for (const auto &row : rows) {
        AttributedStringBuilder builder;
        // The default colour is here to show that defaults are not applied to an image's run.
        builder.setDefaultAttributes({Attribute::textColor(Qt::red)});
        row.append(builder);
        const auto &runs = builder.masterAttributedString().runs();
        // A fatal check, because the lines below index the first run and follow its attachment.
        ASSERT_EQ(runs.size(), 1u) << row.what;
        ASSERT_TRUE(runs[0].attachment) << row.what;
        EXPECT_EQ(runs[0].attachment->bounds, row.bounds) << row.what;
        EXPECT_FALSE(runs[0].format.hasProperty(QTextFormat::ForegroundBrush)) << row.what;
        EXPECT_EQ(builder.masterAttributedString().text(),
                  QString(QChar::ObjectReplacementCharacter));
    }
}
