#include "highlighter-service/shared/HighlightFrame.h"
#include "highlighter-service/shared/UlvoJSContext.h"
#include "records/DocumentLangTable.h"
#include "tests/support/RealTextFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <atomic>
#include <barrier>
#include <thread>

using namespace ulvo;

namespace {

struct Fixture
{
    QString language;
    QString text;
};

// JSON string literal with every non-ASCII code unit escaped, so unpaired surrogates reach node
// exactly as we hold them.
QByteArray jsonString(const QString &text)
{
    QByteArray out = "\"";
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 0x20 && u < 0x7f && u != '"' && u != '\\')
            out += char(u);
        else
            out += QByteArray("\\u") + QByteArray::number(u, 16).rightJustified(4, '0');
    }
    return out + "\"";
}

// What node makes of the same texts with the library from Debian's package and our glue.
std::vector<HighlightTokens> referenceTokens(const std::vector<Fixture> &fixtures)
{
    QByteArray input = "[";
    for (size_t i = 0; i < fixtures.size(); ++i) {
        if (i)
            input += ',';
        input += "{\"language\":\"" + fixtures[i].language.toUtf8() +
                 "\",\"text\":" + jsonString(fixtures[i].text) + "}";
    }
    input += "]";
    QProcess node;
    node.start(QStringLiteral(ULVO_NODE),
               {QStringLiteral(ULVO_PRISM_REFERENCE), QStringLiteral(ULVO_PRISM_DIR),
                QStringLiteral(ULVO_TOKEN_SCRIPT), QStringLiteral(ULVO_GLUE_SCRIPT)});
    EXPECT_TRUE(node.waitForStarted());
    node.write(input);
    node.closeWriteChannel();
    EXPECT_TRUE(node.waitForFinished(60000));
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    const QJsonArray all = QJsonDocument::fromJson(node.readAllStandardOutput()).array();
    std::vector<HighlightTokens> result;
    for (const auto &list : all) {
        HighlightTokens tokens;
        for (const auto &token : list.toArray()) {
            const QJsonArray t = token.toArray();
            tokens.emplace_back(t[0].toInteger(), t[1].toInteger(), t[2].toString());
        }
        result.push_back(std::move(tokens));
    }
    return result;
}

const QString kLoneSurrogate = QString(QChar(0xD83D));
const QString kEmoji = QStringLiteral("\U0001F600");

