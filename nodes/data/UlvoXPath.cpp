#include "nodes/data/UlvoXPath.h"

#include "base/JsonText.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace ulvo {

namespace {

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
using XmlDocHandle = std::unique_ptr<xmlDoc, XmlDocFree>;
using XPathContextHandle = std::unique_ptr<xmlXPathContext, XPathContextFree>;
using XPathObjectHandle = std::unique_ptr<xmlXPathObject, XPathObjectFree>;

// Recover from errors, report none, and never reach the network. Entities are not substituted
// and no external DTD is loaded, so a document cannot make us read files or fetch URLs.
constexpr int parseOptions =
    XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET;
constexpr int xpathExpressionError = 1207;

// Some of libxml2's XPath failures are only described through its generic error function, which
// prints on the standard error unless given another. While it lives, this collects what they say
// on the calling thread (libxml2 keeps the function per thread), so that it reaches the user.
class GenericErrorCollector
{
public:
    GenericErrorCollector() : m_previous(xmlGenericError), m_previousContext(xmlGenericErrorContext)
    {
        xmlSetGenericErrorFunc(this, &GenericErrorCollector::collect);
    }
    ~GenericErrorCollector() { xmlSetGenericErrorFunc(m_previousContext, m_previous); }
    GenericErrorCollector(const GenericErrorCollector &) = delete;
    GenericErrorCollector &operator=(const GenericErrorCollector &) = delete;

    // What was said, one line each, without the name of the libxml2 function that said it.
    QString text() const
    {
        QStringList lines;
        for (QString line :
             QString::fromUtf8(m_text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            static const QRegularExpression functionName(QStringLiteral("^\\w+: "));
            lines.append(line.remove(functionName).simplified());
        }
        return lines.join(QStringLiteral("; "));
    }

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
            collector->m_text.append(line, std::min<qsizetype>(written, sizeof line - 1));
    }

    static constexpr qsizetype maxCollectedBytes = 4096;
    xmlGenericErrorFunc m_previous;
    void *m_previousContext;
    QByteArray m_text;
};

// The last error libxml2 recorded on this thread, or `fallback`, with what the generic error
// function said about it.
XmlError lastError(int fallbackCode, const QString &fallbackMessage,
                   const GenericErrorCollector &said)
{
    const xmlError *error = xmlGetLastError();
    XmlError result =
        !error || error->code == XML_ERR_OK
            ? XmlError(fallbackCode, fallbackMessage)
            : XmlError(error->code,
                       QString::fromUtf8(error->message ? error->message : "").simplified());
    if (const QString details = said.text(); !details.isEmpty())
        result.message += QStringLiteral(": ") + details;
    return result;
}

// libxml2 would print its errors on the standard error; they are read from xmlGetLastError.
void ignoreError(void *, xmlError *)
{}

// A number, string or boolean result as the one JSON value it stands for. JSON has no NaN or
// infinity: those keep the text XPath gives them.
OrderedJson scalarValue(xmlXPathObject *result)
{
    switch (result->type) {
    case XPATH_BOOLEAN:
        return bool(result->boolval);
    case XPATH_NUMBER:
        if (std::isfinite(result->floatval)) {
            if (std::trunc(result->floatval) == result->floatval &&
                std::abs(result->floatval) < 9007199254740992.0)
                return static_cast<long long>(result->floatval);
            return result->floatval;
        }
        break;
    default:
        break;
    }
    const std::unique_ptr<xmlChar, XmlCharFree> text(xmlXPathCastToString(result));
    return toStdString(
        QString::fromUtf8(reinterpret_cast<const char *>(text ? text.get() : nullptr)));
}

// Collects the text of selected nodes.
class TextSink
{
public:
    explicit TextSink(QByteArray &text) : m_text(text) {}
    void add(const char *text, qsizetype length) { m_text.append(text, length); }
    bool full() const { return false; }

private:
    QByteArray &m_text;
};

// Measures the text of selected nodes without building it, stopping once it passes a limit.
class LengthSink
{
public:
    explicit LengthSink(qsizetype limit) : m_limit(limit) {}
    void add(const char *, qsizetype length) { m_length += length; }
    // What is spent besides the text.
    void addCost(qsizetype bytes) { m_length += bytes; }
    bool full() const { return m_length > m_limit; }
    qsizetype length() const { return m_length; }

private:
    qsizetype m_limit;
    qsizetype m_length = 0;
};

template <class Sink> void addText(Sink &text, const xmlChar *content)
{
    const char *bytes = reinterpret_cast<const char *>(content);
    text.add(bytes, qsizetype(std::strlen(bytes)));
}

// The text of a selected node: for an element (or attribute, or document) the text of its
// descendants in order, for text, CDATA, comments and processing instructions their own. An
// entity reference stays written as "&name;": its replacement text is never expanded, so a
// document of nested entities cannot make one node's text huge. libxml2 keeps text as UTF-8
// whatever the document declared. Stops early once the sink is full.
template <class Sink> void appendText(const xmlNode *node, Sink &text)
{
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        if (node->content)
            addText(text, node->content);
        break;
    case XML_ENTITY_REF_NODE:
        text.add("&", 1);
        addText(text, node->name);
        text.add(";", 1);
        break;
    case XML_NAMESPACE_DECL: {
        const auto *ns = reinterpret_cast<const xmlNs *>(node);
        if (ns->href)
            addText(text, ns->href);
        break;
    }
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
        // The parser limits nesting depth, which bounds this recursion.
        for (const xmlNode *child = node->children; child && !text.full(); child = child->next) {
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE ||
                child->type == XML_ENTITY_REF_NODE || child->type == XML_ELEMENT_NODE)
                appendText(child, text);
        }
        break;
    default:
        break;
    }
}

