#include "nodes/transform/MarkupNesting.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace ulvo {

namespace {

using Syntax = MarkupNesting::Syntax;

// libtidy's character classes: ASCII only, whatever the encoding.
bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameChar(char c)
{
    return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '_';
}

char toLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return toLower(x) == toLower(y);
           });
}

// What the parser model needs to know of an HTML element, by its name. Names libtidy knows that
// are not described here hold whatever follows, are closed only by their own end tag and may be
// blocks or inline elements: the safe reading for an element libtidy knows better.
enum Trait : std::uint32_t {
    // Never holds anything.
    Void = 1u << 0,
    // Phrasing (b, span, a): closed along with an ancestor whose end tag closes what it holds;
    // libtidy opens it again after any other end tag that would close it.
    Inline = 1u << 1,
    // Flow (div, p, h1): closed along with an ancestor whose end tag closes blocks.
    Block = 1u << 2,
    // Its end tag closes the Inline and Block elements it holds (div, li, td).
    BlockEnd = 1u << 3,
    // Its end tag closes the Inline elements it holds, not blocks (p, h1, pre).
    InlineEnd = 1u << 4,
    // Its start tag closes an open p.
    ClosesParagraph = 1u << 5,
    Paragraph = 1u << 6,
    ListItem = 1u << 7,
    List = 1u << 8,
    DefinitionItem = 1u << 9,
    DefinitionList = 1u << 10,
    Cell = 1u << 11,
    Row = 1u << 12,
    RowGroup = 1u << 13,
    TableColumns = 1u << 14,
    Table = 1u << 15,
    Option = 1u << 16,
    OptionGroup = 1u << 17,
    OptionList = 1u << 18,
    // Its content is raw text up to its end tag.
    RawText = 1u << 19,
    // Everything inside nests as XML does, whatever its name (svg, math).
    Foreign = 1u << 20,
    // Script and style inside are not read as raw text: libtidy drops their tags, and what they
    // hold is markup again.
    NoRawText = 1u << 21,
    // A name libtidy does not know: it drops the tag, so the element neither holds nor starts
    // anything there.
    Dropped = 1u << 22,
    // html, head and body: they hold the page and are never copied.
    Document = 1u << 23,
};

struct ElementTraits
{
    std::string_view name;
    std::uint32_t traits;
};

constexpr std::uint32_t kBlock = Block | BlockEnd | ClosesParagraph;
// Blocks whose content libtidy reads as phrasing (headings, pre, address): a block start ends
// them, so their end tag finds the block outside, and inside some blocks (a form, a pre) an
// ancestor's end tag leaves them open.
constexpr std::uint32_t kPhrasingBlock = InlineEnd | ClosesParagraph;

