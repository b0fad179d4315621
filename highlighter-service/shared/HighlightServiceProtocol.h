#pragma once

#include "highlighter-service/shared/LHighlightToken.h"

#include <QString>

#include <functional>

namespace ulvo {

using HighlightReply = std::function<void(HighlightTokens tokens)>;
using RunningOperationsReply = std::function<void(qint64 count)>;

// The calls that cross between the application and the highlighter service. The service
// implements them asynchronously (a highlight reply comes from a worker thread); the
// application's proxy implements them by sending a frame and blocking until the reply, running
// its error handler instead of the reply when the service cannot answer.
class HighlightServiceProtocol
{
public:
    virtual ~HighlightServiceProtocol() = default;

    // The number of requests waiting or running in the service.
    virtual void runningOperations(RunningOperationsReply reply) = 0;
    // Highlights one text in the named grammar; the reply may be empty, never partial, and its
    // tokens lie inside the text.
    virtual void highlight(const QString &string, const QString &language,
                           HighlightReply reply) = 0;
    // Ends the service process; there is no reply.
    virtual void terminate() = 0;
};

} // namespace ulvo
