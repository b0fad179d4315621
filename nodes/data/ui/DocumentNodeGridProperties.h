#pragma once

#include "panels/DefaultGridProperties.h"

namespace ulvo {

// The options above the Document node's editor: the node section and the two check boxes that
// say what happens to a document arriving at the Set input.
class DocumentNodeGridProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    using DefaultGridProperties::DefaultGridProperties;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;
};

} // namespace ulvo