// Sorted by name for the lookup.
constexpr ElementTraits kElements[] = {
    {"a", Inline},
    {"abbr", Inline},
    {"acronym", Inline},
    {"address", kPhrasingBlock},
    {"area", Void},
    {"article", kBlock},
    {"aside", kBlock},
    {"b", Inline},
    {"base", Void},
    {"basefont", Void},
    {"bdi", Inline},
    {"bdo", Inline},
    {"big", Inline},
    {"blockquote", kBlock},
    {"body", Document},
    {"br", Void},
    {"caption", TableColumns},
    {"center", kBlock},
    {"cite", Inline},
    {"code", Inline},
    {"col", Void},
    {"colgroup", TableColumns},
    {"datalist", OptionList | NoRawText},
    {"dd", DefinitionItem | BlockEnd | ClosesParagraph},
    {"dfn", Inline},
    {"div", kBlock},
    {"dl", DefinitionList | ClosesParagraph},
    {"dt", DefinitionItem | InlineEnd | ClosesParagraph},
    {"em", Inline},
    {"embed", Void},
    {"fieldset", kBlock},
    {"figcaption", kBlock},
    {"figure", kBlock},
    {"font", Inline},
    {"footer", kBlock},
    {"form", kBlock},
    {"frame", Void},
    {"h1", kPhrasingBlock},
    {"h2", kPhrasingBlock},
    {"h3", kPhrasingBlock},
    {"h4", kPhrasingBlock},
    {"h5", kPhrasingBlock},
    {"h6", kPhrasingBlock},
    {"head", Document},
    {"header", kBlock},
    {"hr", Void},
    {"html", Document},
    {"i", Inline},
    {"img", Void},
    {"input", Void},
    {"isindex", Void},
    {"kbd", Inline},
    {"keygen", Void},
    {"label", Inline},
    {"li", ListItem | BlockEnd | ClosesParagraph},
    {"link", Void},
    {"main", kBlock},
    {"mark", Inline},
    {"math", Foreign},
    {"meta", Void},
    {"nav", kBlock},
    {"nobr", Inline},
    {"ol", List | ClosesParagraph},
    {"optgroup", OptionGroup | NoRawText},
    {"option", Option | NoRawText},
    {"p", Paragraph | Block | kPhrasingBlock},
    {"param", Void},
    {"pre", kPhrasingBlock},
    {"q", Inline},
    {"s", Inline},
    {"samp", Inline},
    {"script", RawText},
    {"section", kBlock},
    {"select", OptionList | NoRawText},
    {"server", RawText},
    {"small", Inline},
    {"source", Void},
    {"span", Inline},
    {"strike", Inline},
    {"strong", Inline},
    {"style", RawText},
    {"sub", Inline},
    {"sup", Inline},
    {"svg", Foreign},
    {"table", Table | ClosesParagraph},
    {"tbody", RowGroup},
    {"td", Cell | BlockEnd},
    {"textarea", NoRawText},
    {"tfoot", RowGroup},
    {"th", Cell | BlockEnd},
    {"thead", RowGroup},
    {"time", Inline},
    {"title", NoRawText},
    {"tr", Row},
    {"track", Void},
    {"tt", Inline},
    {"u", Inline},
    {"ul", List | ClosesParagraph},
    {"var", Inline},
    {"wbr", Void},
};

// The other names libtidy 5.6 knows (its TidyTagId), sorted.
constexpr std::string_view kOtherKnownNames[] = {
    "align",    "applet", "audio",    "bgsound", "blink",     "button",   "canvas",  "command",
    "comment",  "del",    "details",  "dialog",  "dir",       "frameset", "hgroup",  "iframe",
    "ilayer",   "ins",    "layer",    "legend",  "listing",   "map",      "marquee", "menu",
    "menuitem", "meter",  "multicol", "nextid",  "noembed",   "noframes", "nolayer", "nosave",
    "noscript", "object", "output",   "picture", "plaintext", "progress", "rb",      "rbc",
    "rp",       "rt",     "rtc",      "ruby",    "servlet",   "spacer",   "summary", "template",
    "video",    "xmp",
};

constexpr bool sortedByName()
{
    for (std::size_t i = 1; i < std::size(kElements); ++i) {
        if (!(kElements[i - 1].name < kElements[i].name))
            return false;
    }
    return std::is_sorted(std::begin(kOtherKnownNames), std::end(kOtherKnownNames));
}
static_assert(sortedByName());

// Longer than any name in the table.
constexpr std::size_t kLongestKnownName = 16;

std::uint32_t traitsOf(std::string_view name)
{
    if (name.size() > kLongestKnownName)
        return Dropped;
    char lowered[kLongestKnownName];
    std::transform(name.begin(), name.end(), lowered, toLower);
    const std::string_view key(lowered, name.size());
    const auto *end = std::end(kElements);
    const auto *found = std::lower_bound(
        std::begin(kElements), end, key,
        [](const ElementTraits &element, std::string_view k) { return element.name < k; });
    if (found != end && found->name == key)
        return found->traits;
    return std::binary_search(std::begin(kOtherKnownNames), std::end(kOtherKnownNames), key)
               ? std::uint32_t(0)
               : std::uint32_t(Dropped);
}

