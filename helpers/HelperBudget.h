#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

namespace ulvo {

// The memory that the helper processes of this application may take together, and what a large
// document's parse takes in the application itself (JSONPath). Each run reserves its limit before
// it starts and gives it back when it has ended, so two windows cleaning or querying large bodies
// at once cannot together take more than the budget: a run whose reservation does not fit waits,
// in turn, until earlier ones end. A part of the budget is kept for small runs (a page, a
// document of a few megabytes), which only they take: one of them starts at once beside a large
// run that holds the rest, however long that one runs.
//
// Any thread; waiting blocks the calling thread and polls `shouldStop`, so Stop ends a wait as
// promptly as it ends a helper. A WaitNotice on that thread hears when a wait begins and ends.
class HelperBudget
{
public:
    // Two gigabytes: the largest limit a single run is given, so the largest run takes all of it.
    static constexpr qint64 kSharedBytes = qint64(2048) << 20;
    // Kept beside it for runs of at most this much: a helper for a page or a document of up to
    // eight megabytes.
    static constexpr qint64 kSmallRunBytes = qint64(512) << 20;

    // `bytes` for any run, and `smallRunBytes` more that only runs of at most that much take.
    explicit HelperBudget(qint64 bytes, qint64 smallRunBytes = 0);
    HelperBudget(const HelperBudget &) = delete;
    HelperBudget &operator=(const HelperBudget &) = delete;

    // The budget every helper run of this process shares: kSharedBytes, and kSmallRunBytes for
    // small runs.
    static HelperBudget &shared();

    // The most one run may take.
    qint64 bytes() const { return m_bytes; }
    qint64 smallRunBytes() const { return m_smallRunBytes; }
    // What the runs that have their turn hold, and how many runs wait for theirs.
    qint64 reserved() const;
    int waiting() const;

    // Bytes held until it is destroyed.
    class Reservation
    {
    public:
        Reservation(Reservation &&other) noexcept;
        Reservation &operator=(Reservation &&other) noexcept;
        Reservation(const Reservation &) = delete;
        ~Reservation();

        qint64 bytes() const { return m_bytes; }

    private:
        friend class HelperBudget;
        Reservation(HelperBudget *budget, qint64 bytes, bool small)
            : m_budget(budget), m_bytes(bytes), m_small(small)
        {}
        HelperBudget *m_budget;
        qint64 m_bytes;
        // Taken from what is kept for small runs.
        bool m_small;
    };

    // While one lives, a run on the thread that made it that has to wait for its turn says so:
    // `waiting(true)` once it has waited a moment, `waiting(false)` when the wait ends (its turn
    // came, or Stop). The run's window shows why it is not going on.
    class WaitNotice
    {
    public:
        explicit WaitNotice(std::function<void(bool waiting)> waiting);
        ~WaitNotice();
        WaitNotice(const WaitNotice &) = delete;
        WaitNotice &operator=(const WaitNotice &) = delete;

    private:
        friend class HelperBudget;
        std::function<void(bool)> m_waiting;
        WaitNotice *m_outer;
    };

    // Waits until `bytes` (at most the whole budget) fit beside what is reserved and every run
    // that asked earlier has had its turn (for a small run: every small run that asked earlier,
    // where it fits beside the others in what is kept for them); nothing when `shouldStop`
    // answered true meanwhile.
    std::optional<Reservation> reserve(qint64 bytes, const std::function<bool()> &shouldStop);

private:
    void release(qint64 bytes, bool small);
    std::optional<Reservation> takeTurn(quint64 ticket, qint64 bytes, bool small);

    const qint64 m_bytes;
    const qint64 m_smallRunBytes;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_reserved = 0;
    qint64 m_reservedSmall = 0;
    // The runs waiting, in the order they asked, and the small ones among them: turns are handed
    // out in that order, so a large run is not passed over for ever by a stream of small ones,
    // and small ones are not held behind a large one.
    std::set<quint64> m_waiting;
    std::set<quint64> m_waitingSmall;
    quint64 m_nextTicket = 0;
};

} // namespace ulvo