std::vector<Fixture> fixtures()
{
    return {
        {"json",
         QStringLiteral(R"({"name": "Ulvo", "n": [1, 2.5e3, true, null], "o": {"k": "v"}})")},
        // Escapes in names and values, fewer and more than a loop's written-out steps, and
        // quotes whose string is followed by ":" or not.
        {"json", QStringLiteral(R"({"k\"e\\y": "v\"a\l", "many": "\n\t\r\b\f\/\u0041\"\\\"", )"
                                R"("\"\"\"\"\"\"\"\"": ["a\"" : 1, "\\" ,"x"]})")},
        {"markup", QStringLiteral("<!DOCTYPE html><p class=\"a\" id='b'>Hi &amp; <b>there</b>"
                                  "<!-- note --><script>var x = 1;</script><style>p{color:red}"
                                  "</style></p>")},
        {"html", QStringLiteral("<a href=\"x\">link</a>")},
        {"xml", QStringLiteral("<?xml version=\"1.0\"?><r xmlns:a=\"u\"><a:b>t</a:b>"
                               "<![CDATA[x<y]]></r>")},
        {"javascript", QStringLiteral("const re = /a+b/g; let s = `t ${1 + 2} ") + kEmoji +
                           QStringLiteral("`; // c\nclass A extends B { m() { return 0x1F; } }")},
        {"javascript", QStringLiteral("var s = \"") + kLoneSurrogate +
                           QStringLiteral("\"; function f(a) { return a * 2; }")},
        // Quoted keys and strings with escaped quotes, line continuations and the other quote.
        {"javascript", QStringLiteral("x = {'k': \"v\\\"'\", \"q\\\\\": 'it\\'s \"'};\n"
                                      "y = 'a\\\r\nb' + \"\" + '' + \"open\nz = a-- - --b")},
        // Literals and strings with more escapes than a loop's written-out first iterations, an
        // unclosed class, division, and method heads named like keywords or not.
        {"javascript",
         QStringLiteral(
             R"(var r = /^<([a-z][^\/\0>:\x20\t\r\n\f]*)\/?>(?:<\/\1>|)$/i, q = a / b / [\/\/;)"
             "\n"
             R"(s = "\a\b\c\d\e\f\g\h" + '\1\2\3\4\5\6\7\8';)"
             "\n"
             R"(o = { if (x) { y(); }, get (a, b) { }, m1 (c, d = f(e)) { }, ] ( z ) { } };)")},
        // Regular expression literals: at the start of the text behind a "/", after "return"
        // and "yield", with "/" in a class, beside division and a name, unclosed, in the syntax
        // of nested classes, with all the flags, before a comment, and one of more escapes and
        // classes than any loop's written-out first iterations.
        {"javascript",
         QStringLiteral(R"(/ /x/ + 1; return /a\/b/i)"
                        "\n"
                        R"(function* g() { yield /[/]/g } a = b / c / d; e = /x/ y; f = /open)"
                        "\n"
                        R"(g = /[[a-z]--[aeiou]]/v.test(s), /[\p{L}&&[^q]]/gv, /[[[x]]]/v;)"
                        "\n"
                        R"(h = /x/gimsuyd; k = /y/ /* c */ .exec(z); m = /z/ // c)"
                        "\n"
                        R"(n = /)") +
             QStringLiteral(R"(\d[a-z\]]\/)").repeated(40) + QStringLiteral("/g;")},
        // Calls and function values after names, private names and digits, and runs of name
        // characters that no "(" follows; keywords, operators and numbers beside each other.
        {"javascript",
         QStringLiteral(
             R"(a#b(); #c(1); x1y(2); 9z(3); $$$$ $_$(4); é#ü(); a.b.call(c); )"
             R"(o.f = function () {}; g = async (x) => x; #h = y => y; k: function* () {};)"
             "\n"
             R"(typeof+void-1.5e3>>>=0xFFn??in instanceof/2/NaN...Infinity;)")},
        // A greedy string swallows the regular expression matched before it, and the text it
        // covered is matched again.
        {"javascript",
         QStringLiteral(R"(a += ' ' + n + '="' + (e.a[n] || '').replace(/"/g, '&quot;') + '"';)")},
        {"css", QStringLiteral("@media (max-width: 10px) { a:hover > .b #c { color: #fff; "
                               "margin: 0 1.5em !important; } }")},
        {"graphql", QStringLiteral("query Q($id: ID!) { user(id: $id) { name ...F @include(if: "
                                   "true) } } fragment F on User { email }")},
        {"bash", QStringLiteral("#!/bin/sh\nfor f in *.txt; do echo \"$f ${HOME}\" | grep -v x; "
                                "done # end")},
        {"python", QStringLiteral("@dec\ndef f(x: int) -> str:\n    \"\"\"Doc\"\"\"\n    return "
                                  "f'{x!r}' if x else None  # c")},
        {"http", QStringLiteral("POST /api?q=1 HTTP/1.1\r\nHost: example.com\r\nContent-Type: "
                                "application/json\r\n\r\n{\"a\": 1}")},
        {"markdown", QStringLiteral("# Title\n\n*em* **strong** `code` [l](http://x)\n\n```js\n"
                                    "var a;\n```\n- item")},
        // Tables: cells with code spans and escaped bars, CR LF, a row without its line of
        // dashes, and a row at the end of the text; rules of stars and of dashes.
        {"markdown", QStringLiteral("| a | `b|c` | \\| d |\n|---|:---:|---|\n| 1 | ``x`y`` | 3 |\n"
                                    "not | a table\ntext\r\n| x | y |\r\n| --- | --- |\r\n"
                                    "| `z` | w |\r\n\n* * *\n-- -\nlast | row")},
        // Tables that end where a line is not a row (one cell, an empty cell, an unclosed code
        // span, one cell whose bar is in a code span), a header of one cell in front of a line of
        // dashes, bars in code spans and escaped, a row of a dozen code spans and one with a
        // span in double backticks, line ends of CR alone, and a table that ends the text
        // without a line break.
        {"markdown",
         QStringLiteral("intro\n| one |\n|---|---|\n| a | b |\n\n| one | two |\n|---|---|\n"
                        "| a | b |\n| `x|y` | \\| |\n") +
             QStringLiteral("| `c` ").repeated(12) +
             QStringLiteral("|\n| ``p`q`` | r |\n| s || t |\n| u | v |\n\n|h|i|\n|---|---|\n"
                            "|`j` | k\n| `l | m |\n\n|h|i|\n|---|---|\n| `n|o` |\n\n"
                            "|h1|h2|\r|---|---|\r|1|2|\r| 3 |\r\r|a|b|\n|---|---|\n|c|d|")},
        // Underlined headings: leading blanks, CR LF, a line broken by U+2028, underlines that
        // are not one, and heading lines that start after a quote or in the middle of a line
        // that a code span or a code block took the start of.
        {"markdown", QStringLiteral("Title\n=====\n  Indented *em* title  \r\n---  \n\t\u00a0Tab "
                                    "title\n==\nmid\u2028line\n--\nnot\n= =\n> quote\nafter "
                                    "quote\n---\n`code` then\n===\n```\nfenced\n```after\n--\n"
                                    "x\r\n\r\n==\n  \n--")},
        // String prefixes in either case, formatted strings with either quote, escaped quotes,
        // the other quote inside, triple quotes, and a string that no quote closes.
        {"python", QStringLiteral("x = F\"a{b!r}\\\"\" + Rb'\\x\\'' + u\"it's\" + f'{\"q\"}' "
                                  "+ fr\"\\d{x}\" + RF'''doc \"x\" ''' + BR\"\" + 'open\n"
                                  "y = rf'''a\nb''' # c")},
        {"regex", QStringLiteral("^(?<y>\\d{4})-[a-z]+\\.(?:x|y)*$")},
        {"sql", QStringLiteral("SELECT a, COUNT(*) FROM t WHERE b = 'x' AND c > 3 GROUP BY a;")},
        {"php", QStringLiteral("<?php $a = [1, 'b']; echo \"x $a\"; ?><p>t</p>")},
        {"racket", QStringLiteral("(define (f x) (+ x 1)) ; c\n(list |odd sym| |a\\|b| |c|d)")},
        {"typescript", QStringLiteral("interface I { a?: number } const x: I = {} as I;")},
        {"cpp", QStringLiteral("#include <vector>\ntemplate<class T> auto f(T t) -> int { "
                               "return nullptr == &t; }\nauto p = make<pair<int, vector<int>>>(1); "
                               "q = a < b > (c); r = cast<int> + 1;")},
        {"text", QStringLiteral("plain words")},
    };
}