// Whether the end tag of an element with `closer`'s traits closes an open element with
// `inner`'s traits that lies between it and its start: what libtidy's parsers close when an
// ancestor's end tag reaches them. Everything else keeps the end tag from closing anything.
bool closesOnTheWay(std::uint32_t closer, std::uint32_t inner)
{
    constexpr std::uint32_t tableEnd = Row | RowGroup | Table;
    if (inner & Inline)
        return closer & (BlockEnd | InlineEnd | tableEnd);
    if (inner & Block)
        return closer & (BlockEnd | tableEnd);
    if (inner & ListItem)
        return closer & List;
    if (inner & DefinitionItem)
        return closer & DefinitionList;
    if (inner & Cell)
        return closer & tableEnd;
    if (inner & Row)
        return closer & (RowGroup | Table);
    if (inner & (RowGroup | TableColumns))
        return closer & Table;
    if (inner & Option)
        return closer & (OptionGroup | OptionList);
    return false;
}

struct OpenElement
{
    std::string_view name;
    std::uint32_t traits;
    // The levels libtidy may have open down to and including this element.
    int depth;
};

// Reads the text as libtidy's lexer does (lexer.c of libtidy 5.6: the same characters end each
// token) and keeps the elements libtidy's parser would hold open.
class Scanner
{
public:
    Scanner(QByteArrayView text, Syntax syntax, MarkupNesting::Counts limits)
        : m_text(text.data()), m_size(text.size()), m_xml(syntax == Syntax::Xml), m_limits(limits)
    {}

    std::optional<MarkupNesting::Counts> run();

private:
    static constexpr int kEnd = -1;

    // The character at `at` (CR LF and CR read as LF), or kEnd.
    int peek(qsizetype at) const
    {
        if (at >= m_size)
            return kEnd;
        const char c = m_text[at];
        return c == '\r' ? '\n' : uchar(c);
    }
    // Reads the character at m_at and moves past it (a whole UTF-8 sequence, CR LF as one).
    int read()
    {
        m_before = m_at;
        if (m_at >= m_size)
            return kEnd;
        const uchar c = uchar(m_text[m_at]);
        if (c == '\r') {
            m_at += m_at + 1 < m_size && m_text[m_at + 1] == '\n' ? 2 : 1;
            return '\n';
        }
        qsizetype length = 1;
        if (c >= 0xF0)
            length = 4;
        else if (c >= 0xE0)
            length = 3;
        else if (c >= 0xC0)
            length = 2;
        m_at = std::min(m_size, m_at + length);
        return c;
    }
    // Moves back over the character just read, as libtidy ungets it.
    void unread() { m_at = m_before; }

    // Skips to just past the first `first` followed by `second`; the second character is read
    // again when it does not follow (libtidy ungets it). To the end when there is none.
    void skipPast(char first, char second);
    // The same, but a character after `first` that is not `second` is consumed unread, so
    // "??>" does not end "?>": libtidy's reader of server code inside tags and of XML
    // processing instructions.
    void skipPastConsuming(char first, char second);

    void comment();
    void declaration();
    void docType();
    void section();
    // False when the instruction may end in two places that read what follows differently.
    bool processingInstruction();
    void xmlDeclaration();
    void endTag();
    void startTag();

    // Whether a tag's name starts with `c`: a letter, or in XML any character of a name.
    bool startsName(int c) const
    {
        return isLetter(char(c)) || (m_xml && (isNameChar(char(c)) || c >= 0x80));
    }
    std::string_view tagName(qsizetype start) const
    {
        qsizetype end = start;
        while (end < m_size && (isNameChar(m_text[end]) || (m_xml && uchar(m_text[end]) >= 0x80)))
            ++end;
        return {m_text + start, std::size_t(end - start)};
    }
    struct TagEnd
    {
        // It ends with "/>": an element with nothing inside.
        bool empty = false;
        // It ends with an unquoted value and "/>": libtidy takes that as the end of an empty
        // element unless the attribute holds a URL.
        bool maybeEmpty = false;
        bool hasSource = false;
    };
    // Reads the attributes of a start tag up to and including its end.
    TagEnd attributes();
    // One attribute's name; empty when the tag ended (or server code was skipped: `more`).
    std::string_view attributeName(bool &isEmpty, bool &more);
    // Reads the value after a name, if any; true when the tag ends before a "<" in it.
    bool attributeValue(bool &maybeEmpty);
    void serverInstructionValue();

