#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

namespace ulvo {

// The memory that the helper processes of this application may take together. Each run reserves
// its helper's address-space limit before it starts and gives it back when the helper has ended,
// so two windows cleaning or querying large bodies at once cannot together take more than the
// budget: a run whose reservation does not fit waits, in turn, until earlier ones end.
//
// Any thread; waiting blocks the calling thread and polls `shouldStop`, so Stop ends a wait as
// promptly as it ends a helper.
class HelperBudget
{
public:
    // Two gigabytes: the largest limit a single helper is given, so the largest run takes the
    // whole budget and small ones run side by side.
    static constexpr qint64 kSharedBytes = qint64(2048) << 20;

    explicit HelperBudget(qint64 bytes);
    HelperBudget(const HelperBudget &) = delete;
    HelperBudget &operator=(const HelperBudget &) = delete;

    // The budget every helper run of this process shares.
    static HelperBudget &shared();

    qint64 bytes() const { return m_bytes; }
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
        // What the runs that have their turn hold, and how many runs wait for theirs.
        qint64 reserved() const;
        int waiting() const;

    private:
        friend class HelperBudget;
        Reservation(HelperBudget *budget, qint64 bytes) : m_budget(budget), m_bytes(bytes) {}
        HelperBudget *m_budget;
        qint64 m_bytes;
    };

    // Waits until `bytes` (at most the whole budget) fit beside what is reserved and every run
    // that asked earlier has had its turn; nothing when `shouldStop` answered true meanwhile.
    std::optional<Reservation> reserve(qint64 bytes, const std::function<bool()> &shouldStop);

private:
    void release(qint64 bytes);

    const qint64 m_bytes;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_reserved = 0;
    // The runs waiting, in the order they asked: turns are handed out in that order, so a large
    // run is not passed over for ever by a stream of small ones.
    std::set<quint64> m_waiting;
    quint64 m_nextTicket = 0;
};

} // namespace ulvo
