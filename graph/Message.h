#pragma once

#include <memory>

namespace ulvo {

class Port;
class PayloadType;

// A payload on its way from an output port to the input ports linked to it. Ports are matched by
// identity (the very port object).
struct Message
{
    // The port the message was first posted from; kept when it is posted again elsewhere.
    std::shared_ptr<Port> originalSource;
    // The output port the message was last posted from.
    std::shared_ptr<Port> source;
    // Not changed after posting: readers on other threads share it.
    std::shared_ptr<const PayloadType> payload;
    // Every node posts its messages with 0.
    int outputOrder = 0;
};

} // namespace ulvo