    // The text of a script or style element up to where libtidy's CDATA reader stops.
    void rawText(std::string_view container, bool hasSource, bool isScript);

    void reach(int depth) { m_counts.depth = std::max(m_counts.depth, depth); }
    bool passedALimit() const
    {
        return m_counts.depth > m_limits.depth || m_counts.copies > m_limits.copies;
    }
    // Whether libtidy may keep an element with `traits` on its stack of inline elements, which
    // it copies into every block that starts: every inline element and any it knows better.
    static bool mayBeCopied(std::uint32_t traits) { return traits == 0 || (traits & Inline); }
    // Whether libtidy may take an element with `traits` for a block and copy the open inline
    // elements into it.
    bool mayStartABlock(std::uint32_t traits) const
    {
        return !m_xml && !(traits & (Inline | Dropped));
    }
    int depth() const { return m_open.empty() ? 0 : m_open.back().depth; }
    // The parent libtidy supplies for an element that is not in its container (a ul for an li,
    // a table and a row for a cell).
    int impliedParents(std::uint32_t traits) const;
    void open(std::string_view name, std::uint32_t traits)
    {
        // An element that may be a block gets a copy of every inline element left open, one
        // inside the other, before what it holds.
        int levels = 1 + impliedParents(traits);
        if (mayStartABlock(traits))
            levels += int(std::min<qint64>(m_copiable, m_limits.depth));
        m_open.push_back(OpenElement{name, traits, depth() + levels});
        m_foreign += (traits & Foreign) ? 1 : 0;
        m_noRawText += (traits & NoRawText) ? 1 : 0;
        m_definitions += (traits & (DefinitionList | DefinitionItem)) ? 1 : 0;
        m_copiable += mayBeCopied(traits) ? 1 : 0;
        reach(depth());
    }
    void popTo(std::size_t size)
    {
        while (m_open.size() > size) {
            const std::uint32_t traits = m_open.back().traits;
            m_foreign -= (traits & Foreign) ? 1 : 0;
            m_noRawText -= (traits & NoRawText) ? 1 : 0;
            m_definitions -= (traits & (DefinitionList | DefinitionItem)) ? 1 : 0;
            m_copiable -= mayBeCopied(traits) ? 1 : 0;
            m_open.pop_back();
        }
    }
    void close(std::string_view name);
    // Pops the open elements that a start tag with `traits` closes.
    void closeImplicitly(std::uint32_t traits);
    bool sameName(std::string_view a, std::string_view b) const
    {
        return m_xml ? a == b : equalsIgnoringCase(a, b);
    }

    const char *m_text;
    qsizetype m_size;
    qsizetype m_at = 0;
    // Where the character read last starts.
    qsizetype m_before = 0;
    bool m_xml;
    MarkupNesting::Counts m_limits;
    MarkupNesting::Counts m_counts;
    std::vector<OpenElement> m_open;
    // How many of the open elements are foreign (svg, math), keep raw text from being raw, are
    // definition lists or items, and may be copied.
    int m_foreign = 0;
    int m_noRawText = 0;
    int m_definitions = 0;
    qint64 m_copiable = 0;
};

void Scanner::skipPast(char first, char second)
{
    while (m_at < m_size) {
        if (read() != uchar(first))
            continue;
        const int c = read();
        if (c == uchar(second))
            return;
        unread();
    }
}

void Scanner::skipPastConsuming(char first, char second)
{
    while (m_at < m_size) {
        if (read() != uchar(first))
            continue;
        if (read() == uchar(second))
            return;
    }
}