// Contexts made for one language, with the bundle's rewritten patterns, against node with the
// whole library as Debian ships it: on our fixtures and on the start of real files.
TEST(HighlightScript, TokensEqualTheLibraryRunByNode)
{
    std::vector<Fixture> cases = fixtures();
    for (const test::RealTextFile &file : test::realTextFiles())
        cases.push_back({file.language, test::readRealText(file.path, 32 * 1024)});
    const std::vector<HighlightTokens> expected = referenceTokens(cases);
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].language.toStdString() + " #" + std::to_string(i));
        UlvoJSContext context(cases[i].language);
        ASSERT_TRUE(context.isReady());
        const HighlightTokens tokens = context.highlightTokens(cases[i].text, cases[i].language);
        EXPECT_TRUE(tokens == expected[i]);
        if (cases[i].language != QLatin1String("text")) {
            EXPECT_FALSE(tokens.empty());
        }
    }
}

// The numbers come from the glue's own tokenizer; on whole real files, greedy rematches
// included, its tokens equal the library's own, run in the same engine through the token objects.
TEST(HighlightScript, NumbersEqualTheLibrarysOwnTokensOnWholeFiles)
{
    for (const test::RealTextFile &file : test::realTextFiles()) {
        SCOPED_TRACE(file.path.toStdString());
        const QString text = test::readRealText(file.path);
        UlvoJSContext context(file.language);
        ASSERT_TRUE(context.isReady());
        const HighlightTokens numbers = context.highlightTokens(text, file.language);
        EXPECT_FALSE(numbers.empty());
        // A wrapper is not the glue's own function, so the library's objects are read instead.
        ASSERT_TRUE(context.jsContext()
                        .evaluate(QStringLiteral("highlight = (function (library) { return "
                                                 "function (text, language) { return "
                                                 "library(text, language); }; })(highlight);"))
                        .ok());
        EXPECT_TRUE(context.highlightTokens(text, file.language) == numbers);
    }
}

// One context answers request after request in any order of languages with what fresh contexts
// give: the library and the glue keep nothing of a request.
TEST(HighlightScript, OneContextServesInterleavedLanguages)
{
    const std::vector<Fixture> cases = fixtures();
    std::vector<HighlightTokens> fresh;
    for (const Fixture &c : cases)
        fresh.push_back(UlvoJSContext(c.language).highlightTokens(c.text, c.language));
    UlvoJSContext shared;
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const size_t at = round ? cases.size() - 1 - i : i;
            EXPECT_TRUE(shared.highlightTokens(cases[at].text, cases[at].language) == fresh[at])
                << cases[at].language.toStdString();
        }
    }
}

// The rewrites are keyed by pattern source as node writes it; this engine must write every one
// the same way, or the pattern keeps its slow form.
TEST(HighlightScript, EveryPatternRewriteFindsItsPattern)
{
    UlvoJSContext context;
    ASSERT_TRUE(context.isReady());
    EXPECT_GT(UlvoJSContext::patternRewrites(), 100);
    EXPECT_EQ(context.adoptedPatterns(), UlvoJSContext::patternRewrites());
}

