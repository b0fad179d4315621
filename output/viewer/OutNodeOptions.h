#pragma once

#include <memory>

namespace ulvo {

class Node;
class OptionHolder;

// The print options of an Out node: the option holder its "outnode.property" keeps, read
// through the property's stored form ({"options": <holder>}), which every implementation of
// that property shares. Null when the node has no such property or it holds no readable
// options; the viewer then prints with every switch on.
std::shared_ptr<OptionHolder> outNodeOptions(const Node &node);

} // namespace ulvo
