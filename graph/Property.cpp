#include "graph/Property.h"

#include <algorithm>

namespace ulvo {

void PropertyProtocol::prepareForSave(Project &)
{}

void PropertyProtocol::keepUnreadableText(const QString &text)
{
    std::lock_guard lock(m_unreadableMutex);
    m_unreadableText = text;
}

std::optional<QString> PropertyProtocol::unreadableText() const
{
    std::lock_guard lock(m_unreadableMutex);
    return m_unreadableText;
}

void PropertyProtocol::addObserver(PropertyChangeObserver *observer)
{
    std::lock_guard lock(m_observersMutex);
    m_observers.push_back(observer);
}

void PropertyProtocol::removeObserver(PropertyChangeObserver *observer)
{
    std::unique_lock lock(m_observersMutex);
    std::erase(m_observers, observer);
    // A call on this thread is the caller's own stack (an observer removing itself or another
    // from within a call); only calls on other threads can still be using the observer.
    const auto self = std::this_thread::get_id();
    m_callEnded.wait(lock, [&] {
        return std::none_of(m_calls.cbegin(), m_calls.cend(), [&](const Call &call) {
            return call.observer == observer && call.thread != self;
        });
    });
}

void PropertyProtocol::notifyObservers()
{
    std::vector<PropertyChangeObserver *> observers;
    {
        std::lock_guard lock(m_observersMutex);
        observers = m_observers;
    }
    const auto self = std::this_thread::get_id();
    for (PropertyChangeObserver *observer : observers) {
        {
            // Checked and recorded in one step with removeObserver(): a removal either comes
            // first and the observer is skipped, or waits for this call to end.
            std::lock_guard lock(m_observersMutex);
            if (std::find(m_observers.cbegin(), m_observers.cend(), observer) == m_observers.cend())
                continue;
            m_calls.push_back({observer, self});
        }
        // The record ends however the call ends, so a removal never waits for ever.
        const struct EndCall
        {
            PropertyProtocol *property;
            Call call;
            ~EndCall() { property->endCall(call); }
        } endCall{this, {observer, self}};
        observer->propertyDidChange(*this);
    }
}

void PropertyProtocol::endCall(const Call &call)
{
    {
        std::lock_guard lock(m_observersMutex);
        m_calls.erase(std::find_if(m_calls.begin(), m_calls.end(), [&](const Call &c) {
            return c.observer == call.observer && c.thread == call.thread;
        }));
    }
    m_callEnded.notify_all();
}

} // namespace ulvo
