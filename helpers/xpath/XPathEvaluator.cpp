#include "XPathEvaluator.h"

#include "helpers/XPathProtocol.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace ulvo::xpathhelper {

namespace {

struct ParserContextFree
{
    void operator()(xmlParserCtxt *context) const { xmlFreeParserCtxt(context); }
};
struct XmlDocFree
{
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
struct XPathContextFree
{
    void operator()(xmlXPathContext *context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectFree
{
    void operator()(xmlXPathObject *object) const { xmlXPathFreeObject(object); }
};
struct XmlCharFree
{
    void operator()(xmlChar *text) const { xmlFree(text); }
};
using ParserContextHandle = std::unique_ptr<xmlParserCtxt, ParserContextFree>;
using XmlDocHandle = std::unique_ptr<xmlDoc, XmlDocFree>;
using XPathContextHandle = std::unique_ptr<xmlXPathContext, XPathContextFree>;
using XPathObjectHandle = std::unique_ptr<xmlXPathObject, XPathObjectFree>;
using XmlTextHandle = std::unique_ptr<xmlChar, XmlCharFree>;

// Recover from errors, report none, and never reach the network. Entities are not substituted
// and no external DTD is loaded, so a document cannot make us read files or fetch URLs. The text
// is UTF-8 whatever it declares. XML_PARSE_HUGE stays off: besides lifting the limits on depth and
// length it turns off libxml2's bound on entity expansion, and one attribute of nested entities
// then takes a gigabyte and minutes.
constexpr int parseOptions = XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                             XML_PARSE_NONET | XML_PARSE_IGNORE_ENC;
constexpr int xpathExpressionError = 1207;

// Some of libxml2's XPath failures are only described through its generic error function, which
// prints on the standard error unless given another. While it lives, this collects what they say.
class GenericErrorCollector
{
public:
    GenericErrorCollector() { xmlSetGenericErrorFunc(this, &GenericErrorCollector::collect); }
    ~GenericErrorCollector() { xmlSetGenericErrorFunc(nullptr, nullptr); }
    GenericErrorCollector(const GenericErrorCollector &) = delete;
    GenericErrorCollector &operator=(const GenericErrorCollector &) = delete;

    const std::string &text() const { return m_text; }

private:
    static void collect(void *self, const char *format, ...)
    {
        auto *collector = static_cast<GenericErrorCollector *>(self);
        // Bounded: a message is a line or two, and a runaway one must not grow without end.
        if (collector->m_text.size() > maxCollectedBytes)
            return;
        char line[512];
        va_list arguments;
        va_start(arguments, format);
        const int written = std::vsnprintf(line, sizeof line, format, arguments);
        va_end(arguments);
        if (written > 0)
            collector->m_text.append(line,
                                     std::min<std::size_t>(std::size_t(written), sizeof line - 1));
    }

    static constexpr std::size_t maxCollectedBytes = 4096;
    std::string m_text;
};

// libxml2 would print its errors on the standard error; they are read from xmlGetLastError.
void ignoreError(void *, xmlError *)
{}

// What libxml2 says while it parses that no state of its parser shows afterwards: it recovers
// from passing its bound on entity expansion inside an attribute, and from a name, comment,
// processing instruction or attribute value past its bound on lengths, by dropping or misreading
// that piece and reading on. While it lives, this notes those errors.
class ParseWatch
{
public:
    ParseWatch() { xmlSetStructuredErrorFunc(this, &ParseWatch::note); }
    ~ParseWatch() { xmlSetStructuredErrorFunc(nullptr, &ignoreError); }
    ParseWatch(const ParseWatch &) = delete;
    ParseWatch &operator=(const ParseWatch &) = delete;

    bool entities() const { return m_entities; }
    bool length() const { return m_length; }

private:
    static void note(void *self, xmlError *error)
    {
        auto *watch = static_cast<ParseWatch *>(self);
        // libxml2 2.9 reports the lengths it refuses of these only in the message of the error
        // they share with being unfinished.
        const bool tooLong = error->message && (std::strstr(error->message, " too big") ||
                                                std::strstr(error->message, " too long"));
        switch (error->code) {
        case XML_ERR_ENTITY_LOOP:
            // Loops and expansion past the bound alike.
            watch->m_entities = true;
            break;
        case XML_ERR_NAME_TOO_LONG:
            watch->m_length = true;
            break;
        case XML_ERR_ATTRIBUTE_NOT_FINISHED:
        case XML_ERR_COMMENT_NOT_FINISHED:
        case XML_ERR_PI_NOT_FINISHED:
        case XML_ERR_CDATA_NOT_FINISHED:
            watch->m_length = watch->m_length || tooLong;
            break;
        default:
            break;
        }
    }

    bool m_entities = false;
    bool m_length = false;
};

struct Cut
{
    CutReason reason;
    std::uint32_t figure;
};

// Whether libxml2 read the document whole. Recovery hands back the tree of whatever it read, so
// the tree never says; the parser does. In recovery mode errors leave disableSAX alone: libxml2
// sets it when it halts at one of its limits (the open elements then still count the depth it
// stopped at) or gives up on a text past its length. And it ends a document where its root
// element ends, or at a NUL character, with input left over.
std::optional<Cut> cutOf(const xmlParserCtxt &context, const ParseWatch &watch)
{
    if (std::max(context.nameNr, context.nodeNr) > int(xmlParserMaxDepth))
        return Cut{CutReason::Depth, xmlParserMaxDepth};
    if (watch.entities())
        return Cut{CutReason::Entities, 0};
    if (context.disableSAX || watch.length())
        return Cut{CutReason::Length, 0};
    const xmlParserInput *input = context.input;
    if (input && input->cur < input->end) {
        return Cut{*input->cur == 0 ? CutReason::NulCharacter : CutReason::Unread,
                   std::uint32_t(std::max(input->line, 1))};
    }
    return std::nullopt;
}

struct Parsed
{
    XmlDocHandle doc;
    std::optional<Cut> cut;
};

Parsed parse(std::string_view document)
{
    ParserContextHandle context(xmlCreateMemoryParserCtxt(document.data(), int(document.size())));
    // libxml2 makes no parser for an empty document, nor reads one.
    if (!context)
        return {};
    xmlCtxtUseOptions(context.get(), parseOptions);
    // The text is UTF-8, and libxml2 is told so without the converter that naming an encoding to
    // xmlReadMemory installs: through it libxml2 2.9 halts at "Huge input lookup" after 10 MB of
    // text, even in pieces far below its limits. Named, it does not guess the encoding from the
    // first bytes either (NULs among them read as UTF-16).
    context->encoding = xmlStrdup(reinterpret_cast<const xmlChar *>("UTF-8"));
    if (!context->encoding)
        helper::HelperRuntime::outOfMemory();
    // Skips a byte order mark, as reading the encoding from the document would.
    xmlSwitchEncoding(context.get(), XML_CHAR_ENCODING_UTF8);
    std::optional<Cut> cut;
    {
        const ParseWatch watch;
        xmlParseDocument(context.get());
        cut = cutOf(*context, watch);
    }
    return {XmlDocHandle(std::exchange(context->myDoc, nullptr)), cut};
}

bool answerCut(helper::AnswerWriter &out, const Cut &cut)
{
    out.put(char(AnswerTag::Cut));
    out.put(char(cut.reason));
    out.write(std::string_view(reinterpret_cast<const char *>(&cut.figure), sizeof cut.figure));
    return out.flush();
}

void putCount(helper::AnswerWriter &out, std::uint32_t count)
{
    out.write(std::string_view(reinterpret_cast<const char *>(&count), sizeof count));
}

// The last error libxml2 recorded, or the fallback, with what the generic error function said.
bool answerError(helper::AnswerWriter &out, int fallbackCode, std::string_view fallbackMessage,
                 const GenericErrorCollector &said)
{
    const xmlError *error = xmlGetLastError();
    const bool recorded = error && error->code != XML_ERR_OK;
    const std::int32_t code = recorded ? error->code : fallbackCode;
    std::string_view message =
        recorded ? std::string_view(error->message ? error->message : "") : fallbackMessage;
    message = message.substr(0, 4096);
    out.put(char(AnswerTag::Error));
    out.write(std::string_view(reinterpret_cast<const char *>(&code), sizeof code));
    putCount(out, std::uint32_t(message.size()));
    out.write(message);
    out.write(said.text());
    return out.flush();
}

// The text of a selected node, or its length: for an element (or attribute, or document) the text
// of its descendants in order, for text, CDATA, comments and processing instructions their own. An
// entity reference stays written as "&name;": its replacement text is never expanded, so a
// document of nested entities cannot make one node's text huge. libxml2 keeps text as UTF-8
// whatever the document declared.
class TextOf
{
public:
    // Measures only, stopping once the length passes `limit`.
    explicit TextOf(std::uint64_t limit) : m_limit(limit), m_text(nullptr) {}
    // Builds the text into `text`.
    explicit TextOf(std::string &text) : m_text(&text) {}

    void add(const xmlNode *node)
    {
        switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            if (node->content)
                put(node->content);
            break;
        case XML_ENTITY_REF_NODE:
            put("&");
            put(node->name);
            put(";");
            break;
        case XML_NAMESPACE_DECL: {
            const auto *ns = reinterpret_cast<const xmlNs *>(node);
            if (ns->href)
                put(ns->href);
            break;
        }
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
        case XML_DOCUMENT_NODE:
        case XML_DOCUMENT_FRAG_NODE:
            // The parser limits nesting depth, which bounds this recursion.
            for (const xmlNode *child = node->children; child && !full(); child = child->next) {
                if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE ||
                    child->type == XML_ENTITY_REF_NODE || child->type == XML_ELEMENT_NODE)
                    add(child);
            }
            break;
        default:
            break;
        }
    }

