/*
 * Renders Markdown in the standard, port help and completion help looks, then checks the fonts,
 * colours and paragraph formats of runs found by the words they contain. The standard look takes
 * its sizes from a font size setting, either passed in or read through an installed lookup
 * function, which a test must remove again after use. Further tests check that colours keep their
 * names for a later change of appearance, and that a worker thread renders the same result. The
 * link policy test is separate: it maps link targets and their source to the action a click may
 * cause.
 */
#include "platform/markdown/MarkdownPresets.h"
#include "platform/markdown/LinkPolicy.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ulvo;

namespace {
// Returns the run at the first occurrence of the piece, so the piece must not appear earlier in
// the rendered text. The reference points into the given text: a caller that keeps it must keep
// that text alive, while a temporary lasts just for the full expression.
const AttributedText::Run &presetRunOf(const AttributedText &text, const QString &piece)
{
    const AttributedText::Run *run = text.runAt(text.text().indexOf(piece));
    EXPECT_TRUE(run) << piece.toStdString();
    // Static, so the reference returned after a failed search stays valid and the test can go on
    // to report its other checks.
    static const AttributedText::Run none;
    return run ? *run : none;
}
// Each word marks one kind of element, which lets the tests find its run by searching for that
// word.
const QString sample = QStringLiteral("# Head\n## Sub\nbody `code` [link](https://x.test)\n- item");
} // namespace

TEST(MarkdownPresetsTest, StandardLookFollowsTheFontSizeSetting)
{
    const struct
    {
        const char *what;
        // A missing setting, an unknown word and bytes that are not UTF-8 all end at the Medium
        // sizes, 14 and 20.
        std::optional<QByteArray> setting;
        qreal body;
        // In each row this is the body size plus 6, for example 18 for a body of 12.
        qreal minimumLineHeight;
    } rows[] = {
        {"missing", std::nullopt, 14, 20},
        {"Small", QByteArray("Small"), 12, 18},
        {"Medium", QByteArray("Medium"), 14, 20},
        {"Large", QByteArray("Large"), 16, 22},
        {"Largest", QByteArray("Largest"), 18, 24},
        {"unknown text", QByteArray("Huge"), 14, 20},
        {"not UTF-8", QByteArray("\xff\xfe"), 14, 20},
    };
    for (const auto &row : rows) {
        const AttributedText text = markdownAttributedString(sample, row.setting);
        EXPECT_DOUBLE_EQ(presetRunOf(text, QStringLiteral("body")).format.fontPointSize(), row.body)
            << row.what;
        // The other sizes follow the body size. With Large, body and "Sub" are 16, "Head" is 18
        // and code is 15.
        EXPECT_DOUBLE_EQ(presetRunOf(text, QStringLiteral("Head")).format.fontPointSize(),
                         row.body + 2)
            << row.what;
        EXPECT_DOUBLE_EQ(presetRunOf(text, QStringLiteral("Sub")).format.fontPointSize(), row.body)
            << row.what;
        EXPECT_DOUBLE_EQ(presetRunOf(text, QStringLiteral("code")).format.fontPointSize(),
                         row.body - 1)
            << row.what;
        // Runs of all kinds, headings and code included, must share the minimum line height and
        // the baseline offset. The offset stays 3.4 at each font size.
        for (const auto &run : text.runs()) {
            EXPECT_EQ(run.paragraph.lineHeightType(), QTextBlockFormat::MinimumHeight) << row.what;
            EXPECT_DOUBLE_EQ(run.paragraph.lineHeight(), row.minimumLineHeight) << row.what;
            EXPECT_DOUBLE_EQ(run.format.doubleProperty(AttributedText::BaselineOffsetProperty),
                             3.4);
        }
    }
}

TEST(MarkdownPresetsTest, StandardLookReadsTheInstalledSetting)
{
    // Answers for the font size key alone, so the sizes below can be right only if the renderer
    // asks for exactly that key.
    setSettingLookup([](const QString &key) -> std::optional<QByteArray> {
        if (key == QLatin1String("global.options.fontSize"))
            return QByteArray("Largest");
        return std::nullopt;
    });
    const AttributedText text = markdownAttributedString(sample);
    // The text is already rendered, so the lookup can go before the checks. Left installed, it
    // would outlast this test and could change what later ones read.
    setSettingLookup({});
    EXPECT_DOUBLE_EQ(presetRunOf(text, QStringLiteral("body")).format.fontPointSize(), 18);
    EXPECT_DOUBLE_EQ(presetRunOf(text, QStringLiteral("Head")).format.fontPointSize(), 20);
    EXPECT_DOUBLE_EQ(presetRunOf(text, QStringLiteral("code")).format.fontPointSize(), 17);
}

