#pragma once

#include "graph/Link.h"
#include "graph/Project.h"
#include "nodes/data/DocumentNode.h"
#include "nodes/request/RequestNode.h"
#include "nodes/transform/OutNode.h"
#include "tests/support/NodePorts.h"
#include "transfer/ClientNode.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace ulvo::test {

// A project put together node by node, as the tools that write the bundled examples and snippets
// build theirs. A link that cannot be made ends the tool: its output would be wrong.
struct ProjectSketch
{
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

    // Request to Client to Out.
    std::shared_ptr<ClientNode> send(const std::shared_ptr<RequestNode> &request, qreal x)
    {
        auto client = add<ClientNode>(x, 0);
        link(request, PortType::Request, client, PortType::Request);
        auto out = add<OutNode>(x + 260, 0);
        link(client, PortType::Payload, out, PortType::AnyValue);
        return client;
    }
};

} // namespace ulvo::test
