#pragma once

#include "highlighter-service/shared/HighlightServiceProtocol.h"
#include "highlighter-service/shared/UlvoJSContext.h"

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace ulvo {

using HighlightFailure = std::function<void(const QString &reason)>;
using HighlightFrameReply = std::function<void(const QByteArray &frame)>;

// The service object: highlights each request on its own operation queue, so requests run in
// parallel. A request takes the most recently used of a small pool of prepared JavaScript contexts,
// each with every grammar (or makes one), and gives it back when it finished cleanly: contexts keep
// no state of a request, and one stopped at the time limit is dropped. Any language is served by
// any context, so the glue's code and the heap that one language's requests warmed serve the next
// language too. One per connection.
class HighlightService : public HighlightServiceProtocol
{
public:
    // At most this many idle contexts are kept, the most recently used.
    static constexpr size_t maxIdleContexts = 16;

    // `timeLimit`: the CPU time a request's script may run before it is stopped and failed; zero
    // for UlvoJSContext::timeLimitFor the request's text.
    explicit HighlightService(std::chrono::milliseconds timeLimit = {});
    ~HighlightService() override;

    QThreadPool &operationQueue() { return *m_operationQueue; }

    // Answers at once, on the calling thread, with the requests waiting or running.
    void runningOperations(RunningOperationsReply reply) override;
    // Queues the request and returns; the reply runs on a queue thread. A request that fails
    // (stopped at the time limit) replies with no tokens.
    void highlight(const QString &string, const QString &language, HighlightReply reply) override;
    // The same, with `failure` called instead of the reply when the request fails.
    void highlight(const QString &string, const QString &language, HighlightReply reply,
                   HighlightFailure failure);
    // The listener's form: the answer is the whole frame to send back for request `id`, a
    // highlight reply or a highlight error, built without a record per token.
    void highlightFrame(const QString &string, const QString &language, quint64 id,
                        HighlightFrameReply reply);
    // Prints "Terminating ..." and ends the process with status 0, abandoning queued requests.
    void terminate() override;

    // Runs `action` on a thread of its own once no request has run for `after`, and again only
    // after the next request. Set once.
    void whenIdle(std::chrono::milliseconds after, std::function<void()> action);

private:
    // What a request's work ends with: whether its context may serve again, and the reply.
    struct Answer
    {
        bool clean = true;
        std::function<void()> send;
    };

    std::chrono::milliseconds limitFor(const QString &string) const;
    // Runs `work` on the operation queue with a context, none when the language has no grammar.
    void queue(const QString &language, std::function<Answer(UlvoJSContext *context)> work);

    std::unique_ptr<UlvoJSContext> takeContext();
    void giveBack(std::unique_ptr<UlvoJSContext> context);
    // Counts a finished operation out; whether the idle thread waits for news of it.
    bool countOut();

    const std::chrono::milliseconds m_timeLimit;
    std::unique_ptr<QThreadPool> m_operationQueue;
    std::atomic<qint64> m_operationCount = 0;
    std::mutex m_poolLock;
    std::deque<std::unique_ptr<UlvoJSContext>> m_idle; // most recently used first

    std::mutex m_activityLock;
    std::condition_variable m_activity;
    std::chrono::steady_clock::time_point m_lastFinished = std::chrono::steady_clock::now();
    bool m_idleActionDone = false;
    bool m_stopping = false;
    std::thread m_idleThread;
};

} // namespace ulvo
