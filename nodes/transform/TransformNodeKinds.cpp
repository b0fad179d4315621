/*
 * Connects nine node types to the classes that implement them by handing NodeFactory one maker
 * function for each type.
 */
#include "nodes/transform/TransformNodeKinds.h"

#include "graph/NodeFactory.h"
#include "nodes/transform/EncoderNode.h"
#include "nodes/transform/GeneratorNode.h"
#include "nodes/transform/HashNode.h"
#include "nodes/transform/LabelNode.h"
#include "nodes/transform/OutNode.h"
#include "nodes/transform/RegexNode.h"
#include "nodes/transform/ScriptNode.h"
#include "nodes/transform/TaskNode.h"
#include "nodes/transform/TidyNode.h"

namespace ulvo {

// The registrations happen only when this function is called, not during static initialisation, so
// it has to run before the factory is asked for one of these types.
void registerTransformNodeKinds()
{
    // Print is served by OutNode, the one pair here whose names differ; the lambdas capture
    // nothing and make a new node at each call.
    NodeFactory::registerKind(NodeType::Print, [] { return Node::make<OutNode>(); });
    NodeFactory::registerKind(NodeType::Label, [] { return Node::make<LabelNode>(); });
    NodeFactory::registerKind(NodeType::Encoder, [] { return Node::make<EncoderNode>(); });
    NodeFactory::registerKind(NodeType::Hash, [] { return Node::make<HashNode>(); });
    NodeFactory::registerKind(NodeType::Regex, [] { return Node::make<RegexNode>(); });
    NodeFactory::registerKind(NodeType::Tidy, [] { return Node::make<TidyNode>(); });
    NodeFactory::registerKind(NodeType::Generator, [] { return Node::make<GeneratorNode>(); });
    NodeFactory::registerKind(NodeType::Script, [] { return Node::make<ScriptNode>(); });
    NodeFactory::registerKind(NodeType::Task, [] { return Node::make<TaskNode>(); });
}

} // namespace ulvo
