#include "editor/HighlightServiceConnection.h"

#include "highlighter-service/shared/HighlightFrame.h"
#include "highlighter-service/shared/UlvoJSContext.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <optional>
#include <set>

namespace ulvo {

struct HighlightServiceConnection::Pending
{
    // The request's text length, for a highlight: its reply must keep inside the text.
    std::optional<qint64> textLength;
    bool done = false;
    bool answered = false;
    HighlightTokens tokens;
    qint64 count = 0;
    QString error;

    // Takes `frame` when it answers this request; false when it is no answer to it.
    bool take(HighlightFrame &frame)
    {
        if (textLength) {
            if (auto *reply = std::get_if<HighlightReplyFrame>(&frame)) {
                tokens = std::move(reply->tokens);
                answered = true;
                return true;
            }
            if (auto *failure = std::get_if<HighlightErrorFrame>(&frame)) {
                error = QStringLiteral("the highlighter could not highlight the text: ") +
                        failure->reason;
                return true;
            }
        } else if (auto *reply = std::get_if<RunningOperationsReplyFrame>(&frame)) {
            count = reply->count;
            answered = true;
            return true;
        }
        return false;
    }
};

// One service process (or one given socket). Nothing reads the socket while nobody waits: a
// waiting caller reads the replies for everyone, one caller at a time, until its own has come, and
// hands the others theirs. A reply then wakes the thread that asked for it, where a reader thread
// of its own cost a second wake-up on every request (a two-character request took 0.29-0.37 ms
// instead of 0.21-0.26, the Python module 5-14 % longer). Callers keep it alive while they wait.
struct HighlightServiceConnection::Session
{
    FrameSocket socket;
    ServiceProcess process;
    std::atomic<qint64> pid = -1;

    std::mutex lock;
    std::condition_variable replied;
    std::map<quint64, std::shared_ptr<Pending>> pending;
    // Requests whose callers gave up waiting; their answers are dropped when they come.
    std::set<quint64> abandoned;
    quint64 nextId = 1;
    // A caller is reading the socket.
    bool reading = false;
    bool closed = false;
    QString closeReason;

    std::mutex writeLock;

    // The service sees end of stream and ends; the process is reaped when it is destroyed, if
    // closing did not reap it already.
    ~Session() { socket.shutdown(); }

    bool isClosed()
    {
        std::lock_guard guard(lock);
        return closed;
    }

    // Fails every waiting call with `reason`. After a protocol error the service may still be
    // running: closing our end makes it see end of stream and exit.
    void close(const QString &reason)
    {
        {
            std::lock_guard guard(lock);
            if (closed)
                return;
            closed = true;
            closeReason = reason;
            for (auto &[id, waiting] : pending) {
                waiting->done = true;
                waiting->error = reason;
            }
            pending.clear();
            replied.notify_all();
        }
        socket.shutdown();
        pid = -1;
        // A service that died would stay a zombie until the next request replaced this session;
        // one that is still running sees end of stream now and exits.
        process.reap(500);
    }

    // Waits for the reply to request `id`, reading for every caller while no other caller does.
    bool await(Pending &waiting, quint64 id, std::chrono::milliseconds timeout, QString *error)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock guard(lock);
        while (!waiting.done) {
            if (!reading) {
                reading = true;
                guard.unlock();
                readFor(waiting, deadline);
                guard.lock();
                reading = false;
                // Another waiting caller takes over the reading.
                replied.notify_all();
                if (!waiting.done)
                    break;
            } else if (replied.wait_until(guard, deadline) == std::cv_status::timeout &&
                       !waiting.done) {
                break;
            }
        }
        if (!waiting.done) {
            // A service stuck in a script keeps its thread until the script returns; restarting
            // a busy service (HighlightServiceManager::restartIfBusy) is what frees it.
            pending.erase(id);
            abandoned.insert(id);
            *error =
                QStringLiteral("the highlighter did not answer within %1 ms").arg(timeout.count());
            return false;
        }
        return true;
    }

    // Reads replies and hands them out until `waiting` has its own, the deadline has passed or the
    // session has closed. A frame that has begun is read to its end whatever the deadline: the
    // service writes each frame at once, and leaving one half read would corrupt the stream.
    void readFor(const Pending &waiting, std::chrono::steady_clock::time_point deadline)
    {
        QByteArray payload;
        for (;;) {
            if (!socket.waitReadable(deadline))
                return;
            auto status = socket.readFrame(payload, HighlightFrameLimits::maxReplyFrameBytes);
            if (status != FrameSocket::ReadStatus::Frame) {
                return close(
                    status == FrameSocket::ReadStatus::Oversized
                        ? QStringLiteral("the highlighter sent a frame over its size limit")
                        : QStringLiteral("the highlighter service ended"));
            }
            QString error;
            std::optional<HighlightFrame> frame = decodeHighlightFrame(payload, &error);
            if (!frame)
                return close(QStringLiteral("the highlighter sent a malformed frame: ") + error);
            {
                std::lock_guard guard(lock);
                const quint64 id = requestIdOf(*frame);
                if (abandoned.erase(id))
                    continue;
                auto it = pending.find(id);
                if (it != pending.end() && it->second->take(*frame)) {
                    it->second->done = true;
                    pending.erase(it);
                    if (waiting.done)
                        return;
                    replied.notify_all();
                    continue;
                }
            }
            return close(QStringLiteral("the highlighter answered a request it was not sent"));
        }
    }
};

