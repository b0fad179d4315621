#include "graph/RunSession.h"

#include "graph/MessageBus.h"
#include "graph/Project.h"
#include "graph/RunDelegate.h"
#include "platform/markdown/AttributedStringBuilder.h"
#include "records/ManifestEntry.h"
#include "records/UlvoRequest.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTextBlockFormat>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <utility>

namespace ulvo {

namespace {
// Often enough for the hundredths on the status line to look like a running clock.
constexpr int tickMilliseconds = 50;

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

// The delegate the runner holds. Its calls arrive on the runner's thread (or, for an issue the
// window adds, on the main thread); each copies what it needs and queues it for the session.
class RunSession::Relay final : public RunDelegate
{
public:
    explicit Relay(RunSession *session) : m_session(session) {}

    void runWillStart(Project &) override
    {
        post([](RunSession &session) { session.started(); });
    }
    void runProgress(double percent) override
    {
        post([percent](RunSession &session) { emit session.runProgress(percent); });
    }
    void showStatus(const AttributedText &status) override
    {
        post([status](RunSession &session) {
            session.m_status = status;
            if (!session.m_waiting)
                emit session.statusTextChanged(status);
        });
    }
    void showWaiting(const AttributedText &reason) override
    {
        post([reason](RunSession &session) {
            session.m_waiting = true;
            emit session.statusTextChanged(reason);
        });
    }
    void endWaiting() override
    {
        post([](RunSession &session) {
            session.m_waiting = false;
            emit session.statusTextChanged(session.m_status);
        });
    }
    void printIssue(const QString &message, ErrorLevel level, const std::shared_ptr<Node> &node,
                    const std::optional<IssueDetails> &) override
    {
        post([message, level, node](RunSession &session) {
            emit session.issuePrinted(message, level, node);
        });
    }
    void printMessage(const std::shared_ptr<const PayloadType> &payload,
                      const std::shared_ptr<Port> &source,
                      const std::shared_ptr<const OptionHolder> &options) override
    {
        post([payload, source, options](RunSession &session) {
            emit session.messagePrinted(payload, source, options);
        });
    }
    void runDidFinish(Project &project, RunDelegate *) override
    {
        // The runner is done with the bus, and what the run printed was copied off it.
        project.messageBus().clear();
        post([](RunSession &session) { session.finished(); });
    }
    void openSessionWindow(bool isWebSocket, const std::shared_ptr<Node> &node, Project &project,
                           const UlvoRequest &request, const QString &exitCondition,
                           const UlvoCtx::ManifestEntry *context) override
    {
        SessionStart start{isWebSocket,
                           node,
                           project.shared_from_this(),
                           exitCondition,
                           context ? std::make_shared<const UlvoCtx::ManifestEntry>(*context)
                                   : nullptr,
                           request.copy()};
        post([start = std::move(start)](RunSession &session) {
            emit session.sessionWindowRequested(start);
        });
    }

private:
    // Runs `report` on the main thread with the session, unless the session is gone by then.
    template <typename Report> void post(Report &&report)
    {
        // The application object outlives every session, so queuing on it never races with a
        // session being deleted; the QPointer is tested where it is used, on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [session = m_session, report = std::forward<Report>(report)] {
                if (session)
                    report(*session);
            },
            Qt::QueuedConnection);
    }

    // Set on the main thread before the runner exists; the runner's thread only copies it (an
    // atomic reference count), and only the main thread dereferences it.
    const QPointer<RunSession> m_session;
};

RunSession::RunSession(QObject *parent)
    : QObject(parent), m_relay(std::make_shared<Relay>(this)), m_clock(steadySeconds),
      m_ticker(new QTimer(this))
{
    m_ticker->setInterval(tickMilliseconds);
    connect(m_ticker, &QTimer::timeout, this, &RunSession::showFinishedStatus);
}

RunSession::~RunSession() = default;

std::shared_ptr<RunDelegate> RunSession::delegate() const
{
    return m_relay;
}

void RunSession::started()
{
    m_startedAt = m_clock();
    m_finished = false;
    emit runWillStart();
}

void RunSession::finished()
{
    emit runDidFinish();
    // A report of the end of a run that never started has no status line.
    if (!m_startedAt || m_finished)
        return;
    m_finished = true;
    showFinishedStatus();
}

void RunSession::setOutputPending(bool pending)
{
    if (pending == m_outputPending)
        return;
    m_outputPending = pending;
    if (m_finished)
        showFinishedStatus();
}

void RunSession::showFinishedStatus()
{
    if (!m_outputPending) {
        m_ticker->stop();
        emit statusTextChanged(statusLine(m_clock() - *m_startedAt));
        return;
    }
    if (!m_ticker->isActive())
        m_ticker->start();
    emit statusTextChanged(layingOutLine(m_clock() - *m_startedAt));
}

namespace {
AttributedText statusWithSeconds(const QString &text, double seconds)
{
    QTextBlockFormat paragraph;
    paragraph.setTabPositions({QTextOption::Tab(280, QTextOption::RightTab)});
    AttributedStringBuilder builder;
    builder.text(text + QStringLiteral("\t%1s").arg(std::abs(seconds), 0, 'f', 2),
                 {AttributedStringBuilder::Attribute::paragraphStyle(paragraph)});
    return builder.masterAttributedString();
}
} // namespace

AttributedText RunSession::statusLine(double seconds)
{
    return statusWithSeconds(QStringLiteral("Finished"), seconds);
}

AttributedText RunSession::layingOutLine(double seconds)
{
    return statusWithSeconds(QStringLiteral("Laying out the output\u2026"), seconds);
}

} // namespace ulvo
