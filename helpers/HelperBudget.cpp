/*
 * Shares out a fixed number of bytes under one mutex. A caller of reserve() draws a rising ticket,
 * queues it and retries takeTurn() until the ticket is first in a line and its bytes fit. The
 * Reservation it then gets returns the bytes through release() when destroyed, which wakes the
 * waiting threads to try again.
 */
#include "helpers/HelperBudget.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace ulvo {

namespace {

// How long Stop may wait to be seen while a run waits for its turn; a wait is told once it has
// lasted that long, so turns that come at once flash nothing in the window.
constexpr std::chrono::milliseconds kStopPoll(20);

thread_local HelperBudget::WaitNotice *currentNotice = nullptr;

} // namespace

HelperBudget::HelperBudget(qint64 bytes, qint64 smallRunBytes)
    : m_bytes(bytes), m_smallRunBytes(smallRunBytes)
{}

HelperBudget &HelperBudget::shared()
{
    static HelperBudget budget(kSharedBytes, kSmallRunBytes);
    return budget;
}

HelperBudget::Reservation::Reservation(Reservation &&other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(other.m_bytes),
      m_small(other.m_small)
{}

HelperBudget::Reservation &HelperBudget::Reservation::operator=(Reservation &&other) noexcept
{
    if (this != &other) {
        if (m_budget)
            m_budget->release(m_bytes, m_small);
        // Emptying the other's pointer leaves one owner, so the bytes are released once.
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = other.m_bytes;
        m_small = other.m_small;
    }
    return *this;
}

HelperBudget::Reservation::~Reservation()
{
    if (m_budget)
        m_budget->release(m_bytes, m_small);
}

HelperBudget::WaitNotice::WaitNotice(std::function<void(bool waiting)> waiting)
    : m_waiting(std::move(waiting)), m_outer(std::exchange(currentNotice, this))
{}

HelperBudget::WaitNotice::~WaitNotice()
{
    // Notices on a thread nest, so they must end in the reverse order of their making.
    currentNotice = m_outer;
}

// Called with the lock held.
std::optional<HelperBudget::Reservation> HelperBudget::takeTurn(quint64 ticket, qint64 bytes,
                                                                bool small)
{
    // A small run tries the part kept for small runs, then the general one. With parts of 512 and
    // 2048 MB and 1800 MB held in the general one, a first run of 300 MB starts here; a second
    // finds 600 over 512 and 2100 over 2048, and waits.
    if (small && *m_waitingSmall.begin() == ticket && m_reservedSmall + bytes <= m_smallRunBytes) {
        m_reservedSmall += bytes;
    } else if (*m_waiting.begin() == ticket && m_reserved + bytes <= m_bytes) {
        m_reserved += bytes;
        // The bytes came from the general part, and release() must subtract them from that same
        // count.
        small = false;
    } else {
        return std::nullopt;
    }
    m_waiting.erase(ticket);
    m_waitingSmall.erase(ticket);
    // The next in line may fit beside this one.
    m_changed.notify_all();
    return Reservation(this, bytes, small);
}

std::optional<HelperBudget::Reservation>
HelperBudget::reserve(qint64 bytes, const std::function<bool()> &shouldStop)
{
    // A request above the whole budget could never fit and would block the line for good.
    bytes = std::clamp<qint64>(bytes, 0, m_bytes);
    const bool small = bytes <= m_smallRunBytes;
    WaitNotice *const notice = currentNotice;
    bool told = false;
    const auto tell = [&](bool waiting) {
        if (notice && notice->m_waiting)
            notice->m_waiting(waiting);
    };

    std::unique_lock lock(m_mutex);
    const quint64 ticket = m_nextTicket++;
    m_waiting.insert(ticket);
    if (small)
        m_waitingSmall.insert(ticket);
    std::optional<Reservation> turn;
    const auto asked = std::chrono::steady_clock::now();
    for (;;) {
        turn = takeTurn(ticket, bytes, small);
        if (turn)
            break;
        // Nothing signals m_changed when shouldStop turns true, so the timeout bounds how late it
        // is asked.
        m_changed.wait_for(lock, kStopPoll);
        // Asked outside the lock: the poll and the notice may take locks of their own.
        lock.unlock();
        const bool stop = shouldStop && shouldStop();
        if (!stop && !told && std::chrono::steady_clock::now() - asked >= kStopPoll) {
            told = true;
            tell(true);
        }
        lock.lock();
        if (stop) {
            // A ticket left behind would reach the front and hold up all later ones.
            m_waiting.erase(ticket);
            m_waitingSmall.erase(ticket);
            m_changed.notify_all();
            break;
        }
    }
    lock.unlock();
    if (told)
        tell(false);
    return turn;
}

qint64 HelperBudget::reserved() const
{
    std::lock_guard guard(m_mutex);
    return m_reserved + m_reservedSmall;
}

int HelperBudget::waiting() const
{
    std::lock_guard guard(m_mutex);
    return int(m_waiting.size());
}

void HelperBudget::release(qint64 bytes, bool small)
{
    {
        std::lock_guard guard(m_mutex);
        (small ? m_reservedSmall : m_reserved) -= bytes;
    }
    m_changed.notify_all();
}

} // namespace ulvo