// A regular expression literal's pattern runs as a head and steps. On every short text made of
// what its steps turn on, and on longer texts where a word or blanks other than ASCII stand
// between the literal and what comes before, searched from every position, it finds what the
// library's own pattern finds, run by the same engine.
TEST(HighlightScript, LiteralStepsMatchAsTheLibrarysPatternDoes)
{
    QProcess node;
    node.start(QStringLiteral(ULVO_NODE),
               {QStringLiteral("-e"),
                QStringLiteral("const P = require(process.argv[1]);"
                               "require(process.argv[1] + '/components/')(['javascript']);"
                               "process.stdout.write(P.languages.javascript.regex.pattern.source)"),
                QStringLiteral(ULVO_PRISM_DIR)});
    ASSERT_TRUE(node.waitForFinished(60000));
    const QByteArray librarySource = node.readAllStandardOutput();
    ASSERT_FALSE(librarySource.isEmpty()) << node.readAllStandardError().toStdString();

    UlvoJSContext context(QStringLiteral("javascript"));
    ASSERT_TRUE(context.isReady());
    const auto difference = context.jsContext().evaluate(
        QStringLiteral(R"((function (library, alphabets, texts) {
            var steps = Prism.languages.javascript.regex.pattern;
            if (!Object.prototype.hasOwnProperty.call(steps, 'exec'))
                return 'the pattern does not run as steps';
            var own = new RegExp(library, 'g');
            var shown = function (m, re) {
                return m === null ? 'none' : [m.index, m[0], m[1], re.lastIndex].join('|');
            };
            var differs = function (text) {
                for (var at = 0; at <= text.length; at++) {
                    own.lastIndex = at;
                    steps.lastIndex = at;
                    var expected = shown(own.exec(text), own);
                    var actual = shown(steps.exec(text), steps);
                    if (actual !== expected)
                        return JSON.stringify(text) + ' from ' + at + ': ' + actual +
                            ' instead of ' + expected;
                }
                return '';
            };
            for (var t = 0; t < texts.length; t++) {
                var difference = differs(texts[t]);
                if (difference)
                    return difference;
            }
            for (var a = 0; a < alphabets.length; a++) {
                var symbols = alphabets[a].symbols;
                for (var length = 0; length <= alphabets[a].longest; length++) {
                    var digits = new Array(length).fill(0);
                    for (;;) {
                        var text = digits.map(function (d) { return symbols[d]; }).join('');
                        var found = differs(text);
                        if (found)
                            return found;
                        var k = 0;
                        while (k < length && ++digits[k] === symbols.length)
                            digits[k++] = 0;
                        if (k === length)
                            break;
                    }
                }
            }
            return '';
        }))") +
        QStringLiteral(R"((%1, [{symbols: ['/', '\\', '[', ']', 'a', ' ', 'g', 'v', ',', '*', '\n'],
                                longest: 5},
                               {symbols: ['return', 'yield', '/', '\\', '[', ']', 'x', ' ', 'v',
                                          '\n', '\r', '\u2028', '.', ')'],
                                longest: 4}],
                              ['x = a; return /b/g.test(s)', 'function* f() { yield[/x/]; }',
                               'q = yield  /[/]/v, y = a / b / c; // d', 'return\u00a0\u2028/x/',
                               'f(a,\u3000/x/ , (\ufeff/y/i)) / 2 /\u205f/z/']))")
            .arg(QString::fromLatin1(jsonString(QString::fromUtf8(librarySource)))));
    ASSERT_TRUE(difference.ok()) << difference.error().message.toStdString();
    EXPECT_EQ(difference.value().toString().toStdString(), "");
}

