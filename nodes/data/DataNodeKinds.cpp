#include "nodes/data/DataNodeKinds.h"

#include "graph/NodeFactory.h"
#include "nodes/data/CollectionNode.h"
#include "nodes/data/DocumentNode.h"
#include "nodes/data/FileNode.h"
#include "nodes/data/PathNode.h"
#include "nodes/data/QueryNode.h"

namespace ulvo {

void registerDataNodeKinds()
{
    NodeFactory::registerKind(NodeType::Document, [] { return Node::make<DocumentNode>(); });
    NodeFactory::registerKind(NodeType::Collection, [] { return Node::make<CollectionNode>(); });
    NodeFactory::registerKind(NodeType::Query, [] { return Node::make<QueryNode>(); });
    NodeFactory::registerKind(NodeType::Path, [] { return Node::make<PathNode>(); });
    NodeFactory::registerKind(NodeType::File, [] { return Node::make<FileNode>(); });
}

} // namespace ulvo