// Rendered for one appearance, every coloured run keeps the name of its colour, so a view of the
// other appearance resolves the whole text to that appearance's colours (and the link's
// underline with it).
TEST(MarkdownPresetsTest, ColouredRunsKeepTheirColoursNames)
{
    const QString markdown = QStringLiteral(
        "# Head\n## Sub\n### Third\nbody *it* **bold** ~~gone~~ `code` [link](https://x.test)\n"
        "> quote\n- item\n\n```\nblock\n```\n");
    using Appearance = NamedColors::Appearance;
    AttributedText text = markdownAttributedString(markdown, Appearance::Light);
    for (const AttributedText::Run &run : text.runs()) {
        const QString piece = text.text().mid(run.start, run.length);
        // Runs without a colour have nothing to resolve, so they need no name.
        if (!run.format.hasProperty(QTextFormat::ForegroundBrush))
            continue;
        ASSERT_TRUE(run.format.hasProperty(NamedColors::ForegroundNameProperty))
            << piece.toStdString();
        // Resolving changes the format in place. Working on a copy leaves the light rendering
        // intact for the checks after the loop.
        QTextCharFormat format = run.format;
        NamedColors::resolve(format, Appearance::Dark);
        EXPECT_EQ(format.foreground().color(),
                  NamedColors::color(format.stringProperty(NamedColors::ForegroundNameProperty),
                                     Appearance::Dark))
            << piece.toStdString();
    }
    const QTextCharFormat link = presetRunOf(text, QStringLiteral("link")).format;
    EXPECT_EQ(link.stringProperty(NamedColors::ForegroundNameProperty), "linkColor");
    EXPECT_EQ(presetRunOf(text, QStringLiteral("Head"))
                  .format.stringProperty(NamedColors::ForegroundNameProperty),
              "textColor");
    // The name does not replace the colour: the run also holds the real brush for the appearance
    // it was rendered in.
    EXPECT_EQ(presetRunOf(text, QStringLiteral("body")).format.foreground().color(),
              NamedColors::color(QStringLiteral("labelColor"), Appearance::Light));
    // Rendered for the dark appearance straight away, it has the dark colours.
    EXPECT_EQ(
        presetRunOf(markdownAttributedString(markdown, Appearance::Dark), QStringLiteral("body"))
            .format.foreground()
            .color(),
        NamedColors::color(QStringLiteral("labelColor"), Appearance::Dark));
}

