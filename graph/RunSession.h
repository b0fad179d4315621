#pragma once

#include "base/Error.h"
#include "platform/text/AttributedText.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace ulvo {

class Node;
class OptionHolder;
class PayloadType;
class Port;
class Project;
class RunDelegate;
class UlvoRequest;
namespace UlvoCtx {
struct ManifestEntry;
}

// What a Browser or WebSocket node hands over when its run asks for its session window.
struct SessionStart
{
    bool isWebSocket = false;
    std::shared_ptr<Node> node;
    std::shared_ptr<Project> project;
    QString exitCondition;
    // The node's variable context, copied off the runner's thread.
    std::shared_ptr<const UlvoCtx::ManifestEntry> context;
    // A copy of the request the node opens the session with, its options included: the
    // session changes nothing that the upstream payload carries.
    std::shared_ptr<const UlvoRequest> request;
};

// One run as the main thread sees it. Give `delegate()` to the run's ProjectRunner (which holds
// it weakly) and connect to the signals: every report the runner or a node makes on the runner's
// thread is copied there and emitted here on the main thread, in report order. A session serves
// one run; delete it to drop the reports still on their way (a replaced run, a closed window).
//
//     auto *session = new RunSession(this);
//     connect(session, &RunSession::issuePrinted, output, &Output::printIssue);
//     auto runner = std::make_shared<ProjectRunner>(project, session->delegate());
//     runner->start();
//
// At the end of the run the project's message bus is emptied (on the runner's thread, once the
// runner no longer reads it: what it holds, response bodies included, can go), runDidFinish() is
// emitted and then the run's status line through statusTextChanged(). While the output pane
// reports it is still waiting to show something, a "laying out" line stands instead, its seconds
// still counting, and the status line follows once the output shows: a run takes until the user
// can see what it printed. Nothing here waits for the main thread, so cancelling and joining a
// run from the main thread cannot deadlock.
class RunSession final : public QObject
{
    Q_OBJECT

public:
    // Seconds on a monotonic clock; tests hand in their own.
    using Clock = std::function<double()>;

    explicit RunSession(QObject *parent = nullptr);
    ~RunSession() override;

    // The delegate to hand to the run's ProjectRunner; its operations may be called from any
    // thread.
    std::shared_ptr<RunDelegate> delegate() const;
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // "Finished", a tab and the seconds with two decimals, with a right tab stop at 280 points.
    static AttributedText statusLine(double seconds);
    // The same while what the run printed is still being laid out: "Laying out the output…".
    static AttributedText layingOutLine(double seconds);

    // The output pane waits for something of this run to show (a big body still being laid
    // out). Once the run has finished, the status line says so, its seconds counting, until it
    // is shown.
    void setOutputPending(bool pending);

signals:
    void runWillStart();
    // A percentage from 0 to 100 that grows during the run.
    void runProgress(double percent);
    // A line for the window's status area: a node's summary of what it does, and at the end of
    // the run its status line (only for a run whose start was reported).
    void statusTextChanged(const AttributedText &text);
    void issuePrinted(const QString &message, ErrorLevel level, const std::shared_ptr<Node> &node);
    // What reached an Out node, with its print options (null: every switch on).
    void messagePrinted(const std::shared_ptr<const PayloadType> &payload,
                        const std::shared_ptr<Port> &source,
                        const std::shared_ptr<const OptionHolder> &options);
    // A Browser or WebSocket node waits for its window.
    void sessionWindowRequested(const SessionStart &start);
    void runDidFinish();

private:
    class Relay;

    void started();
    void finished();
    // The line for a finished run: laying out (and counting) while the output is pending.
    void showFinishedStatus();

    std::shared_ptr<Relay> m_relay;
    Clock m_clock;
    std::optional<double> m_startedAt;
    bool m_finished = false;
    bool m_outputPending = false;
    // The last line a node showed, which the status area shows again when a wait ends.
    AttributedText m_status;
    bool m_waiting = false;
    // Counts the seconds on the status line while a finished run's output is laid out.
    QTimer *m_ticker;
};

} // namespace ulvo