std::optional<MarkupNesting::Counts> Scanner::run()
{
    while (m_at < m_size && !passedALimit()) {
        const void *lt = std::memchr(m_text + m_at, '<', std::size_t(m_size - m_at));
        if (!lt)
            break;
        m_at = static_cast<const char *>(lt) - m_text + 1;
        const int c = read();
        if (c == kEnd)
            break;
        if (c == '/') {
            const int next = read();
            if (next == kEnd)
                break;
            if (startsName(next)) {
                unread();
                endTag();
            }
            // Otherwise "</" and the character after it are text.
            continue;
        }
        if (c == '!') {
            declaration();
            continue;
        }
        if (c == '?') {
            if (!processingInstruction())
                return std::nullopt;
            continue;
        }
        if (c == '%') {
            skipPast('%', '>');
            continue;
        }
        if (c == '#') {
            skipPast('#', '>');
            continue;
        }
        if (startsName(c)) {
            unread();
            startTag();
            continue;
        }
        // "<" and the character after it are text, but "&" is read again as an entity's start
        // and "<" as a tag's.
        if (c == '&' || c == '<')
            unread();
    }
    return MarkupNesting::Counts{std::min(m_counts.depth, m_limits.depth + 1),
                                 std::min(m_counts.copies, m_limits.copies + 1)};
}

void Scanner::declaration()
{
    int c = read();
    if (c == '-') {
        c = read();
        if (c == '-') {
            comment();
            return;
        }
        // "<!-" and one more character, then up to the next ">".
    } else if (c == 'd' || c == 'D') {
        docType();
        return;
    } else if (c == '[') {
        section();
        return;
    }
    while ((c = read()) != '>' && c != kEnd) {
    }
}

void Scanner::comment()
{
    // Ends at the first "--" that is followed by ">", after any further dashes.
    for (;;) {
        int c = read();
        if (c == kEnd)
            return;
        if (c != '-')
            continue;
        c = read();
        if (c != '-')
            continue;
        do {
            c = read();
        } while (c == '-');
        if (c == '>' || c == kEnd)
            return;
    }
}

void Scanner::docType()
{
    // libtidy first skips the rest of the keyword and the space after it...
    for (int c = peek(m_at); c != kEnd && c != '>'; c = peek(m_at)) {
        read();
        if (isWhite(char(c))) {
            while ((c = peek(m_at)) != kEnd && c != '>' && isWhite(char(c)))
                read();
            break;
        }
    }
    // ...then reads the declaration: a name, PUBLIC or SYSTEM, quoted strings and an internal
    // subset in brackets, where ">" does not end it.
    enum class State { name, between, keyword, quoted, subset };
    State state = State::name;
    int quote = 0;
    bool wasWhite = false;
    for (int c = read(); c != kEnd; c = read()) {
        if (state == State::subset) {
            wasWhite = false;
        } else {
            const bool white = isWhite(char(c));
            if (white && wasWhite)
                continue;
            wasWhite = white;
        }
        switch (state) {
        case State::between:
            if (toLower(char(c)) == 'p' || toLower(char(c)) == 's') {
                state = State::keyword;
            } else if (c == '[') {
                state = State::subset;
            } else if (c == '"' || c == '\'') {
                quote = c;
                state = State::quoted;
            } else if (c == '>') {
                return;
            }
            break;
        case State::name:
        case State::keyword:
            if (isWhite(char(c)) || c == '>' || (state == State::name && c == '[')) {
                if (c == '>' || c == '[') {
                    unread();
                    wasWhite = false;
                }
                state = State::between;
            }
            break;
        case State::quoted:
            if (c == quote)
                state = State::between;
            break;
        case State::subset:
            if (c == ']')
                state = State::between;
            break;
        }
    }
}

void Scanner::section()
{
    // "<![CDATA[" up to "]]>"; any other "<![" up to "]>" or "]-->".
    const qsizetype start = m_at;
    for (int c = read(); c != kEnd; c = read()) {
        if (c == '[' && m_at - start == 6 &&
            std::string_view(m_text + start, 6) == std::string_view("CDATA[")) {
            for (int d = read(); d != kEnd; d = read()) {
                if (d == ']' && peek(m_at) == ']' && peek(m_at + 1) == '>') {
                    m_at += 2;
                    return;
                }
            }
            return;
        }
        if (c != ']')
            continue;
        if (peek(m_at) == '>') {
            read();
            return;
        }
        if (peek(m_at) == '-' && peek(m_at + 1) == '-' && peek(m_at + 2) == '>') {
            m_at += 3;
            return;
        }
    }
}

