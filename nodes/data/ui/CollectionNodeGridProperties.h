#pragma once

#include "panels/DefaultGridProperties.h"

namespace ulvo {

// The options above the Collection node's rows: the node section and "On append, overwrite
// duplicates".
class CollectionNodeGridProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    using DefaultGridProperties::DefaultGridProperties;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;
};

} // namespace ulvo
