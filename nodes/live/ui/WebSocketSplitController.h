#pragma once

#include "graph/NodeResult.h"
#include "graph/RunSession.h"

#include <QPointer>
#include <QSplitter>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QToolButton;

namespace ulvo {

class BrowserConsoleController;
class ManagedEditorController;
class WebSocketSession;
class WebSocketStatusView;

// The window of a WebSocket node's session: the PAYLOAD editor, the control bar (console toggle,
// Send payload, the connection's dot and word, Exit Now) and the console. It connects when it is
// first shown, with the request copy and settings the run handed over, and shows what its
// WebSocketSession reports. When the session ends (the exit condition, Exit Now, the connection
// lost with the option set, or finishSession() from the shell) the node's result is made from
// what the script wrote and handed to `finished`, once. Deleting the window ends an unfinished
// session quietly. Main thread only.
class WebSocketSplitController : public QSplitter
{
    Q_OBJECT

public:
    using Finished = std::function<void(NodeResult)>;

    WebSocketSplitController(SessionStart start, Finished finished, QWidget *parent = nullptr);
    ~WebSocketSplitController() override;

    // Connects now instead of at the first show. Once.
    void startSession();
    // Stop, the window closed, Exit Now.
    void finishSession();
    void sendPayload();
    void collapseOrExpandConsole();

    ManagedEditorController *payloadController() const { return m_payloadController; }
    BrowserConsoleController *consoleController() const { return m_consoleController; }
    WebSocketStatusView *connectionStateView() const { return m_connectionStateView; }
    QLabel *connectionStateLabel() const { return m_connectionStateLabel; }
    QPushButton *sendButton() const { return m_sendButton; }
    QPushButton *exitButton() const { return m_exitButton; }
    WebSocketSession *session() const { return m_session; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeControlBar();
    void connectionChanged(bool connected);
    void sessionFinished(const QString &output);

    SessionStart m_start;
    Finished m_finished;
    ManagedEditorController *m_payloadController = nullptr;
    BrowserConsoleController *m_consoleController = nullptr;
    WebSocketStatusView *m_connectionStateView = nullptr;
    QLabel *m_connectionStateLabel = nullptr;
    QToolButton *m_expandButton = nullptr;
    QPushButton *m_sendButton = nullptr;
    QPushButton *m_exitButton = nullptr;
    WebSocketSession *m_session = nullptr;
    bool m_started = false;
};

} // namespace ulvo
