#include "nodes/data/ui/RunResultWatcher.h"

namespace ulvo {

RunResultWatcher::RunResultWatcher(const std::shared_ptr<PropertyProtocol> &property,
                                   QObject *parent)
    : QObject(parent), m_property(property)
{
    property->addObserver(this);
}

RunResultWatcher::~RunResultWatcher()
{
    if (const auto property = m_property.lock())
        property->removeObserver(this);
}

void RunResultWatcher::propertyDidChange(PropertyProtocol &)
{
    // Any thread: the runner's writes arrive here while it runs the node.
    QMetaObject::invokeMethod(this, &RunResultWatcher::propertyWritten, Qt::QueuedConnection);
}

} // namespace ulvo
