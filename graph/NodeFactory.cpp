/*
 * Keeps one process-wide table from a kind's raw value to the function that makes its node;
 * registering, asking and making all go through it under one mutex.
 */
#include "graph/NodeFactory.h"

#include "graph/Node.h"

#include <QHash>

#include <mutex>

namespace ulvo {

namespace {

struct Registry
{
    std::mutex mutex;
    QHash<int, NodeFactory::Maker> makers;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void NodeFactory::registerKind(NodeType type, Maker maker)
{
    if (type == NodeType::Undefined || !maker)
        return;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.makers.insert(rawValue(type), std::move(maker));
}

bool NodeFactory::isRegistered(NodeType type)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.makers.contains(rawValue(type));
}

std::shared_ptr<Node> NodeFactory::makeNode(NodeType type)
{
    // The maker is copied out under the lock and called after its release, so a maker that itself
    // uses the factory does not deadlock on the non-recursive mutex.
    Maker maker;
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        maker = r.makers.value(rawValue(type));
    }
    return maker ? maker() : nullptr;
}

} // namespace ulvo
