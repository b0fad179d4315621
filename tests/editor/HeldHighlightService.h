/*
 * Stands in for the highlighter service in tests that need to control when replies arrive. Each
 * highlight call records its request, blocks its own thread and goes on only after the test has
 * released its index, which is the number of requests that came before it. Requests are never
 * removed, so an index keeps its meaning for the life of the object. One mutex guards the shared
 * state, and one condition variable announces both arrivals and releases.
 */
#pragma once

#include "highlighter-service/shared/HighlightServiceProtocol.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

namespace ulvo::test {

// A highlighter service that answers only when told to, so tests decide the order of replies.
// Tokens are simple: runs of digits are "number", double-quoted text is "string", "true" and
// "false" are "boolean". A request told to fail never replies (the error path of the proxy).
class HeldHighlightService : public HighlightServiceProtocol
{
public:
    struct Request
    {
        QString text;
        QString language;
    };

    ~HeldHighlightService() override { releaseAll(); }

    // Reports an idle service even while requests are held.
    void runningOperations(RunningOperationsReply reply) override { reply(0); }
    void terminate() override {}

    void highlight(const QString &text, const QString &language, HighlightReply reply) override
    {
        std::unique_lock lock(m_mutex);
        const size_t index = m_requests.size();
        m_requests.push_back({text, language});
        m_changed.notify_all();
        // An index released before its request arrives is already in the set, so that call passes
        // straight through.
        m_changed.wait(lock, [&] { return m_releaseAll || m_released.count(index); });
        const bool fails = m_failing.count(index) > 0;
        // Unlocked before the reply, so the callback can call this object again without deadlock.
        lock.unlock();
        if (!fails)
            reply(tokensFor(text));
    }

    // Waits until at least `count` requests arrived.
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
    }
    size_t requestCount()
    {
        std::lock_guard lock(m_mutex);
        return m_requests.size();
    }
    // Returns a copy, since a later request may move the vector's contents once the lock is gone.
    Request request(size_t index)
    {
        std::lock_guard lock(m_mutex);
        return m_requests.at(index);
    }
    void release(size_t index, bool fail = false)
    {
        std::lock_guard lock(m_mutex);
        m_released.insert(index);
        if (fail)
            m_failing.insert(index);
        // The waiters look for different conditions, so waking just one could wake the wrong one.
        m_changed.notify_all();
    }
    void releaseAll()
    {
        std::lock_guard lock(m_mutex);
        m_releaseAll = true;
        m_changed.notify_all();
    }

    static HighlightTokens tokensFor(const QString &text)
    {
        HighlightTokens tokens;
        // Tokens come out in order and do not overlap, as the scan resumes at the end of each. The
        // text 12 "a" gives a number at 0 of length 2 and a string at 3 of length 3.
        for (qsizetype i = 0; i < text.size();) {
            const QChar c = text[i];
            qsizetype end = i + 1;
            if (c.isDigit()) {
                while (end < text.size() && text[end].isDigit())
                    ++end;
                tokens.emplace_back(i, end - i, QStringLiteral("number"));
            } else if (c == u'"') {
                while (end < text.size() && text[end] != u'"' && text[end] != u'\n')
                    ++end;
                // Takes in the closing quote; the minimum keeps an unclosed string from running
                // past the text.
                end = std::min(end + 1, text.size());
                tokens.emplace_back(i, end - i, QStringLiteral("string"));
            } else if (text.mid(i, 4) == QLatin1String("true")) {
                end = i + 4;
                tokens.emplace_back(i, 4, QStringLiteral("boolean"));
            }
            i = end;
        }
        return tokens;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Request> m_requests;
    std::set<size_t> m_released;
    std::set<size_t> m_failing;
    bool m_releaseAll = false;
};

} // namespace ulvo::test
