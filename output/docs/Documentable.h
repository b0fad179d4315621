#pragma once

#include "graph/NodeType.h"
#include "records/DocumentLang.h"

#include <QString>

#include <memory>
#include <vector>

class QTextDocument;

namespace ulvo {

// One code section of a rendered page: where its code stands in the page's document (positions),
// the code and its language. The page shows the code plain at first; colours follow once the
// section has been highlighted off the main thread.
struct DocumentationHighlightSection
{
    int start = 0;
    int length = 0;
    QString source;
    DocumentLang language = DocumentLang::Text;
};

// A page rendered into a document of its own, with its code sections still to colour.
struct RenderedPage
{
    std::unique_ptr<QTextDocument> document;
    std::vector<DocumentationHighlightSection> sections;
};

// A documentation page: the main index, a plain page or the page of a node kind. Pages are small
// values that know their identifier (which names the page's markdown file and tells two pages
// apart), the title the breadcrumbs show and the path links and the shell find them by.
class Documentable
{
public:
    enum class Kind { mainIndex, page, node };

    static Documentable mainIndex(QString documentationId, QString title, QString path);
    static Documentable page(QString documentationId, QString title, QString path);
    // "node_<name>", titled "<name>", at "/index/nodes/<name>" (name: nodeTypeName()).
    static Documentable nodePage(NodeType type);

    Kind kind() const { return m_kind; }
    const QString &documentationId() const { return m_documentationId; }
    const QString &title() const { return m_title; }
    const QString &path() const { return m_path; }
    NodeType nodeType() const { return m_nodeType; }

    // The page's text in a new document, on the main thread (the text's fonts need the GUI). A
    // missing page file gives a fixed line (plain and main index) or an empty page (node pages).
    // Reads the page file, the font-size setting and the node's ports anew at every call.
    RenderedPage render() const;

private:
    Documentable(Kind kind, QString id, QString title, QString path, NodeType type);

    Kind m_kind;
    QString m_documentationId;
    QString m_title;
    QString m_path;
    NodeType m_nodeType;
};

} // namespace ulvo
