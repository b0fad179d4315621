#include "MarkupNesting.h"

#include <gtest/gtest.h>

#include <QString>

using ulvo::tidyhelper::MarkupNesting;

namespace {

QString repeated(const char *text, int times)
{
    return QString::fromUtf8(text).repeated(times);
}

} // namespace

// When libtidy fails at a limit or crashes, a plain count of the nesting decides whether the
// warning says the page is too deep. It reads past what holds no elements and closes what HTML
// closes without end tags, so the everyday loose ends do not make a page deep; what it calls deep
// is.
TEST(MarkupNestingTest, CallsOnlyDeepMarkupDeep)
{
    using Syntax = MarkupNesting::Syntax;
    const struct
    {
        const char *name;
        QString text;
        Syntax syntax;
        int depth;
    } cases[] = {
        {"nested divs", repeated("<div>", 5), Syntax::Html, 5},
        {"closed again", repeated("<div><span>x</span></div>", 50), Syntax::Html, 2},
        {"tags in comments, declarations, CDATA and instructions",
         QStringLiteral("<!DOCTYPE x [<!ENTITY e \"<div>\">]><!--<div><div>--><![CDATA[<div>]]>"
                        "<?php echo '<div>' ?><p>x"),
         Syntax::Html, 1},
        {"tags in script, style and quoted values",
         QStringLiteral("<div title=\"<div>\"><script>'<div><div>'</script><style>/*<div>*/"
                        "</style>"),
         Syntax::Html, 2},
        {"void elements and end tags that name nothing open", repeated("<br><img></b>x", 100),
         Syntax::Html, 0},
        {"items, terms, options, rows and cells without end tags",
         QStringLiteral("<ul>") + repeated("<li><b>x", 100) + QStringLiteral("</ul><dl>") +
             repeated("<dt>t<dd><i>d", 100) + QStringLiteral("</dl><select>") +
             repeated("<option>x", 100) + QStringLiteral("</select><table>") +
             repeated("<tr><td><font>x<td>y", 100),
         Syntax::Html, 4},
        {"an inline element left open before every paragraph",
         QStringLiteral("<font>") + repeated("<p><b>x", 100), Syntax::Html, 3},
        {"lists inside list items", repeated("<ul><li>x", 40), Syntax::Html, 80},
        {"XML: every element holds what follows", repeated("<br>x", 30), Syntax::Xml, 30},
        {"XML: empty elements", repeated("<a/><b></b>", 30), Syntax::Xml, 1},
        {"the count stops past its limit", repeated("<div>", 100'000), Syntax::Html, 1001},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MarkupNesting::depth(c.text.toUtf8().toStdString(), c.syntax, 1000), c.depth);
    }
}
