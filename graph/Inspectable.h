#pragma once

#include <QString>

namespace ulvo {

// Something the inspector can show. The inspector compares identifiers to recognise that the
// object it is asked to show is the one it already shows.
class Inspectable
{
public:
    virtual ~Inspectable() = default;
    virtual QString inspectableId() const = 0;
};

} // namespace ulvo
