#include "highlighter-service/HighlightService.h"

#include "highlighter-service/shared/UlvoJSContext.h"

#include <cstdio>
#include <unistd.h>

namespace ulvo {

HighlightService::HighlightService() : m_operationQueue(std::make_unique<QThreadPool>())
{}

HighlightService::~HighlightService()
{
    m_operationQueue->waitForDone();
}

void HighlightService::runningOperations(RunningOperationsReply reply)
{
    reply(m_operationCount.load());
}

void HighlightService::highlight(const QString &string, const QString &language,
                                 HighlightReply reply)
{
    ++m_operationCount;
    m_operationQueue->start([this, string, language, reply = std::move(reply)] {
        HighlightTokens tokens;
        {
            UlvoJSContext context;
            tokens = context.highlightTokens(string, language);
        }
        // Counted out before replying, so a caller that has its reply never sees itself as busy.
        --m_operationCount;
        reply(std::move(tokens));
    });
}

void HighlightService::terminate()
{
    std::fputs("Terminating ...\n", stdout);
    std::fflush(stdout);
    // Queued and running requests are abandoned: no destructor may wait for them.
    ::_exit(0);
}

} // namespace ulvo