// What a selected node costs while its selection is built, however short its text: its entry in
// libxml2's node set, its element of the list of texts (a JSON value and the string it owns, with
// the allocator's overhead), its line of the pretty-printed array and that line again in the
// UTF-16 text handed on. Over flat documents of tiny elements, where a selection is little else,
// these added 86 to 95 bytes a node to the peak with everything alive at once
// (BM_XPathSelectionMemory in bench/); the rest is room for other allocators.
constexpr qsizetype kSelectedNodeCost = 128;

const xmlChar *xmlText(const QByteArray &utf8)
{
    return reinterpret_cast<const xmlChar *>(utf8.constData());
}

} // namespace

QString XmlError::localizedDescription() const
{
    return QStringLiteral("%1 (XML error %2)").arg(message).arg(code);
}

Result<QString, SelectionTooLarge>
UlvoXPath::evaluateXPath(const QString &query, const QString &xml,
                         const QMap<QString, QString> &namespaces, const GrowthBound &bound)
{
    // Sets up libxml2's global tables once, before any thread parses.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    // Per thread, like the last error.
    xmlSetStructuredErrorFunc(nullptr, &ignoreError);
    xmlResetLastError();
    const GenericErrorCollector said;

    // The text is handed over as UTF-8 and named so: an encoding the document declares no
    // longer describes these bytes.
    const QByteArray bytes = xml.toUtf8();
    XmlDocHandle doc(
        xmlReadMemory(bytes.constData(), int(bytes.size()), "", "UTF-8", parseOptions));
    if (!doc)
        throw lastError(XML_ERR_INTERNAL_ERROR, QStringLiteral("The document could not be parsed"),
                        said);

    OrderedJson texts = OrderedJson::array();
    if (xmlNode *root = xmlDocGetRootElement(doc.get())) {
        XPathContextHandle context(xmlXPathNewContext(doc.get()));
        if (!context)
            throw XmlError(XML_ERR_NO_MEMORY, QStringLiteral("Out of memory"));
        context->node = root;
        for (xmlNs *ns = root->nsDef; ns; ns = ns->next) {
            if (ns->prefix)
                xmlXPathRegisterNs(context.get(), ns->prefix, ns->href);
        }
        for (auto it = namespaces.cbegin(); it != namespaces.cend(); ++it) {
            const QByteArray prefix = it.key().toUtf8();
            const QByteArray uri = it.value().toUtf8();
            xmlXPathRegisterNs(context.get(), xmlText(prefix), xmlText(uri));
        }
        xmlResetLastError();
        const QByteArray expression = query.toUtf8();
        XPathObjectHandle result(xmlXPathEvalExpression(xmlText(expression), context.get()));
        context.reset();
        if (!result)
            throw lastError(xpathExpressionError, QStringLiteral("Invalid expression"), said);
        if (result->type == XPATH_BOOLEAN || result->type == XPATH_NUMBER ||
            result->type == XPATH_STRING) {
            texts.push_back(scalarValue(result.get()));
        } else if (result->type == XPATH_NODESET && result->nodesetval) {
            // An element's text holds all of its descendants', so selecting every element of a
            // deep document repeats its innermost text once per level, and every node of a flat
            // document of tiny elements costs many times its few bytes: the selection is measured
            // before any of it is built, and refused once it passes the bound. The measure is the
            // compact JSON's length less its escapes and brackets, in UTF-8 bytes like the
            // document's, with each node counted as no less than what a node costs whatever its
            // text. A few nodes of long texts are measured by their texts alone, so a selection
            // whose text is no larger than the document (`/*`) still passes.
            const qsizetype limit = bound.limit(bytes.size());
            const xmlNodeSet *nodes = result->nodesetval;
            LengthSink measure(limit);
            for (int i = 0; i < nodes->nodeNr && !measure.full(); ++i) {
                const qsizetype start = measure.length();
                // Each text's quotes, and the comma after the one before it.
                measure.add("\"\",", i == 0 ? 2 : 3);
                appendText(nodes->nodeTab[i], measure);
                measure.addCost(
                    std::max<qsizetype>(0, kSelectedNodeCost - (measure.length() - start)));
            }
            if (measure.full())
                return SelectionTooLarge{measure.length(), bytes.size()};
            texts.get_ref<OrderedJson::array_t &>().reserve(size_t(nodes->nodeNr));
            for (int i = 0; i < nodes->nodeNr; ++i) {
                QByteArray text;
                TextSink sink(text);
                appendText(nodes->nodeTab[i], sink);
                texts.push_back(toStdString(QString::fromUtf8(text)));
            }
        }
    }
    // The parsed document is often the larger part of the peak (libxml2 spends over a hundred
    // bytes on each node), and the list of texts the larger part of what follows: each goes as
    // soon as the next step has what it needs.
    doc.reset();
    const QByteArray pretty = prettyJson(texts);
    texts = OrderedJson();
    return QString::fromUtf8(pretty);
}

} // namespace ulvo