HighlightServiceConnection::HighlightServiceConnection(QString executable,
                                                       ErrorHandler errorHandler,
                                                       std::chrono::milliseconds timeout)
    : m_executable(std::move(executable)), m_errorHandler(std::move(errorHandler)),
      m_timeout(timeout)
{}

HighlightServiceConnection::HighlightServiceConnection(FrameSocket socket,
                                                       ErrorHandler errorHandler,
                                                       std::chrono::milliseconds timeout)
    : m_errorHandler(std::move(errorHandler)), m_timeout(timeout)
{
    m_session = std::make_shared<Session>();
    m_session->socket = std::move(socket);
}

HighlightServiceConnection::~HighlightServiceConnection() = default;

std::shared_ptr<HighlightServiceConnection::Session>
HighlightServiceConnection::session(QString *error)
{
    std::lock_guard guard(m_mutex);
    if (m_session && !m_session->isClosed())
        return m_session;
    if (m_executable.isEmpty()) {
        *error = m_session ? m_session->closeReason : QStringLiteral("no highlighter service");
        return nullptr;
    }
    // The previous process has ended; its session is dropped here (or by the last caller still
    // holding it) and a new process takes its place.
    m_session.reset();
    m_session = startSession(error);
    return m_session;
}

std::shared_ptr<HighlightServiceConnection::Session>
HighlightServiceConnection::startSession(QString *error)
{
    FrameSocket ours, theirs;
    if (!FrameSocket::makePair(ours, theirs)) {
        *error = QStringLiteral("could not create the highlighter socket");
        return nullptr;
    }
    ServiceProcess process = ServiceProcess::spawn(m_executable, theirs.get());
    if (!process.isValid()) {
        *error = QStringLiteral("could not start the highlighter service at ") + m_executable;
        return nullptr;
    }
    auto session = std::make_shared<Session>();
    session->socket = std::move(ours);
    session->pid = process.pid();
    session->process = std::move(process);
    return session;
}

std::shared_ptr<HighlightServiceConnection::Pending>
HighlightServiceConnection::exchange(const Pending &request, const RequestEncoder &encode,
                                     qsizetype textUnits, QString *error)
{
    const std::chrono::milliseconds timeout =
        m_timeout.count() > 0 ? m_timeout : timeoutFor(textUnits);
    // Nothing reads while no call waits, so a service that ended meanwhile is found when a request
    // cannot be sent to it. It never saw that request, which then goes to a new service.
    for (bool retried = false;; retried = true) {
        std::shared_ptr<Session> s = session(error);
        if (!s)
            return nullptr;
        auto waiting = std::make_shared<Pending>(request);
        quint64 id = 0;
        {
            std::lock_guard guard(s->lock);
            if (s->closed) {
                *error = s->closeReason;
                return nullptr;
            }
            id = s->nextId++;
            s->pending.emplace(id, waiting);
        }
        std::optional<QByteArray> frame = encode(id);
        if (!frame) {
            std::lock_guard guard(s->lock);
            s->pending.erase(id);
            *error = QStringLiteral("the text is too long to highlight");
            return nullptr;
        }
        bool sent = false;
        {
            std::lock_guard guard(s->writeLock);
            sent = s->socket.writeAll(*frame);
        }
        if (!sent) {
            s->close(QStringLiteral("the highlighter service ended"));
            if (!retried && !m_executable.isEmpty())
                continue;
            *error = QStringLiteral("could not send to the highlighter service");
            return nullptr;
        }
        if (!s->await(*waiting, id, timeout, error))
            return nullptr;
        if (!waiting->answered) {
            *error = waiting->error;
            return nullptr;
        }
        // The service clips every token to its text: one outside it means the service is broken,
        // and nothing more it says can be trusted. Checked here, on the caller's thread, rather
        // than while the session is locked for every caller.
        if (waiting->textLength && !tokensInside(waiting->tokens, *waiting->textLength)) {
            *error = QStringLiteral("the highlighter sent tokens outside the text");
            s->close(*error);
            return nullptr;
        }
        return waiting;
    }
}

std::chrono::milliseconds HighlightServiceConnection::timeoutFor(qsizetype textUnits)
{
    return std::chrono::milliseconds(10000) + 2 * UlvoJSContext::timeLimitFor(textUnits);
}

void HighlightServiceConnection::fail(const QString &reason) const
{
    if (m_errorHandler)
        m_errorHandler(reason);
}

void HighlightServiceConnection::runningOperations(RunningOperationsReply reply)
{
    QString error;
    const auto answer = exchange(
        Pending{}, [](quint64 id) { return RunningOperationsFrame{id}.encode(); }, 0, &error);
    if (!answer)
        return fail(error);
    reply(answer->count);
}

void HighlightServiceConnection::highlight(const QString &string, const QString &language,
                                           HighlightReply reply)
{
    Pending request;
    request.textLength = string.size();
    QString error;
    const auto answer = exchange(
        request,
        [&](quint64 id) {
            return HighlightRequestFrame{id, language, string}.encode();
        },
        string.size(), &error);
    if (!answer)
        return fail(error);
    reply(std::move(answer->tokens));
}

void HighlightServiceConnection::terminate()
{
    std::shared_ptr<Session> s;
    {
        std::lock_guard guard(m_mutex);
        if (!m_session || m_session->isClosed())
            return;
        s = m_session;
    }
    std::optional<QByteArray> frame = TerminateFrame{0}.encode();
    std::lock_guard guard(s->writeLock);
    if (frame)
        (void)s->socket.writeAll(*frame);
}

qint64 HighlightServiceConnection::processId() const
{
    std::lock_guard guard(m_mutex);
    return m_session ? m_session->pid.load() : -1;
}

} // namespace ulvo