// Choices whose alternatives share a first character are written as that character and a choice
// of the rests, and a captured choice of strings that the pattern refers back to as one
// alternative per string. On every short text, from every position, each such pattern matches what
// it did: alternatives move only past others that cannot start where they do (a class, or a letter
// under the i flag, that overlaps keeps them in place), a test after the choice backtracks into the
// rests in their order, and the strings are tried in the captured choice's order.
TEST(HighlightScript, RewrittenChoicesMatchAsTheirPatterns)
{
    QProcess node;
    node.start(QStringLiteral(ULVO_NODE), {QStringLiteral("-e"), QStringLiteral(R"(
        const {rewritePattern} = require(process.argv[1]);
        const letters = ['a', 'b', 'c', 'x', 'A', ' '];
        const quotes = ['"', "'", 'r', 'x'];
        const cases = [
            ['\\b(?:ab|ac|ba|a|abc|bc|b)\\b', '', letters, 5],
            ['(?:ab|[ab]x?|ac|bx|b)', '', letters, 5],
            ['(?:ab|Ax?|ac|ad|ba|B|bb)', 'i', letters, 5],
            ['x(?:a|ab|abc|b|ba)(?=c|$)', '', letters, 5],
            ['(?:[rub]|br|rb)?("""|\'\'\')[\\s\\S]*?\\1', 'i', quotes, 8],
            ['x(ab|a)c\\1*', '', letters, 6],
        ];
        let failure = '';
        for (const [source, flags, symbols, longest] of cases) {
            // As for a pattern whose groups the library does not read.
            const rewritten = rewritePattern(source, flags, false);
            if (rewritten === null) {
                failure = source + ' is not rewritten';
                break;
            }
            const own = new RegExp(source, flags + 'g');
            const other = new RegExp(rewritten, flags + 'g');
            const shown = (re, text, at) => {
                re.lastIndex = at;
                const m = re.exec(text);
                return m === null ? 'none' : m.index + '|' + m[0];
            };
            for (let length = 0; length <= longest && !failure; length++) {
                const digits = new Array(length).fill(0);
                for (;;) {
                    const text = digits.map((d) => symbols[d]).join('');
                    for (let at = 0; at <= text.length && !failure; at++) {
                        const expected = shown(own, text, at);
                        const actual = shown(other, text, at);
                        if (actual !== expected)
                            failure = rewritten + ' on ' + JSON.stringify(text) + ' from ' + at +
                                ': ' + actual + ' instead of ' + expected;
                    }
                    let k = 0;
                    while (k < length && ++digits[k] === symbols.length)
                        digits[k++] = 0;
                    if (k === length || failure)
                        break;
                }
            }
        }
        process.stdout.write(failure || 'same');
    )"),
                                           QStringLiteral(ULVO_PATTERN_SCRIPT)});
    ASSERT_TRUE(node.waitForFinished(60000));
    EXPECT_EQ(node.readAllStandardOutput().toStdString(), "same")
        << node.readAllStandardError().toStdString();
}