bool Scanner::processingInstruction()
{
    const std::string_view rest(m_text + m_at, std::size_t(m_size - m_at));
    if (rest.substr(0, 3) == "php") {
        skipPast('?', '>');
        return true;
    }
    if (rest.substr(0, 3) == "xml" && rest.size() > 3 && isWhite(rest[3])) {
        m_at += 4;
        xmlDeclaration();
        return true;
    }
    // An XML document's instruction ends at "?>", and so does an XHTML document's; in any other
    // document it ends at the first ">". The scan does not know which libtidy has decided: when
    // the two ends differ and a tag may start between them, the text is not judged at all.
    const qsizetype start = m_at;
    skipPastConsuming('?', '>');
    if (m_xml)
        return true;
    const qsizetype xmlEnd = m_at;
    const void *gt = std::memchr(m_text + start, '>', std::size_t(m_size - start));
    if (!gt)
        return true;
    const qsizetype htmlEnd = static_cast<const char *>(gt) - m_text + 1;
    return htmlEnd == xmlEnd || !std::memchr(m_text + htmlEnd, '<', std::size_t(xmlEnd - htmlEnd));
}

void Scanner::xmlDeclaration()
{
    // Pseudo-attributes, read as a tag's, until "?>", or a ">" where a name would start.
    for (;;) {
        int c = read();
        if (c == kEnd)
            return;
        if (isWhite(char(c)))
            continue;
        if (c != '?') {
            unread();
            bool isEmpty = false;
            bool maybeEmpty = false;
            bool more = false;
            if (attributeName(isEmpty, more).empty() || attributeValue(maybeEmpty))
                return;
        }
        c = read();
        if (c == '>')
            return;
        unread();
    }
}

void Scanner::endTag()
{
    const std::string_view name = tagName(m_at);
    m_at += qsizetype(name.size());
    // Whatever follows the name, quotes included, up to ">"; at the end of the text the tag is
    // dropped.
    int c = read();
    while (c != '>' && c != kEnd)
        c = read();
    if (c == kEnd)
        return;
    close(name);
}

void Scanner::close(std::string_view name)
{
    if (m_open.empty())
        return;
    if (m_xml || m_foreign > 0) {
        // libtidy's XML parser drops every end tag but that of the innermost element.
        if (sameName(m_open.back().name, name))
            popTo(m_open.size() - 1);
        return;
    }
    const auto match = std::find_if(m_open.rbegin(), m_open.rend(),
                                    [&](const OpenElement &e) { return sameName(e.name, name); });
    if (match == m_open.rend())
        return;
    const std::uint32_t closer = match->traits;
    for (auto inner = m_open.rbegin(); inner != match; ++inner) {
        if (!closesOnTheWay(closer, inner->traits))
            return;
    }
    popTo(std::size_t(m_open.rend() - match) - 1);
}

int Scanner::impliedParents(std::uint32_t traits) const
{
    const std::uint32_t parent = m_open.empty() ? 0 : m_open.back().traits;
    // What libtidy puts between a container and content it may not hold directly: a cell in a
    // row, a row and a cell in a table, an item in a list.
    int levels = 0;
    if ((parent & Row) && !(traits & Cell))
        levels += 1;
    else if ((parent & (RowGroup | Table)) && !(traits & (Row | RowGroup | TableColumns)))
        levels += 2;
    else if ((parent & List) && !(traits & ListItem))
        levels += 1;
    else if ((parent & DefinitionList) && !(traits & DefinitionItem))
        levels += 1;
    else if ((parent & (OptionList | OptionGroup)) && !(traits & (Option | OptionGroup)))
        levels += 1;
    // And the container it supplies for an element found outside its own.
    const auto unless = [&](std::uint32_t containers, int parents) {
        return (parent & containers) ? 0 : parents;
    };
    if (traits & ListItem)
        levels += unless(List, 1);
    else if (traits & DefinitionItem)
        levels += unless(DefinitionList, 1);
    else if (traits & Cell)
        levels += unless(Row, 2);
    else if (traits & Row)
        levels += unless(RowGroup | Table, 1);
    else if (traits & (RowGroup | TableColumns))
        levels += unless(Table, 1);
    else if (traits & Option)
        levels += unless(OptionList | OptionGroup, 1);
    return levels;
}

