/*
 * Keeps a list of observers and tells them about changes; saving needs no preparation by default.
 */
#include "core/Property.h"

namespace ulvo {

void PropertyProtocol::prepareForSave(Project &)
{}

void PropertyProtocol::addObserver(PropertyChangeObserver *observer)
{
    std::lock_guard lock(m_observersMutex);
    m_observers.append(observer);
}

void PropertyProtocol::removeObserver(PropertyChangeObserver *observer)
{
    std::lock_guard lock(m_observersMutex);
    m_observers.removeAll(observer);
}

void PropertyProtocol::notifyObservers()
{
    QList<PropertyChangeObserver *> observers;
    {
        std::lock_guard lock(m_observersMutex);
        // Callbacks run on a copy without the lock, so they may add or remove observers; one
        // removed meanwhile is still called this round.
        observers = m_observers;
    }
    for (PropertyChangeObserver *observer : observers)
        observer->propertyDidChange(*this);
}

} // namespace ulvo