TEST(MarkdownPresetsTest, EachLookHasItsFacesAndColours)
{
    // These are looked up without naming an appearance, just as the looks below are rendered
    // without one, so both sides must use the same default.
    const QColor text = NamedColors::color(QStringLiteral("textColor"));
    const QColor label = NamedColors::color(QStringLiteral("labelColor"));
    const QColor linkColor = NamedColors::color(QStringLiteral("linkColor"));
    const struct
    {
        const char *what;
        // The rendered text is stored in the row, which keeps the run references taken in the loop
        // valid.
        AttributedText rendered;
        qreal headSize;
        QFont::Weight headWeight;
        QColor headColor;
        qreal codeSize;
        // Port help expects the label colour here, the same as its heading, so its links do not
        // stand out by colour.
        QColor linkColor;
    } rows[] = {
        {"standard", markdownAttributedString(sample, std::nullopt), 16, QFont::DemiBold, text, 13,
         linkColor},
        {"port help", portHelpAttributedString(sample), 18, QFont::Bold, label, 12, label},
        {"completion help", completionHelpAttributedString(sample), 18, QFont::DemiBold, text, 12,
         linkColor},
    };
    for (const auto &row : rows) {
        const auto &head = presetRunOf(row.rendered, QStringLiteral("Head")).format;
        EXPECT_DOUBLE_EQ(head.fontPointSize(), row.headSize) << row.what;
        EXPECT_EQ(head.fontWeight(), row.headWeight) << row.what;
        EXPECT_EQ(head.foreground().color(), row.headColor) << row.what;

        const auto &code = presetRunOf(row.rendered, QStringLiteral("code")).format;
        EXPECT_DOUBLE_EQ(code.fontPointSize(), row.codeSize) << row.what;
        // value(0) takes the first family, which is the preferred one, and gives an empty string
        // instead of failing if the list is empty.
        EXPECT_EQ(code.fontFamilies().toStringList().value(0), Fonts::codeFontFamily()) << row.what;
        EXPECT_EQ(code.fontWeight(), QFont::Bold) << row.what;

        const auto &link = presetRunOf(row.rendered, QStringLiteral("link")).format;
        EXPECT_EQ(link.anchorHref(), QStringLiteral("https://x.test")) << row.what;
        EXPECT_EQ(link.foreground().color(), row.linkColor) << row.what;
        // A list item is written as a bullet, a tab and then its text, in place of the Markdown
        // dash.
        EXPECT_TRUE(row.rendered.text().contains(QStringLiteral("\u2022\titem"))) << row.what;
    }
    // The standard and completion looks show links by colour alone; port help underlines them.
    EXPECT_EQ(presetRunOf(rows[0].rendered, QStringLiteral("link")).format.underlineStyle(),
              QTextCharFormat::NoUnderline);
    EXPECT_EQ(presetRunOf(rows[2].rendered, QStringLiteral("link")).format.underlineStyle(),
              QTextCharFormat::NoUnderline);
    EXPECT_EQ(presetRunOf(rows[1].rendered, QStringLiteral("link")).format.underlineStyle(),
              QTextCharFormat::SingleUnderline);

    // Port help sets a distance of 5 between lines, unlike the standard look, which sets a minimum
    // line height.
    const auto &helpParagraph = presetRunOf(rows[1].rendered, QStringLiteral("body")).paragraph;
    EXPECT_EQ(helpParagraph.lineHeightType(), QTextBlockFormat::LineDistanceHeight);
    EXPECT_DOUBLE_EQ(helpParagraph.lineHeight(), 5);
    // Completion help uses the code font for body text as well. Both are 12 points, so weight
    // separates them: DemiBold for body, Bold for code.
    const auto &completionBody = presetRunOf(rows[2].rendered, QStringLiteral("body")).format;
    EXPECT_EQ(completionBody.fontFamilies().toStringList().value(0), Fonts::codeFontFamily());
    EXPECT_EQ(completionBody.fontWeight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(completionBody.fontPointSize(), 12);
}

TEST(MarkdownPresetsTest, EmptyTextGivesEmptyText)
{
    // Empty input must give no characters at all, not even a line end.
    EXPECT_TRUE(markdownAttributedString(QString(), std::nullopt).isEmpty());
    EXPECT_TRUE(portHelpAttributedString(QString()).isEmpty());
    EXPECT_TRUE(completionHelpAttributedString(QString()).isEmpty());
}

TEST(LinkPolicyTest, OnlyDocumentationWebMailAndBundledExampleLinksDoAnything)
{
    const auto example = LinkAction::openExample;
    const auto ignore = LinkAction::ignore;
    const struct
    {
        const char *target;
        LinkAction fromBundledPage;
        LinkAction fromOutside;
    } rows[] = {
        {"ulvo://docs/node/request", LinkAction::showDocumentation, LinkAction::showDocumentation},
        {"ULVO://docs/x", LinkAction::showDocumentation, LinkAction::showDocumentation},
        {"ulvo://example/?id=demo", example, ignore},
        {"ulvo://example?id=Demo_2-b", example, ignore},
        {"ulvo://example/?id=first&id=second", example, ignore},
        {"ulvo://example/?id=%2E%2E", ignore, ignore},
        {"ulvo://example/?id=..%2Fsecret", ignore, ignore},
        {"ulvo://example/?id=a%0A", ignore, ignore},
        {"ulvo://example/?id=a b", ignore, ignore},
        {"ulvo://example/?id=", ignore, ignore},
        {"ulvo://example/?name=demo", ignore, ignore},
        {"ulvo://example/", ignore, ignore},
        {"ulvo://other/?id=demo", ignore, ignore},
        {"https://example.com/a?b", LinkAction::openExternally, LinkAction::openExternally},
        {"http://127.0.0.1:8080/", LinkAction::openExternally, LinkAction::openExternally},
        {"mailto:someone@example.com", LinkAction::openExternally, LinkAction::openExternally},
        {"https:///no-host", ignore, ignore},
        {"file:///etc/passwd", ignore, ignore},
        {"javascript:alert(1)", ignore, ignore},
        {"relative/page.md", ignore, ignore},
        {"", ignore, ignore},
        {"ftp://example.com/x", ignore, ignore},
    };
    for (const auto &row : rows) {
        const QString target = QLatin1String(row.target);
        EXPECT_EQ(linkAction(target, LinkSource::bundledPage), row.fromBundledPage) << row.target;
        EXPECT_EQ(linkAction(target, LinkSource::outside), row.fromOutside) << row.target;
    }

    // When the id is given twice, the first one counts.
    EXPECT_EQ(exampleLinkId(QStringLiteral("ulvo://example/?id=first&id=second")),
              QStringLiteral("first"));
    // An id may have at most 64 characters: 65 give no id at all rather than a shortened one, and
    // exactly 64 are accepted.
    EXPECT_EQ(exampleLinkId(QStringLiteral("ulvo://example/?id=") + QString(65, u'a')),
              std::nullopt);
    EXPECT_EQ(exampleLinkId(QStringLiteral("ulvo://example/?id=") + QString(64, u'a')),
              QString(64, u'a'));
}

TEST(MarkdownPresetsTest, RendersTheSameOnAWorkerThread)
{
    // Payload previews render on the runner's thread.
    const QString markdown = sample + QStringLiteral("\n![dot](test-dot) *i* ~~s~~");
    // The size is passed in on both threads, so the comparison does not depend on an installed
    // lookup.
    const AttributedText onMain = markdownAttributedString(markdown, QByteArray("Large"));
    AttributedText onWorker;
    // The worker writes to a variable of this thread, so it must be joined before the result is
    // read.
    std::thread worker([&] { onWorker = markdownAttributedString(markdown, QByteArray("Large")); });
    worker.join();
    // Compares the complete texts, not just single runs, over the sample plus an image, italic and
    // struck-out text.
    EXPECT_EQ(onWorker, onMain);
}
