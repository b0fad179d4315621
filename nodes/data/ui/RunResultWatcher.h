#pragma once

#include "graph/Property.h"

#include <QObject>

#include <memory>

namespace ulvo {

// Tells a panel, on the main thread, that a property it shows was written: a run writes the
// Document and Collection nodes' values on the runner's thread while their panel is open. The
// panel then asks the property whether a run's result is waiting (`isStale`).
//
// Holds the property weakly and stops observing it when destroyed; a notice still queued for a
// destroyed watcher is dropped.
class RunResultWatcher : public QObject, public PropertyChangeObserver
{
    Q_OBJECT

public:
    RunResultWatcher(const std::shared_ptr<PropertyProtocol> &property, QObject *parent);
    ~RunResultWatcher() override;

    void propertyDidChange(PropertyProtocol &property) override;

signals:
    void propertyWritten();

private:
    std::weak_ptr<PropertyProtocol> m_property;
};

} // namespace ulvo