// The tokenizer passes over a short piece of text that holds none of the units a pattern needs,
// where the first such unit is the match, takes it without running the pattern, and runs a greedy
// pattern from no further back than its lead before the next such unit, or such text where it has
// some. The units and texts found for tables of patterns are as few as those patterns allow, and on
// every short text, from every position, every match holds one of them no further in than the
// lead, and a pattern said to match exactly its first unit does; every match of every pattern the
// bundle gives units and texts for holds them so, and matches so when said to, in the fixtures
// and the start of real files.
TEST(HighlightScript, EveryMatchHoldsAUnitItsPatternNeeds)
{
    QFile bundleFile(QStringLiteral(":/highlighter/prism-bundle.json"));
    ASSERT_TRUE(bundleFile.open(QIODevice::ReadOnly));
    const QJsonObject needs = QJsonDocument::fromJson(bundleFile.readAll())
                                  .object()
                                  .value(QLatin1String("needs"))
                                  .toObject();
    ASSERT_GT(needs.size(), 100);
    QByteArray texts = "[";
    std::vector<Fixture> cases = fixtures();
    for (const test::RealTextFile &file : test::realTextFiles())
        cases.push_back({file.language, test::readRealText(file.path, 16 * 1024)});
    for (size_t i = 0; i < cases.size(); ++i)
        texts += (i ? "," : "") + jsonString(cases[i].text);
    texts += "]";

    QProcess node;
    node.start(QStringLiteral(ULVO_NODE), {QStringLiteral("-e"), QStringLiteral(R"(
        const {requiredUnits, requiredTexts} = require(process.argv[1]);
        const firstNeeded = (text, need) => {
            for (let i = 0; i < text.length; i++) {
                if (text.charCodeAt(i) >= 128 ? need.others : need.units.includes(text[i]))
                    return i;
            }
            return -1;
        };
        let failure = '';
        const check = (source, flags, need, text) => {
            const re = new RegExp(source, flags.replace(/[gy]/g, '') + 'g');
            for (let at = 0; at <= text.length && !failure; at++) {
                re.lastIndex = at;
                const m = re.exec(text);
                if (need.exact) {
                    let first = at;
                    while (first < text.length && !need.units.includes(text[first]))
                        first++;
                    const expected = first < text.length ? first + '|' + text[first] : 'none';
                    const actual = m === null ? 'none' : m.index + '|' + m[0];
                    if (actual !== expected)
                        failure = flags + '/' + source + ' on ' + JSON.stringify(text) + ' from ' +
                            at + ': ' + actual + ' instead of ' + expected;
                }
                if (m === null)
                    break;
                const first = firstNeeded(m[0], need);
                if (first < 0 || (need.lead !== null && first > need.lead) ||
                    (need.texts && firstText(m[0], need.texts.texts) > need.texts.lead))
                    failure = flags + '/' + source + ' matches ' + JSON.stringify(m[0]);
                at = m.index;
            }
        };
        const firstText = (text, texts) =>
            Math.min(...texts.map((t) => text.indexOf(t)).filter((at) => at >= 0));
        // Every text of up to five of `symbols`.
        const eachText = (symbols, f) => {
            for (let length = 0; length <= 5 && !failure; length++) {
                const digits = new Array(length).fill(0);
                for (;;) {
                    f(digits.map((d) => symbols[d]).join(''));
                    let k = 0;
                    while (k < length && ++digits[k] === symbols.length)
                        digits[k++] = 0;
                    if (k === length || failure)
                        break;
                }
            }
        };
        const cases = [
            ['a?b', '', 'b', false, 1],
            ['(?=a)b', '', 'b', false, 0],
            ['(?:a|b )\\.', '', '.', false, 2],
            ['(?:a|b )x?', '', 'ab', false, 0],
            ['(a)\\1', '', 'a', false, 0],
            ['\\bA\\b|\\s+', '', '\t\n\v\f\r A', false, 0],
            ['k', 'i', 'Kk', true, 0],
            ['a|(?:b|[.#])', '', '#.ab', true, 0],
            ['(^|[^\\\\])#', '', '#', false, 1],
            ['(?:[ab]|ba)?(#|\\.)[^#.]*\\1', 'i', '#.', false, 2],
            ['a*b|b', '', 'b', false, null],
            ['(a)\\1?b', '', 'a', false, 0],
            ['(?:(a)\\1)+b', '', 'a', false, 0],
            ['(a)?\\1b', '', 'b', false, null],
            ['[\\s\\S]', '', null],
            ['a{0,2}', '', null],
            ['a|b*', '', null],
            ['(?!a)b|.', '', null],
            ['x', 'u', null],
        ];
        const symbols = ['a', 'b', 'A', 'k', ' ', '.', '#', '\u212a'];
        for (const [source, flags, units, exact, lead] of cases) {
            const need = requiredUnits(source, flags);
            const shown = need === null ? null
                : need.units + (need.exact ? ' exactly' : '') + ' lead ' + need.lead;
            const wanted = units === null ? null
                : units + (exact ? ' exactly' : '') + ' lead ' + lead;
            if (shown !== wanted && !failure)
                failure = source + ' needs ' + JSON.stringify(shown) + ' instead of ' + wanted;
            if (need)
                eachText(symbols, (text) => check(source, flags, need, text));
        }
        const textCases = [
            ['(?:[ab]|ba)?(##|\\.\\.)[^#.]*\\1', 'i', ['##', '..'], 2],
            ['(^|[^\\\\])#\\.', '', ['#.'], 1],
            ['a(?:bc|de)', '', ['bc', 'de'], 1],
            ['(?:ab|c)d', '', null],
            ['ab?c', '', null],
            ['a*bc', '', null],
            ['ab', 'i', null],
            ['ab', 'y', null],
        ];
        for (const [source, flags, texts, lead] of textCases) {
            const found = requiredTexts(source, flags);
            const shown = found === null ? null : found.texts.join(' ') + ' lead ' + found.lead;
            const wanted = texts === null ? null : texts.join(' ') + ' lead ' + lead;
            if (shown !== wanted && !failure)
                failure = source + ' has texts ' + JSON.stringify(shown) + ' instead of ' + wanted;
            const need = {units: 'abcde#.', others: false, lead: null, texts: found};
            if (found)
                eachText(['a', 'b', 'c', 'd', 'e', '#', '.'], (text) => check(source, flags, need, text));
        }
        let input = '';
        process.stdin.on('data', (chunk) => input += chunk);
        process.stdin.on('end', () => {
            const {needs, texts} = JSON.parse(input);
            for (const [key, need] of Object.entries(needs)) {
                const slash = key.indexOf('/');
                for (const text of texts)
                    check(key.slice(slash + 1), key.slice(0, slash), need, text);
            }
            process.stdout.write(failure || 'held');
        });
    )"),
                                           QStringLiteral(ULVO_PATTERN_SCRIPT)});
    ASSERT_TRUE(node.waitForStarted());
    node.write("{\"needs\":" + QJsonDocument(needs).toJson(QJsonDocument::Compact) +
               ",\"texts\":" + texts + "}");
    node.closeWriteChannel();
    ASSERT_TRUE(node.waitForFinished(120000));
    EXPECT_EQ(node.readAllStandardOutput().toStdString(), "held")
        << node.readAllStandardError().toStdString();
}

TEST(HighlightScript, AScriptPastItsTimeLimitIsStoppedAndReportedSo)
{
    UlvoJSContext context(QStringLiteral("json"));
    ASSERT_TRUE(
        context.jsContext().evaluate(QStringLiteral("highlight = () => { for (;;) {} }")).ok());
    const auto result = context.highlight(QStringLiteral("[1]"), QStringLiteral("json"),
                                          std::chrono::milliseconds(50));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().terminated);
    // Other failures of a script are no tokens, not errors.
    ASSERT_TRUE(context.jsContext().evaluate(QStringLiteral("highlight = () => { throw 1 }")).ok());
    const auto thrown = context.highlight(QStringLiteral("[1]"), QStringLiteral("json"));
    ASSERT_TRUE(thrown.ok());
    EXPECT_TRUE(thrown.value().empty());
}

