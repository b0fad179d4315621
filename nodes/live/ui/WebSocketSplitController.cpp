/*
 * Builds a session window as a vertical splitter and ties it to one WebSocketSession. The
 * constructor creates the widgets and the session but opens no connection; that waits for
 * startSession(), which the first show calls. Buttons and shortcuts lead through this class's
 * slots into the session, and the session's signals come back to the console, the connection dot
 * and label, and at the end to sessionFinished(). There the output text becomes a NodeResult and
 * goes to the callback given at construction.
 */
#include "nodes/live/ui/WebSocketSplitController.h"

#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorController.h"
#include "graph/Project.h"
#include "nodes/live/WebSocketNode.h"
#include "nodes/live/WebSocketSession.h"
#include "nodes/live/ui/BrowserConsoleController.h"
#include "nodes/live/ui/SessionControlBar.h"
#include "nodes/live/ui/WebSocketStatusView.h"
#include "records/UlvoRequest.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QToolButton>

namespace ulvo {

namespace {

// One key serves all windows of this class, so a new window opens with the layout that was dragged
// last.
const QString webSocketSplitKey = QStringLiteral("WebSocketSplitController/split");

EditorToolbarOptions payloadEditorOptions()
{
    EditorToolbarOptions options;
    options.label = QStringLiteral("PAYLOAD");
    options.options = {EditorToolbarOption::language, EditorToolbarOption::encoding};
    options.setFlags = {OptionFlag::wrap, OptionFlag::autoPair};
    options.enabledFlags = {OptionFlag::wrap, OptionFlag::autoPair};
    return options;
}

} // namespace

WebSocketSplitController::WebSocketSplitController(SessionStart start, Finished finished,
                                                   QWidget *parent)
    : QSplitter(Qt::Vertical, parent), m_start(std::move(start)), m_finished(std::move(finished))
{
    setObjectName(QStringLiteral("WebSocketSplitController"));
    setHandleWidth(1);
    setMinimumSize(800, 600);

    m_payloadController = new ManagedEditorController(payloadEditorOptions(), true);
    m_payloadController->setObjectName(QStringLiteral("payloadController"));
    m_payloadController->load(Document(DocumentLang::Text, QString(), StringEncoding::utf8));
    m_consoleController = new BrowserConsoleController;
    addWidget(m_payloadController);
    addWidget(makeControlBar());
    addWidget(m_consoleController);
    // The indexes follow the addWidget() order above: 0 is the payload editor, 1 the control bar,
    // 2 the console. The bar gets no stretch factor, so extra height goes to the two panes around
    // it. Adding a widget in between means renumbering these calls.
    setCollapsible(0, true);
    setCollapsible(1, false);
    setCollapsible(2, false);
    setStretchFactor(0, 1);
    setStretchFactor(2, 1);
    // This has to come after the widgets are added, because the saved sizes are applied to the
    // panes that exist. With nothing saved yet the byte array is empty, restoreState() rejects it
    // and the defaults stay.
    restoreState(QSettings().value(webSocketSplitKey).toByteArray());
    connect(this, &QSplitter::splitterMoved, this,
            [this] { QSettings().setValue(webSocketSplitKey, saveState()); });

    m_session = new WebSocketSession(m_start.exitCondition, m_start.context.get(), this);
    connect(m_session, &WebSocketSession::consoleLine, m_consoleController,
            &BrowserConsoleController::append);
    connect(m_session, &WebSocketSession::errorLine, m_consoleController,
            &BrowserConsoleController::appendError);
    connect(m_session, &WebSocketSession::connectionChanged, this,
            &WebSocketSplitController::connectionChanged);
    connect(m_session, &WebSocketSession::finished, this,
            &WebSocketSplitController::sessionFinished);
}

WebSocketSplitController::~WebSocketSplitController() = default;

// Runs before the constructor creates m_session, so the buttons are connected to this window's own
// slots, which use the session only when they are called.
QWidget *WebSocketSplitController::makeControlBar()
{
    const SessionControlBar controls =
        SessionControlBar::make(QStringLiteral("Show or hide the payload editor"));
    m_expandButton = controls.expandButton;
    connect(m_expandButton, &QToolButton::clicked, this,
            &WebSocketSplitController::collapseOrExpandConsole);
    m_exitButton = controls.exitButton;
    connect(m_exitButton, &QPushButton::clicked, this, &WebSocketSplitController::finishSession);

    m_sendButton = new QPushButton(QStringLiteral("Send payload (Ctrl+R)"));
    m_sendButton->setObjectName(QStringLiteral("sendPayloadButton"));
    connect(m_sendButton, &QPushButton::clicked, this, &WebSocketSplitController::sendPayload);

    m_connectionStateView = new WebSocketStatusView;
    // The starting word matches the starting state of WebSocketStatusView, so dot and label agree
    // before the first connectionChanged().
    m_connectionStateLabel = SessionControlBar::makeStatusLabel(QStringLiteral("Disconnected"), 14);
    m_connectionStateLabel->setObjectName(QStringLiteral("connectionStateLabel"));

    QHBoxLayout *layout = controls.layout;
    layout->addWidget(m_sendButton);
    layout->addSpacing(10);
    layout->addWidget(m_connectionStateView);
    layout->addWidget(m_connectionStateLabel);
    layout->addStretch(1);
    controls.finish();

    // In the window that holds the session, whichever of its parts has the focus.
    auto *send = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    send->setContext(Qt::WindowShortcut);
    connect(send, &QShortcut::activated, this, &WebSocketSplitController::sendPayload);
    auto *exit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    exit->setContext(Qt::WindowShortcut);
    connect(exit, &QShortcut::activated, this, &WebSocketSplitController::finishSession);
    return controls.bar;
}

// Runs at every show, also after the window was hidden. The focus returns to the payload editor
// each time, while startSession() lets only the first call through.
void WebSocketSplitController::showEvent(QShowEvent *event)
{
    QSplitter::showEvent(event);
    m_payloadController->textView()->setFocus();
    startSession();
}

void WebSocketSplitController::startSession()
{
    // std::exchange() returns the old value: the first call gets false and goes on, later calls
    // get true and leave. The flag is set before the request is checked, so a missing request is
    // reported once and not tried again.
    if (std::exchange(m_started, true))
        return;
    if (!m_start.request) {
        m_consoleController->appendError(QStringLiteral("* Error: The run handed no request"));
        return;
    }
    m_session->open(*m_start.request, WebSocketSession::settingsFrom(*m_start.request));
}

// Only asks the session to end. The result takes the same way as for any other ending, through the
// session's finished signal to sessionFinished().
void WebSocketSplitController::finishSession()
{
    m_session->finish();
}

// The document is taken from the editor at each call, so edits made between two sends go out with
// the second.
void WebSocketSplitController::sendPayload()
{
    m_session->sendPayload(m_payloadController->currentDocument());
}

// Toggles the payload editor; the console stays as it is. isHidden() tells whether the editor
// itself was hidden, whereas isVisible() would also be false while the whole window is not shown.
void WebSocketSplitController::collapseOrExpandConsole()
{
    m_payloadController->setVisible(m_payloadController->isHidden());
}

void WebSocketSplitController::connectionChanged(bool connected)
{
    m_connectionStateView->setState(connected ? WebSocketStatusView::WebSocketState::connected
                                              : WebSocketStatusView::WebSocketState::disconnected);
    m_connectionStateLabel->setText(connected ? QStringLiteral("Connected")
                                              : QStringLiteral("Disconnected"));
}

void WebSocketSplitController::sessionFinished(const QString &output)
{
    const auto node = std::dynamic_pointer_cast<WebSocketNode>(m_start.node);
    if (!m_finished)
        return;
    NodeResult result;
    // Without a WebSocketNode or a project the result stays empty but is still handed over, so the
    // receiver learns that the session ended.
    if (node && m_start.project)
        result = node->deferredResult(*m_start.project, output);
    // The member is emptied before the callback runs, so a second finished signal, even one raised
    // during the call, stops at the check above. The callback itself lives in a temporary for the
    // length of the call and does not depend on the member.
    std::exchange(m_finished, nullptr)(std::move(result));
}

} // namespace ulvo
