#pragma once

#include "panels/DefaultGridProperties.h"

namespace ulvo {

// The Out node's panel: under the node section, the print options the output viewer reads the
// next time it prints for the node (highlighting, Markdown rendering, pretty-printing). Each
// check box stores "1" or "0" at once. An Out node without its options record shows nothing.
class OutNodeProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    using DefaultGridProperties::DefaultGridProperties;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;
};

} // namespace ulvo