    std::uint64_t length() const { return m_length; }
    void addLength(std::uint64_t bytes) { m_length += bytes; }
    bool full() const { return !m_text && m_length > m_limit; }

private:
    void put(const xmlChar *text) { put(reinterpret_cast<const char *>(text)); }
    void put(const char *text)
    {
        const std::size_t length = std::strlen(text);
        m_length += length;
        if (m_text)
            m_text->append(text, length);
    }

    std::uint64_t m_limit = std::numeric_limits<std::uint64_t>::max();
    std::string *m_text;
    std::uint64_t m_length = 0;
};

bool answerTooLarge(helper::AnswerWriter &out, std::uint64_t measured)
{
    out.put(char(AnswerTag::TooLarge));
    out.write(std::string_view(reinterpret_cast<const char *>(&measured), sizeof measured));
    return out.flush();
}

// A node set's texts: measured before any of them is built, since an element's text holds all of
// its descendants' (selecting every element of a deep document repeats its innermost text once
// per level), then built and written one at a time.
bool answerNodes(const xmlNodeSet *nodes, std::uint64_t selectionLimit, helper::AnswerWriter &out)
{
    const int count = nodes ? nodes->nodeNr : 0;
    TextOf measure(selectionLimit);
    for (int i = 0; i < count && !measure.full(); ++i) {
        measure.addLength(i == 0 ? quotesAndComma - 1 : quotesAndComma);
        measure.add(nodes->nodeTab[i]);
    }
    if (measure.full())
        return answerTooLarge(out, measure.length());
    out.put(char(AnswerTag::Texts));
    std::string text;
    for (int i = 0; i < count; ++i) {
        text.clear();
        TextOf build(text);
        build.add(nodes->nodeTab[i]);
        text.push_back('\0');
        if (!out.write(text))
            return false;
    }
    return out.flush();
}

bool answerScalar(xmlXPathObject *result, std::uint64_t selectionLimit, helper::AnswerWriter &out)
{
    if (result->type == XPATH_BOOLEAN) {
        out.put(char(AnswerTag::Boolean));
        out.put(result->boolval ? '1' : '0');
        return out.flush();
    }
    if (result->type == XPATH_NUMBER && std::isfinite(result->floatval)) {
        out.put(char(AnswerTag::Number));
        const double value = result->floatval;
        out.write(std::string_view(reinterpret_cast<const char *>(&value), sizeof value));
        return out.flush();
    }
    // A string, or a number JSON has no form for: the text XPath gives it. A string may be built
    // from the document many times over (concat of the root a hundred times), so its length is
    // held to the selection's bound.
    const XmlTextHandle text(xmlXPathCastToString(result));
    if (!text)
        helper::HelperRuntime::outOfMemory();
    const std::string_view value(reinterpret_cast<const char *>(text.get()));
    if (value.size() + 2 > selectionLimit)
        return answerTooLarge(out, value.size() + 2);
    out.put(char(AnswerTag::String));
    out.write(value);
    return out.flush();
}

bool readCount(std::string_view input, std::size_t &at, std::uint32_t &count)
{
    if (input.size() - at < sizeof count)
        return false;
    std::memcpy(&count, input.data() + at, sizeof count);
    at += sizeof count;
    return true;
}

bool readText(std::string_view input, std::size_t &at, std::string &text)
{
    std::uint32_t length = 0;
    if (!readCount(input, at, length) || input.size() - at < length)
        return false;
    text.assign(input.substr(at, length));
    at += length;
    return true;
}

const xmlChar *xmlText(const std::string &text)
{
    return reinterpret_cast<const xmlChar *>(text.c_str());
}

} // namespace

bool XPathEvaluator::readRequest(std::string_view input, Request &request)
{
    std::size_t at = 0;
    std::uint32_t namespaces = 0;
    if (!readText(input, at, request.query) || !readCount(input, at, namespaces))
        return false;
    for (std::uint32_t i = 0; i < namespaces; ++i) {
        std::string prefix;
        std::string uri;
        if (!readText(input, at, prefix) || !readText(input, at, uri))
            return false;
        request.namespaces.emplace_back(std::move(prefix), std::move(uri));
    }
    request.documentOffset = at;
    return true;
}

bool XPathEvaluator::answer(const Request &request, std::string &&input,
                            std::uint64_t selectionLimit, helper::AnswerWriter &out)
{
    xmlInitParser();
    xmlSetStructuredErrorFunc(nullptr, &ignoreError);
    xmlResetLastError();
    const GenericErrorCollector said;

    const std::string_view document = std::string_view(input).substr(request.documentOffset);
    if (document.size() > std::size_t(std::numeric_limits<int>::max()))
        return answerError(out, XML_ERR_INTERNAL_ERROR, "The document is too large to parse", said);
    auto [doc, cut] = parse(document);
    // The tree holds its own copies: the input's memory goes back before the query runs.
    std::string().swap(input);
    if (!doc)
        return answerError(out, XML_ERR_INTERNAL_ERROR, "The document could not be parsed", said);
    if (cut)
        return answerCut(out, *cut);

    xmlNode *root = xmlDocGetRootElement(doc.get());
    if (!root) {
        out.put(char(AnswerTag::Texts));
        return out.flush();
    }
    XPathContextHandle context(xmlXPathNewContext(doc.get()));
    if (!context)
        helper::HelperRuntime::outOfMemory();
    context->node = root;
    for (xmlNs *ns = root->nsDef; ns; ns = ns->next) {
        if (ns->prefix)
            xmlXPathRegisterNs(context.get(), ns->prefix, ns->href);
    }
    for (const auto &[prefix, uri] : request.namespaces)
        xmlXPathRegisterNs(context.get(), xmlText(prefix), xmlText(uri));
    xmlResetLastError();
    XPathObjectHandle result(xmlXPathEvalExpression(xmlText(request.query), context.get()));
    context.reset();
    if (!result)
        return answerError(out, xpathExpressionError, "Invalid expression", said);
    switch (result->type) {
    case XPATH_BOOLEAN:
    case XPATH_NUMBER:
    case XPATH_STRING:
        return answerScalar(result.get(), selectionLimit, out);
    case XPATH_NODESET:
        return answerNodes(result->nodesetval, selectionLimit, out);
    default:
        out.put(char(AnswerTag::Texts));
        return out.flush();
    }
}

} // namespace ulvo::xpathhelper
