#include "MarkupNesting.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

namespace ulvo::tidyhelper {

namespace {

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b, bool ignoreCase)
{
    if (!ignoreCase)
        return a == b;
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowered(x) == lowered(y);
           });
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
}

// What the count needs to know of an HTML element.
enum Trait : std::uint32_t {
    // Holds nothing.
    Void = 1u << 0,
    // Holds text up to its end tag.
    RawText = 1u << 1,
    // May lie between a paragraph and the block start that ends it.
    Inline = 1u << 2,
    // Its start tag ends an open paragraph.
    ClosesParagraph = 1u << 3,
    Paragraph = 1u << 4,
    ListItem = 1u << 5,
    List = 1u << 6,
    DefinitionItem = 1u << 7,
    DefinitionList = 1u << 8,
    Option = 1u << 9,
    OptionGroup = 1u << 10,
    OptionList = 1u << 11,
    Cell = 1u << 12,
    Row = 1u << 13,
    RowGroup = 1u << 14,
    Table = 1u << 15,
};

struct Element
{
    std::string_view name;
    std::uint32_t traits;
};

constexpr std::uint32_t kBlock = ClosesParagraph;

// Sorted by name.
constexpr Element kElements[] = {
    {"a", Inline},
    {"abbr", Inline},
    {"acronym", Inline},
    {"address", kBlock},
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
    {"br", Void},
    {"center", kBlock},
    {"cite", Inline},
    {"code", Inline},
    {"col", Void},
    {"datalist", OptionList},
    {"dd", DefinitionItem | kBlock},
    {"dfn", Inline},
    {"dir", List | kBlock},
    {"div", kBlock},
    {"dl", DefinitionList | kBlock},
    {"dt", DefinitionItem | kBlock},
    {"em", Inline},
    {"embed", Void},
    {"fieldset", kBlock},
    {"figcaption", kBlock},
    {"figure", kBlock},
    {"font", Inline},
    {"footer", kBlock},
    {"form", kBlock},
    {"frame", Void},
    {"h1", kBlock},
    {"h2", kBlock},
    {"h3", kBlock},
    {"h4", kBlock},
    {"h5", kBlock},
    {"h6", kBlock},
    {"header", kBlock},
    {"hr", Void | kBlock},
    {"i", Inline},
    {"img", Void},
    {"input", Void},
    {"isindex", Void},
    {"kbd", Inline},
    {"keygen", Void},
    {"label", Inline},
    {"li", ListItem | kBlock},
    {"link", Void},
    {"main", kBlock},
    {"mark", Inline},
    {"menu", List | kBlock},
    {"meta", Void},
    {"nav", kBlock},
    {"nobr", Inline},
    {"ol", List | kBlock},
    {"optgroup", OptionGroup},
    {"option", Option},
    {"p", Paragraph | kBlock},
    {"param", Void},
    {"pre", kBlock},
    {"q", Inline},
    {"s", Inline},
    {"samp", Inline},
    {"script", RawText},
    {"section", kBlock},
    {"select", OptionList},
    {"small", Inline},
    {"source", Void},
    {"spacer", Void},
    {"span", Inline},
    {"strike", Inline},
    {"strong", Inline},
    {"style", RawText},
    {"sub", Inline},
    {"sup", Inline},
    {"table", Table | kBlock},
    {"tbody", RowGroup},
    {"td", Cell},
    {"textarea", RawText},
    {"tfoot", RowGroup},
    {"th", Cell},
    {"thead", RowGroup},
    {"time", Inline},
    {"title", RawText},
    {"tr", Row},
    {"track", Void},
    {"tt", Inline},
    {"u", Inline},
    {"ul", List | kBlock},
    {"var", Inline},
    {"wbr", Void},
    {"xmp", RawText},
};

constexpr bool sortedByName()
{
    for (std::size_t i = 1; i < std::size(kElements); ++i) {
        if (!(kElements[i - 1].name < kElements[i].name))
            return false;
    }
    return true;
}
static_assert(sortedByName());

std::uint32_t traitsOf(std::string_view name)
{
    constexpr std::size_t longest = 16;
    if (name.size() > longest)
        return 0;
    char buffer[longest];
    std::transform(name.begin(), name.end(), buffer, lowered);
    const std::string_view key(buffer, name.size());
    const auto *found = std::lower_bound(
        std::begin(kElements), std::end(kElements), key,
        [](const Element &element, std::string_view k) { return element.name < k; });
    return found != std::end(kElements) && found->name == key ? found->traits : 0;
}

// An element that needs no end tag: a start tag with `opens` closes the outermost open element
// with `closes` that lies inside the innermost open one with `within`.
struct ImpliedEnd
{
    std::uint32_t opens;
    std::uint32_t closes;
    std::uint32_t within;
};

constexpr ImpliedEnd kImpliedEnds[] = {
    {ListItem, ListItem, List},
    {DefinitionItem, DefinitionItem, DefinitionList},
    {Option, Option, OptionList | OptionGroup},
    {OptionGroup, OptionGroup | Option, OptionList},
    {Cell, Cell, Row | Table},
    {Row, Row | Cell, RowGroup | Table},
    {RowGroup, RowGroup | Row | Cell, Table},
};

struct OpenElement
{
    std::string_view name;
    std::uint32_t traits;
};