void Scanner::closeImplicitly(std::uint32_t traits)
{
    // Each closes only the innermost element, and only one that libtidy ends there too.
    const auto closeTop = [&](std::uint32_t t) {
        if (!m_open.empty() && (m_open.back().traits & t))
            popTo(m_open.size() - 1);
    };
    if (traits & ClosesParagraph)
        closeTop(Paragraph);
    if (traits & ListItem)
        closeTop(ListItem);
    if (traits & DefinitionItem)
        closeTop(DefinitionItem);
    if (traits & (Option | OptionGroup))
        closeTop(Option);
    if (traits & (Cell | Row | RowGroup)) {
        closeTop(Cell);
        if (traits & (Row | RowGroup))
            closeTop(Row);
        if (traits & RowGroup)
            closeTop(RowGroup);
    }
}

void Scanner::startTag()
{
    const std::string_view name = tagName(m_at);
    m_at += qsizetype(name.size());
    // libtidy takes the character after the name as the name's end: a ">" ends the tag, a "/"
    // is read again, anything else is gone.
    const int c = read();
    TagEnd end;
    if (c != '>' && c != kEnd) {
        if (c == '/')
            unread();
        end = attributes();
    }
    if (end.empty)
        return;
    if (m_xml) {
        open(name, 0);
        return;
    }
    // Inside svg and math every element holds what follows, whatever its name.
    const std::uint32_t traits = m_foreign > 0 ? 0 : traitsOf(name);
    if (traits & Void)
        return;
    // Any start but an inline element's may be a block's, into which libtidy copies the inline
    // elements left open.
    if (mayStartABlock(traits))
        m_counts.copies += m_copiable;
    if (traits & RawText) {
        // The element ends with its text: its end tag, if one comes, closes nothing more. When
        // it may be empty, what follows is read as markup: the reading that sees more.
        const bool isScript = equalsIgnoringCase(name, "script");
        // In a definition list or item, with an inline element open, libtidy drops a style tag and
        // reads what it holds as markup.
        const bool dropped = !isScript && m_definitions > 0 && m_copiable > 0;
        if (m_noRawText == 0 && !end.maybeEmpty && !dropped)
            rawText(name, end.hasSource, isScript);
        return;
    }
    closeImplicitly(traits);
    open(name, traits);
}

Scanner::TagEnd Scanner::attributes()
{
    TagEnd end;
    // libtidy keeps server code inside a tag as attributes that it walks by recursion, a call
    // each (a third of the stack an element takes): counted as a level each.
    int serverCode = 0;
    while (m_at < m_size) {
        bool more = false;
        const std::string_view name = attributeName(end.empty, more);
        if (name.empty()) {
            if (!more)
                break;
            reach(depth() + ++serverCode);
            if (passedALimit())
                break;
            continue;
        }
        if (equalsIgnoringCase(name, "src"))
            end.hasSource = true;
        if (attributeValue(end.maybeEmpty))
            break;
    }
    return end;
}

std::string_view Scanner::attributeName(bool &isEmpty, bool &more)
{
    qsizetype start;
    int c;
    for (;;) {
        start = m_at;
        c = read();
        if (c == '/') {
            c = read();
            if (c == '>') {
                isEmpty = true;
                return {};
            }
            // A name that starts with the "/".
            unread();
            c = '/';
            break;
        }
        if (c == '>' || c == kEnd)
            return {};
        if (c == '<') {
            c = read();
            if (c == '%' || c == '?') {
                // Server code where an attribute would be: skipped, and the tag goes on.
                skipPastConsuming(char(c), '>');
                more = true;
                return {};
            }
            // The tag ends before the "<", which starts the next token.
            m_at = start;
            return {};
        }
        if (c == '=' || c == '"' || c == '\'' || isWhite(char(c)))
            continue;
        break;
    }
    qsizetype end = start;
    for (int last = c;;) {
        if (c == '=' || c == '>' || c == '<' || c == kEnd ||
            (last == '-' && (c == '"' || c == '\''))) {
            unread();
            break;
        }
        if (isWhite(char(c)))
            break;
        end = m_at;
        last = c;
        c = read();
    }
    return {m_text + start, std::size_t(end - start)};
}

