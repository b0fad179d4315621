#include "helpers/HelperBudget.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace ulvo {

namespace {

// How long Stop may wait to be seen while a run waits for its turn.
constexpr std::chrono::milliseconds kStopPoll(20);

} // namespace

HelperBudget::HelperBudget(qint64 bytes) : m_bytes(bytes)
{}

HelperBudget &HelperBudget::shared()
{
    static HelperBudget budget(kSharedBytes);
    return budget;
}

HelperBudget::Reservation::Reservation(Reservation &&other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(other.m_bytes)
{}

HelperBudget::Reservation &HelperBudget::Reservation::operator=(Reservation &&other) noexcept
{
    if (this != &other) {
        if (m_budget)
            m_budget->release(m_bytes);
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = other.m_bytes;
    }
    return *this;
}

HelperBudget::Reservation::~Reservation()
{
    if (m_budget)
        m_budget->release(m_bytes);
}

std::optional<HelperBudget::Reservation>
HelperBudget::reserve(qint64 bytes, const std::function<bool()> &shouldStop)
{
    bytes = std::clamp<qint64>(bytes, 0, m_bytes);
    std::unique_lock lock(m_mutex);
    const quint64 ticket = m_nextTicket++;
    m_waiting.insert(ticket);
    for (;;) {
        if (*m_waiting.begin() == ticket && m_reserved + bytes <= m_bytes) {
            m_waiting.erase(ticket);
            m_reserved += bytes;
            // The next in line may fit beside this one.
            m_changed.notify_all();
            return Reservation(this, bytes);
        }
        m_changed.wait_for(lock, kStopPoll);
        // Asked outside the lock: the poll may take locks of its own.
        lock.unlock();
        const bool stop = shouldStop && shouldStop();
        lock.lock();
        if (stop) {
            m_waiting.erase(ticket);
            m_changed.notify_all();
            return std::nullopt;
        }
    }
}

qint64 HelperBudget::reserved() const
{
    std::lock_guard guard(m_mutex);
    return m_reserved;
}

int HelperBudget::waiting() const
{
    std::lock_guard guard(m_mutex);
    return int(m_waiting.size());
}

void HelperBudget::release(qint64 bytes)
{
    {
        std::lock_guard guard(m_mutex);
        m_reserved -= bytes;
    }
    m_changed.notify_all();
}

} // namespace ulvo