TEST(HighlightScript, OffsetsCountUtf16UnitsAroundLoneSurrogates)
{
    UlvoJSContext context(QStringLiteral("javascript"));
    const QString text = QStringLiteral("\"") + kLoneSurrogate + kEmoji + QStringLiteral("\" + 1");
    const HighlightTokens tokens = context.highlightTokens(text, QStringLiteral("javascript"));
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.front(), LHighlightToken(0, 5, QStringLiteral("string")));
    EXPECT_EQ(tokens.back(), LHighlightToken(8, 1, QStringLiteral("number")));
}

// The service starts a context per request on whichever threads are free; eight at once must not
// disturb each other (they share the library's text and its source URL).
TEST(HighlightScript, FreshContextsOnEightThreadsAtOnce)
{
    constexpr int threads = 8;
    constexpr int rounds = 2;
    std::barrier sync(threads);
    std::atomic<int> wrong = 0;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            const QString text = QStringLiteral("[") + QString(t + 1, u'7') + QStringLiteral("]");
            const HighlightTokens expected = {
                LHighlightToken(0, 1, QStringLiteral("punctuation")),
                LHighlightToken(1, t + 1, QStringLiteral("number")),
                LHighlightToken(t + 2, 1, QStringLiteral("punctuation"))};
            for (int r = 0; r < rounds; ++r) {
                sync.arrive_and_wait();
                UlvoJSContext context;
                if (context.highlightTokens(text, QStringLiteral("json")) != expected)
                    ++wrong;
            }
        });
    }
    for (std::thread &t : pool)
        t.join();
    EXPECT_EQ(wrong, 0);
}

// The bundle is built from the table of document languages; a name it missed would leave that
// language uncoloured, as the service makes no context for a language without a grammar.
TEST(HighlightScript, EveryEditorLanguageHasAGrammar)
{
    const QString plainText = QString::fromLatin1(plainTextHighlighterName);
    QStringList languages{plainText, QString::fromLatin1(fallbackHighlighterName)};
    for (const DocumentLangRow &row : documentLangRows) {
        if (row.highlighterName)
            languages << QString::fromLatin1(row.highlighterName);
    }
    UlvoJSContext context;
    for (const QString &language : languages) {
        // Plain text is the library's own empty grammar, which no bundle needs to carry.
        EXPECT_EQ(UlvoJSContext::hasGrammar(language), language != plainText)
            << language.toStdString();
        auto has = context.jsContext().evaluate(
            QStringLiteral("typeof Prism.languages['%1'] === 'object'").arg(language));
        ASSERT_TRUE(has.ok());
        EXPECT_TRUE(has.value().toBool()) << language.toStdString();
    }
}

struct ResultCase
{
    const char *name;
    const char *script; // replaces the glue's highlight()
    size_t expectedTokens;
};

class HighlightResult : public testing::TestWithParam<ResultCase>
{
};

TEST_P(HighlightResult, IsAllOrNothing)
{
    UlvoJSContext context;
    ASSERT_TRUE(context.jsContext().evaluate(QString::fromLatin1(GetParam().script)).ok());
    EXPECT_EQ(context.highlightTokens(QStringLiteral("abc"), QStringLiteral("json")).size(),
              GetParam().expectedTokens);
}

#define TOKEN "HighlightToken.tokenWithLocationLengthType"
INSTANTIATE_TEST_SUITE_P(
    Cases, HighlightResult,
    testing::Values(ResultCase{"ThreeTokens",
                               "highlight = () => [" TOKEN "(0,1,'a'), " TOKEN "(1,1,'b'), " TOKEN
                               "(2,1,'c')]",
                               3},
                    ResultCase{"PlainObjectInTheMiddle",
                               "highlight = () => [" TOKEN
                               "(0,1,'a'), {range: {location: 1, length: 1}, "
                               "type: 'b'}, " TOKEN "(2,1,'c')]",
                               0},
                    ResultCase{"NumberElement", "highlight = () => [" TOKEN "(0,1,'a'), 7]", 0},
                    ResultCase{"NotAnArray", "highlight = () => " TOKEN "(0,1,'a')", 0},
                    ResultCase{"ReturnsNothing", "highlight = () => undefined", 0},
                    ResultCase{"Throws", "highlight = () => { throw new Error('x') }", 0},
                    ResultCase{"NoFunction", "highlight = 42", 0},
                    ResultCase{"TooFewArguments", "highlight = () => [" TOKEN "(0,1)]", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HighlightScript, ScriptsMakeReadAndRetypeTokens)
{
    UlvoJSContext context;
    auto seen = context.jsContext().evaluate(QStringLiteral(
        "var t = " TOKEN "(3, 5, 'string');"
        "var before = [t.range.location, t.range.length, t.type].join();"
        "t.type = 'keyword'; t.range = 9; before + '|' + t.type + '|' + t.range.location"));
    ASSERT_TRUE(seen.ok()) << seen.error().message.toStdString();
    EXPECT_EQ(seen.value().toString(), QStringLiteral("3,5,string|keyword|3"));

    ASSERT_TRUE(context.jsContext().evaluate(QStringLiteral("highlight = () => [t]")).ok());
    // A text the token fits in: tokens are clipped to the text.
    const HighlightTokens tokens = context.highlightTokens(QString(8, u' '), {});
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0], LHighlightToken(3, 5, QStringLiteral("keyword")));
}