bool Scanner::attributeValue(bool &maybeEmpty)
{
    int c;
    do {
        c = read();
    } while (c != kEnd && isWhite(char(c)));
    if (c != '=' && c != '"' && c != '\'') {
        unread();
        return false;
    }
    // The character after "=" (or after a quote that stands for it), past white space.
    do {
        c = read();
    } while (c != kEnd && isWhite(char(c)));
    int delimiter = 0;
    if (c == '"' || c == '\'') {
        delimiter = c;
    } else if (c == '<') {
        serverInstructionValue();
        return false;
    } else {
        unread();
    }
    for (;;) {
        c = read();
        if (c == kEnd)
            return false;
        if (delimiter) {
            // A quoted value runs to its closing quote, over ">", "<" and lines.
            if (c == delimiter)
                return false;
            continue;
        }
        if (c == '>') {
            unread();
            return false;
        }
        if ((c == '"' || c == '\'') && peek(m_at) == '>') {
            // A stray quote right before ">" ends the value.
            return false;
        }
        if (c == '<') {
            // The tag ends before the "<".
            unread();
            return true;
        }
        if (c == '/' && peek(m_at) == '>') {
            maybeEmpty = true;
            continue;
        }
        if (c == '\\' && peek(m_at) == '\n') {
            // A line continuation, as in a script attribute.
            read();
            continue;
        }
        if (isWhite(char(c)))
            return false;
    }
}

void Scanner::serverInstructionValue()
{
    // "<%...%>", "<?...?>", "<@...>" up to ">"; anything else up to ">" or white space. Quotes
    // inside end at their pair, or at ">", which then ends the value too.
    const int first = read();
    const bool rule = first == '%' || first == '?' || first == '@';
    for (;;) {
        int c = read();
        if (c == kEnd)
            return;
        if (c == '>') {
            if (!rule)
                unread();
            return;
        }
        if (!rule && isWhite(char(c)))
            return;
        if (c == '"' || c == '\'') {
            const int quote = c;
            do {
                c = read();
                if (c == kEnd)
                    return;
                if (c == '>') {
                    unread();
                    return;
                }
            } while (c != quote);
        }
    }
}

void Scanner::rawText(std::string_view container, bool hasSource, bool isScript)
{
    // libtidy's CDATA reader (skip-nested on, its default): the text ends before the first end
    // tag whose name starts with the element's, or before any end tag (and, after a script with
    // a src, any start tag) while the text is only white space so far. A "<" and the letters of
    // a tag name take the character after them along unread, so "<a</script>" does not end it.
    bool blank = true;
    for (;;) {
        const qsizetype before = m_at;
        int c = read();
        if (c == kEnd)
            return;
        if (c != '<') {
            if (!isWhite(char(c)))
                blank = false;
            continue;
        }
        c = read();
        if (c == kEnd)
            return;
        if (isLetter(char(c))) {
            if (hasSource && blank && isScript) {
                m_at = before;
                return;
            }
            while ((c = read()) != kEnd && isLetter(char(c))) {
            }
            continue;
        }
        if (c == '/') {
            if (!isLetter(char(peek(m_at))))
                continue;
            const qsizetype nameStart = m_at;
            while (m_at < m_size && isLetter(m_text[m_at]))
                ++m_at;
            const std::string_view letters(m_text + nameStart, std::size_t(m_at - nameStart));
            // The character after the letters decides nothing and is consumed; at the end of the
            // text the end tag is never looked at.
            if (read() == kEnd)
                return;
            const bool matches = letters.size() >= container.size() &&
                                 equalsIgnoringCase(letters.substr(0, container.size()), container);
            if (matches || blank) {
                m_at = before;
                return;
            }
            continue;
        }
        if (c == '\\') {
            c = read();
            if (c != '/')
                unread();
            continue;
        }
        unread();
    }
}

} // namespace

std::optional<MarkupNesting::Counts> MarkupNesting::measure(QByteArrayView utf8, Syntax syntax,
                                                            Counts limits)
{
    return Scanner(utf8, syntax, limits).run();
}

} // namespace ulvo