class Scanner
{
public:
    Scanner(std::string_view text, MarkupNesting::Syntax syntax, int limit)
        : m_text(text), m_html(syntax == MarkupNesting::Syntax::Html), m_limit(limit),
          m_steps(kStepsPerByte * text.size() + kStepAllowance)
    {}

    int run()
    {
        while (m_deepest <= m_limit && m_steps > 0) {
            const std::size_t open = m_text.find('<', m_at);
            if (open == std::string_view::npos)
                break;
            m_at = open + 1;
            const std::string_view rest = m_text.substr(open);
            if (rest.starts_with("<!--"))
                skipPast("-->");
            else if (rest.starts_with("<![CDATA["))
                skipPast("]]>");
            else if (rest.starts_with("<?"))
                skipPast(m_html ? ">" : "?>");
            else if (rest.starts_with("<!"))
                skipDeclaration();
            else if (rest.starts_with("</"))
                endTag();
            else if (rest.size() > 1 && isNameChar(rest[1]))
                startTag();
        }
        return m_deepest;
    }

private:
    void skipPast(std::string_view end)
    {
        const std::size_t found = m_text.find(end, m_at);
        m_at = found == std::string_view::npos ? m_text.size() : found + end.size();
    }

    // A declaration may hold an internal subset in brackets, with ">" inside.
    void skipDeclaration()
    {
        int brackets = 0;
        for (; m_at < m_text.size(); ++m_at) {
            const char c = m_text[m_at];
            if (c == '[')
                ++brackets;
            else if (c == ']' && brackets > 0)
                --brackets;
            else if (c == '>' && brackets == 0)
                break;
        }
        m_at = std::min(m_at + 1, m_text.size());
    }

    std::string_view name()
    {
        const std::size_t begin = m_at;
        while (m_at < m_text.size() && isNameChar(m_text[m_at]))
            ++m_at;
        return m_text.substr(begin, m_at - begin);
    }

    // To just past the ">" that ends the tag, over quoted values; whether it was "/>".
    bool skipTag()
    {
        char quote = 0;
        char last = 0;
        for (; m_at < m_text.size(); ++m_at) {
            const char c = m_text[m_at];
            if (quote) {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                ++m_at;
                return last == '/';
            }
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                last = c;
        }
        return false;
    }

    void endTag()
    {
        ++m_at;
        const std::string_view closed = name();
        skipTag();
        for (std::size_t i = m_open.size(); i-- > 0 && step();) {
            if (sameName(m_open[i].name, closed, m_html)) {
                m_open.resize(i);
                return;
            }
        }
    }

    void startTag()
    {
        const std::string_view opened = name();
        const bool selfClosed = skipTag();
        const std::uint32_t traits = m_html ? traitsOf(opened) : 0;
        closeImplied(traits);
        if (traits & Void)
            return;
        if (selfClosed || (traits & RawText)) {
            m_deepest = std::max(m_deepest, int(m_open.size()) + 1);
            if (!selfClosed)
                skipRawText(opened);
            return;
        }
        m_open.push_back({opened, traits});
        m_deepest = std::max(m_deepest, int(m_open.size()));
    }

    // Closes the outermost open element with `closes` above the innermost one that stops the
    // search (`stops`), together with everything opened inside it.
    void closeOutermost(std::uint32_t closes, std::uint32_t stops)
    {
        std::size_t outermost = m_open.size();
        for (std::size_t i = m_open.size(); i-- > 0 && step();) {
            if (m_open[i].traits & closes)
                outermost = i;
            else if (m_open[i].traits & stops)
                break;
        }
        m_open.resize(outermost);
    }

    void closeImplied(std::uint32_t traits)
    {
        // Only inline elements lie between a paragraph and the block start that ends it.
        if (traits & ClosesParagraph)
            closeOutermost(Paragraph, ~(Paragraph | Inline));
        for (const ImpliedEnd &rule : kImpliedEnds) {
            if (traits & rule.opens)
                closeOutermost(rule.closes, rule.within);
        }
    }

    void skipRawText(std::string_view element)
    {
        for (;;) {
            const std::size_t end = m_text.find("</", m_at);
            if (end == std::string_view::npos) {
                m_at = m_text.size();
                return;
            }
            m_at = end + 2;
            if (sameName(m_text.substr(m_at, element.size()), element, true)) {
                m_at += element.size();
                skipTag();
                return;
            }
        }
    }

    // Each end tag and implied end looks through the open elements, which a page can keep at a
    // thousand while it adds end tags that close none of them: a million of those would take a
    // billion steps. The count only words a warning, so past a few steps a byte it stops
    // and calls the page no deeper than it has found.
    static constexpr std::size_t kStepsPerByte = 8;
    static constexpr std::size_t kStepAllowance = std::size_t(1) << 20;

    // Takes one step of looking through the open elements; false once none are left.
    bool step()
    {
        if (m_steps == 0)
            return false;
        --m_steps;
        return true;
    }

    const std::string_view m_text;
    const bool m_html;
    const int m_limit;
    std::size_t m_steps;
    std::size_t m_at = 0;
    std::vector<OpenElement> m_open;
    int m_deepest = 0;
};

} // namespace

int MarkupNesting::depth(std::string_view utf8, Syntax syntax, int limit)
{
    return Scanner(utf8, syntax, limit).run();
}

} // namespace ulvo::tidyhelper