TEST(HighlightScript, UnknownLanguagesAndLibraryHelpersGiveNoTokens)
{
    UlvoJSContext context;
    for (const char *language : {"klingon", "extend", "insertBefore", "DFS", "__proto__", ""})
        EXPECT_TRUE(
            context.highlightTokens(QStringLiteral("a = 1"), QString::fromLatin1(language)).empty())
            << language;
}

// A long text's request leaves the engine a heap of hundreds of megabytes, which it would let grow
// by as much again before it collected: the short texts after it would write every new object to
// fresh memory. Once the texts are short again, the context collects what nothing reaches.
TEST(HighlightScript, AShortTextAfterALongOneLeavesNoGarbage)
{
    UlvoJSContext context(QStringLiteral("json"));
    QString longText = QStringLiteral("[");
    while (longText.size() < 1100 * 1000)
        longText += QStringLiteral("1234567,");
    longText += QStringLiteral("0]");
    ASSERT_FALSE(context.highlightTokens(longText, QStringLiteral("json")).empty());
    // The engine scans the stack for anything that looks like a reference, so one object may stay
    // by chance; a hundred do not.
    JsContext &js = context.jsContext();
    ASSERT_TRUE(js.evaluate(QStringLiteral("var probes = [];"
                                           "for (var i = 0; i < 100; i++)"
                                           "    probes.push(new WeakRef({i: i}));"))
                    .ok());
    ASSERT_FALSE(context.highlightTokens(QStringLiteral("[1]"), QStringLiteral("json")).empty());
    const auto collected =
        js.evaluate(QStringLiteral("probes.filter((probe) => !probe.deref()).length"));
    ASSERT_TRUE(collected.ok());
    EXPECT_GE(collected.value().toNumber(), 90);
}

// The service's replies are built from the engine's numbers without records; they must carry
// what the records carry, clipped, whether the glue or a script of its own made the tokens.
TEST(HighlightScript, ReplyFramesCarryTheClippedTokens)
{
    constexpr std::chrono::seconds limit(60);
    auto tokensOf = [](const JsResult<QByteArray> &frame) {
        EXPECT_TRUE(frame.ok());
        const auto decoded =
            frame.ok() ? decodeHighlightFrame(frame.value().mid(4), nullptr) : std::nullopt;
        const auto *reply = decoded ? std::get_if<HighlightReplyFrame>(&*decoded) : nullptr;
        EXPECT_TRUE(reply);
        return reply ? reply->tokens : HighlightTokens();
    };
    for (const Fixture &c : fixtures()) {
        UlvoJSContext context(c.language);
        const HighlightTokens records = context.highlightTokens(c.text, c.language);
        EXPECT_TRUE(tokensOf(context.highlightReplyFrame(1, c.text, c.language, limit)) == records)
            << c.language.toStdString();
    }

    UlvoJSContext context(QStringLiteral("json"));
    ASSERT_TRUE(context.jsContext()
                    .evaluate(QStringLiteral("highlight = () => [" TOKEN "(0,2,'a'), " TOKEN
                                             "(1,100,'b'), " TOKEN "(50,1,'c')]"))
                    .ok());
    const HighlightTokens clipped{LHighlightToken(0, 2, QStringLiteral("a")),
                                  LHighlightToken(1, 2, QStringLiteral("b"))};
    EXPECT_EQ(tokensOf(context.highlightReplyFrame(1, QStringLiteral("abc"), QStringLiteral("json"),
                                                   limit)),
              clipped);
    EXPECT_EQ(context.highlightTokens(QStringLiteral("abc"), QStringLiteral("json")), clipped)
        << "tokens made in this process are clipped the same way";
    ASSERT_TRUE(
        context.jsContext().evaluate(QStringLiteral("highlight = () => { for (;;) {} }")).ok());
    const auto stopped = context.highlightReplyFrame(
        1, QStringLiteral("[1]"), QStringLiteral("json"), std::chrono::milliseconds(50));
    ASSERT_FALSE(stopped.ok());
    EXPECT_TRUE(stopped.error().terminated);
}

} // namespace
