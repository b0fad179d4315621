#include "highlighter-service/HighlightService.h"

#include "highlighter-service/shared/HighlightFrame.h"
#include "highlighter-service/shared/UlvoJSContext.h"

#include <cstdio>
#include <unistd.h>

namespace ulvo {

HighlightService::HighlightService(std::chrono::milliseconds timeLimit)
    : m_timeLimit(timeLimit), m_operationQueue(std::make_unique<QThreadPool>())
{}

HighlightService::~HighlightService()
{
    m_operationQueue->waitForDone();
    {
        std::lock_guard guard(m_activityLock);
        m_stopping = true;
    }
    m_activity.notify_all();
    if (m_idleThread.joinable())
        m_idleThread.join();
}

void HighlightService::runningOperations(RunningOperationsReply reply)
{
    reply(m_operationCount.load());
}

void HighlightService::highlight(const QString &string, const QString &language,
                                 HighlightReply reply)
{
    // The protocol's reply carries no error: a failed request answers with no tokens rather than
    // leaving its caller waiting.
    highlight(string, language, reply, [reply](const QString &) { reply({}); });
}

void HighlightService::highlight(const QString &string, const QString &language,
                                 HighlightReply reply, HighlightFailure failure)
{
    queue(language, [string, language, reply = std::move(reply), failure = std::move(failure),
                     this](UlvoJSContext *context) {
        // A language without a grammar has no tokens: no context is needed to say so.
        JsResult<HighlightTokens> tokens = HighlightTokens();
        if (context)
            tokens = context->highlight(string, language, limitFor(string));
        const bool clean = tokens.ok();
        return Answer{clean, [tokens = std::move(tokens), reply, failure]() mutable {
                          if (tokens)
                              reply(std::move(tokens).value());
                          else
                              failure(tokens.error().message);
                      }};
    });
}

void HighlightService::highlightFrame(const QString &string, const QString &language, quint64 id,
                                      HighlightFrameReply reply)
{
    queue(language, [string, language, id, reply = std::move(reply), this](UlvoJSContext *context) {
        JsResult<QByteArray> frame = *HighlightReplyFrame{id, {}}.encode();
        if (context)
            frame = context->highlightReplyFrame(id, string, language, limitFor(string));
        const bool clean = frame.ok();
        if (!frame)
            frame = *HighlightErrorFrame{id, frame.error().message}.encode();
        return Answer{clean, [frame = std::move(frame).value(), reply] { reply(frame); }};
    });
}

std::chrono::milliseconds HighlightService::limitFor(const QString &string) const
{
    return m_timeLimit.count() > 0 ? m_timeLimit : UlvoJSContext::timeLimitFor(string.size());
}

void HighlightService::queue(const QString &language,
                             std::function<Answer(UlvoJSContext *context)> work)
{
    ++m_operationCount;
    m_operationQueue->start([this, language, work = std::move(work)] {
        std::unique_ptr<UlvoJSContext> context;
        if (UlvoJSContext::hasGrammar(language))
            context = takeContext();
        Answer answer = work(context.get());
        // A script stopped half-way may have left the library's grammars half-prepared.
        if (context && answer.clean)
            giveBack(std::move(context));
        // Counted out before replying, so a caller that has its reply never sees itself as
        // busy.
        const bool idleThreadWaits = countOut();
        answer.send();
        // Otherwise the idle thread wakes when it is due and finds the new time: a wake-up for
        // every request would cost each one's reply.
        if (idleThreadWaits)
            m_activity.notify_all();
    });
}

bool HighlightService::countOut()
{
    // The count and the time of the last finish change together: between the two, the idle
    // thread could take a service that has just finished a long request for one that has been
    // quiet since the request before it, and run its action ahead of this reply.
    std::lock_guard guard(m_activityLock);
    --m_operationCount;
    m_lastFinished = std::chrono::steady_clock::now();
    const bool waiting = m_idleActionDone;
    m_idleActionDone = false;
    return waiting;
}

void HighlightService::whenIdle(std::chrono::milliseconds after, std::function<void()> action)
{
    m_idleThread = std::thread([this, after, action = std::move(action)] {
        std::unique_lock lock(m_activityLock);
        while (!m_stopping) {
            if (m_idleActionDone) {
                m_activity.wait(lock);
                continue;
            }
            // A request that runs longer than `after` is no pause either.
            const auto now = std::chrono::steady_clock::now();
            const auto due = m_lastFinished + after;
            if (now < due || m_operationCount.load() > 0) {
                m_activity.wait_until(lock, now < due ? due : now + after);
                continue;
            }
            m_idleActionDone = true;
            lock.unlock();
            action();
            lock.lock();
        }
    });
}

std::unique_ptr<UlvoJSContext> HighlightService::takeContext()
{
    {
        std::lock_guard guard(m_poolLock);
        if (!m_idle.empty()) {
            std::unique_ptr<UlvoJSContext> context = std::move(m_idle.front());
            m_idle.pop_front();
            return context;
        }
    }
    return std::make_unique<UlvoJSContext>();
}

void HighlightService::giveBack(std::unique_ptr<UlvoJSContext> context)
{
    std::unique_ptr<UlvoJSContext> evicted;
    std::lock_guard guard(m_poolLock);
    m_idle.push_front(std::move(context));
    if (m_idle.size() > maxIdleContexts) {
        // Dropped outside the lock: tearing a virtual machine down takes a while.
        evicted = std::move(m_idle.back());
        m_idle.pop_back();
    }
}

void HighlightService::terminate()
{
    std::fputs("Terminating ...\n", stdout);
    std::fflush(stdout);
    // Queued and running requests are abandoned: no destructor may wait for them.
    ::_exit(0);
}

} // namespace ulvo
