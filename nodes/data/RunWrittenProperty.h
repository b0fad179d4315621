#pragma once

#include "graph/Property.h"

#include <atomic>
#include <mutex>

namespace ulvo {

// A property that a node's run also writes (the Document node's Set input, the Collection
// node's Set and Append inputs) while a panel may hold an older copy of it.
//
// A panel remembers runRevision() when it loads the value and stores its edits through
// storeEdited(), which refuses them once a run has written since: a run's result is never
// overwritten by a panel that loaded the value before that run. `isStale` tells an open panel to
// reload.
template <typename T> class RunWrittenProperty : public Property<T>
{
public:
    using Property<T>::Property;

    quint64 runRevision() const
    {
        std::lock_guard lock(m_writeMutex);
        return m_runRevision;
    }
    bool isStale() const { return m_isStale; }
    void setStale(bool stale) { m_isStale = stale; }

    // A run's write, on the runner's thread.
    void storeRunResult(T value)
    {
        {
            std::lock_guard lock(m_writeMutex);
            this->assignValue(std::move(value));
            ++m_runRevision;
            m_isStale = true;
        }
        this->notifyObservers();
    }

    // A panel's write of what it loaded at `loadedRevision` and the user changed; false (and
    // nothing written) when a run has written since.
    bool storeEdited(T value, quint64 loadedRevision)
    {
        {
            std::lock_guard lock(m_writeMutex);
            if (m_runRevision != loadedRevision)
                return false;
            this->assignValue(std::move(value));
        }
        this->notifyObservers();
        return true;
    }

private:
    mutable std::mutex m_writeMutex;
    quint64 m_runRevision = 0;
    std::atomic<bool> m_isStale = false;
};

} // namespace ulvo
