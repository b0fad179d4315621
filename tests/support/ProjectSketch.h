#pragma once

#include "graph/Link.h"
#include "graph/Project.h"
#include "nodes/data/DocumentNode.h"
#include "nodes/request/RequestNode.h"
#include "nodes/transform/LabelNode.h"
#include "nodes/transform/OutNode.h"
#include "tests/support/NodePorts.h"
#include "transfer/ClientNode.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace ulvo::test {

// A project put together node by node, as the tools that write the bundled examples and snippets
// build theirs. A link that cannot be made ends the tool: its output would be wrong.
//
// Links run from an output at the bottom of a node to an input at the top of the next, so a
// sketch reads from top to bottom, one row every `row` points, with nothing side by side that
// could grow into its neighbour.
struct ProjectSketch
{
    // Rows and columns three and six grid steps apart: room for the links between rows, and for
    // a node of six ports beside another.
    static constexpr qreal row = 114;
    static constexpr qreal column = 266;

    std::shared_ptr<Project> project = std::make_shared<Project>();

    template <typename Kind> std::shared_ptr<Kind> add(qreal x, qreal y)
    {
        auto node = Node::make<Kind>();
        node->setCanvasOrigin({x, y});
        project->insert(node);
        return node;
    }

    void link(const std::shared_ptr<Node> &from, PortType fromType, const std::shared_ptr<Node> &to,
              PortType toType)
    {
        auto made = Link::make(portOf(*from, fromType, PortDirection::output),
                               portOf(*to, toType, PortDirection::input));
        if (!made) {
            std::fprintf(stderr, "cannot link %s to %s\n",
                         qPrintable(nodeTypeName(from->nodeType())),
                         qPrintable(nodeTypeName(to->nodeType())));
            std::exit(1);
        }
        project->appendLink(made.value());
    }

    std::shared_ptr<RequestNode> request(const QString &url, QvHttpMethod method, qreal x, qreal y)
    {
        auto node = add<RequestNode>(x, y);
        auto wrapper = node->requestProperty()->value();
        wrapper.url = url;
        wrapper.method = method;
        node->requestProperty()->setValue(wrapper);
        return node;
    }

    std::shared_ptr<DocumentNode> document(DocumentLang language, const QString &text, qreal x,
                                           qreal y)
    {
        auto node = add<DocumentNode>(x, y);
        auto wrapper = node->documentProperty()->value();
        wrapper.document = Document(language, text, StringEncoding::utf8);
        node->documentProperty()->setValue(wrapper);
        return node;
    }

    // A note beside the graph: the text the canvas shows, in a box of that size.
    std::shared_ptr<LabelNode> note(const QString &text, qreal x, qreal y, qreal width,
                                    qreal height)
    {
        auto node = add<LabelNode>(x, y);
        auto wrapper = node->noteProperty()->value();
        wrapper.note = Document(DocumentLang::Text, text, StringEncoding::utf8);
        wrapper.width = width;
        wrapper.height = height;
        node->noteProperty()->setValue(wrapper);
        return node;
    }

    // Request to Client to Out, one row below the other under the request.
    std::shared_ptr<ClientNode> send(const std::shared_ptr<RequestNode> &request)
    {
        const QPointF origin = request->canvasOrigin();
        auto client = add<ClientNode>(origin.x(), origin.y() + row);
        link(request, PortType::Request, client, PortType::Request);
        auto out = add<OutNode>(origin.x(), origin.y() + 2 * row);
        link(client, PortType::Payload, out, PortType::AnyValue);
        return client;
    }
};

} // namespace ulvo::test
