#pragma once

#include "editor/ServiceProcess.h"
#include "highlighter-service/shared/FrameSocket.h"
#include "highlighter-service/shared/HighlightServiceProtocol.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ulvo {

// The application's proxy to the highlighter service. Every call blocks its caller until the
// reply has run, or until the error handler has run in its place: when the service answers a
// request with an error (the text ran past the time limit, the reply was too large to send),
// cannot be started, exits, crashes, closes the socket or sends a malformed frame, and when no
// answer came within the time-out (the answer, should it come later, is dropped). Calls may come
// from any number of threads at once; each gets its own reply. The service process is started on
// the first message and again on the first message after it ended. The service clips every token
// to the text it was sent; a reply with a token outside it is taken for a broken service, which is
// closed like one that sent a malformed frame.
class HighlightServiceConnection : public HighlightServiceProtocol
{
public:
    using ErrorHandler = std::function<void(const QString &reason)>;

    // How long a call waits for its answer: `timeout` when given, else timeoutFor the text.
    explicit HighlightServiceConnection(QString executable, ErrorHandler errorHandler = {},
                                        std::chrono::milliseconds timeout = {});
    // Talks over a socket that is already connected to a peer; nothing is started, and once the
    // socket closes every message fails.
    explicit HighlightServiceConnection(FrameSocket socket, ErrorHandler errorHandler = {},
                                        std::chrono::milliseconds timeout = {});

    // The service stops a highlight at UlvoJSContext::timeLimitFor its text, in CPU time, but
    // only between two regular expression matches, and a busy machine or a queue of requests
    // stretches that out in wall time: a caller waits twice the limit and ten seconds more.
    static std::chrono::milliseconds timeoutFor(qsizetype textUnits);
    ~HighlightServiceConnection() override;

    void runningOperations(RunningOperationsReply reply) override;
    void highlight(const QString &string, const QString &language, HighlightReply reply) override;
    // Sends the request to end the service, if one is running; there is no reply.
    void terminate() override;

    // The running service's process id; -1 when none is running.
    qint64 processId() const;

private:
    struct Session;
    struct Pending;

    std::shared_ptr<Session> session(QString *error);
    std::shared_ptr<Session> startSession(QString *error);
    // The request's frame for the id it is sent under.
    using RequestEncoder = std::function<std::optional<QByteArray>(quint64 id)>;
    // Sends a request like `request` (what its answer must be) and waits for the answer: nothing,
    // with the reason in `error`, when it did not come or was an error.
    std::shared_ptr<Pending> exchange(const Pending &request, const RequestEncoder &encode,
                                      qsizetype textUnits, QString *error);
    void fail(const QString &reason) const;

    const QString m_executable;
    const ErrorHandler m_errorHandler;
    const std::chrono::milliseconds m_timeout;
    mutable std::mutex m_mutex;
    std::shared_ptr<Session> m_session;
};

} // namespace ulvo
