#pragma once

#include "highlighter-service/shared/HighlightServiceProtocol.h"

#include <QThreadPool>

#include <atomic>
#include <memory>

namespace ulvo {

// The service object: highlights each request on its own operation queue, one fresh JavaScript
// virtual machine per request, so requests run in parallel and share nothing. One per connection.
class HighlightService : public HighlightServiceProtocol
{
public:
    HighlightService();
    ~HighlightService() override;

    QThreadPool &operationQueue() { return *m_operationQueue; }

    // Answers at once, on the calling thread, with the requests waiting or running.
    void runningOperations(RunningOperationsReply reply) override;
    // Queues the request and returns; the reply runs on a queue thread.
    void highlight(const QString &string, const QString &language, HighlightReply reply) override;
    // Prints "Terminating ..." and ends the process with status 0, abandoning queued requests.
    void terminate() override;

private:
    std::unique_ptr<QThreadPool> m_operationQueue;
    std::atomic<qint64> m_operationCount = 0;
};

} // namespace ulvo
