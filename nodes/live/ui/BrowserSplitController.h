#pragma once

#include "graph/NodeResult.h"
#include "graph/RunSession.h"
#include "nodes/live/BrowserResponse.h"
#include "nodes/live/ExitConditionLog.h"

#include <QSplitter>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace ulvo {

class BrowserConsoleController;
class BrowserController;
class ExitConditionScript;
struct JsError;

namespace webview {
class WebEngine;
}

// The window of a Browser node's session: the page on top, the bar (console toggle, the waiting
// notice, the loading indicator, Back, Forward, Exit Now with Ctrl+E) and the console. It loads
// the request when it is first shown and runs the exit condition's `exit(method, url, status,
// body, headers, cookies)` after every event the page records, with the address as the page has
// it; the script's `console.log` and `out` write to the console and the session's log, where the
// password of any address is masked.
//
// The session ends once: `exit` answering true (that event is the result), or finish() (Exit
// Now, Ctrl+E, the window closed, Stop: the last page text, else the last event, with every
// cookie received and the log). The node's result is handed to `finished` and nothing the page
// does afterwards reaches the script. Deleting the window ends an unfinished session quietly.
// Main thread only.
class BrowserSplitController : public QSplitter, public BrowserDelegate
{
    Q_OBJECT

public:
    using Finished = std::function<void(NodeResult)>;

    // The window over an engine made for this session, which it owns.
    BrowserSplitController(SessionStart start, std::unique_ptr<webview::WebEngine> engine,
                           Finished finished, QWidget *parent = nullptr);
    ~BrowserSplitController() override;

    // Makes the session's engine (BrowserController::engineOptions under the application's
    // settings) and the window over it. Where web views cannot be shown (no display), no window:
    // `finished` has then been given the node's result, a Fatal issue that says why.
    static BrowserSplitController *create(const SessionStart &start, Finished finished);

    // Loads the request now instead of at the first show. Once.
    void startSession();
    // Exit Now, Stop, the window closed.
    void finish();
    void navBack();
    void navForward();
    void collapseOrExpandConsole();

    std::optional<BrowserResponse> currentResponse() const override { return m_currentResponse; }
    void setCurrentResponse(const BrowserResponse &response) override;
    void browserDidRecord(const BrowserResponse &response) override;
    void browserDidFail(const QString &message) override;
    void setLoading(bool loading) override;

    BrowserController *browserController() const { return m_browserController; }
    BrowserConsoleController *consoleController() const { return m_consoleController; }
    webview::WebEngine *engine() const { return m_engine.get(); }
    QWidget *webView() const { return m_webView; }
    QProgressBar *loadingIndicator() const { return m_loadingIndicator; }
    QToolButton *expandButton() const { return m_expandButton; }
    QPushButton *backButton() const { return m_backButton; }
    QPushButton *forwardButton() const { return m_forwardButton; }
    QPushButton *exitButton() const { return m_exitButton; }
    QString currentLog() const { return m_log.text(); }
    bool isEnded() const { return m_ended; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeBar();
    void installLogFunction();
    void appendLog(const QString &text);
    void appendScriptError(const JsError &error);
    void end(BrowserResponse response);

    SessionStart m_start;
    Finished m_finished;
    std::unique_ptr<webview::WebEngine> m_engine;
    std::unique_ptr<ExitConditionScript> m_script;
    BrowserController *m_browserController = nullptr;
    BrowserConsoleController *m_consoleController = nullptr;
    QWidget *m_webView = nullptr;
    QProgressBar *m_loadingIndicator = nullptr;
    QToolButton *m_expandButton = nullptr;
    QPushButton *m_backButton = nullptr;
    QPushButton *m_forwardButton = nullptr;
    QPushButton *m_exitButton = nullptr;
    std::optional<BrowserResponse> m_currentResponse;
    ExitConditionLog m_log;
    bool m_started = false;
    bool m_ended = false;
};

} // namespace ulvo
