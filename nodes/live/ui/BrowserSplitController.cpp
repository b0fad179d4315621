/*
 * Runs one browser session in a vertical splitter. startSession() evaluates the exit script and
 * asks the controller to load the request; the controller reports back through the delegate
 * methods, and browserDidRecord() puts the recorded event to the script's exit function. A true
 * answer from the script and a call to finish() both lead to end(), which turns the chosen
 * response into the node's result and hands it to the callback. Two flags steer this: m_started
 * lets the session start once, and m_ended, set first in end(), turns later delegate calls, log
 * writes and navigation into no-ops.
 */
#include "nodes/live/ui/BrowserSplitController.h"

#include "graph/NodeError.h"
#include "graph/Project.h"
#include "nodes/live/BrowserController.h"
#include "nodes/live/BrowserNode.h"
#include "nodes/live/ExitConditionScript.h"
#include "nodes/live/ui/BrowserConsoleController.h"
#include "nodes/live/ui/SessionControlBar.h"
#include "platform/webview/WebEngine.h"
#include "platform/webview/ui/WebEngineView.h"
#include "records/GlobalSettings.h"
#include "records/UlvoRequest.h"
#include "transfer/UlvoRequestTransfer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QToolButton>

#include <stdexcept>

namespace ulvo {

namespace {

// One key serves all session windows, so a layout dragged in one is what the next window opens
// with, whichever node it belongs to.
const QString splitStateKey = QStringLiteral("BrowserSplitController/split");

QPushButton *borderlessButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setFlat(true);
    button->setFixedWidth(28);
    return button;
}

} // namespace

BrowserSplitController::BrowserSplitController(SessionStart start,
                                               std::unique_ptr<webview::WebEngine> engine,
                                               Finished finished, QWidget *parent)
    : QSplitter(Qt::Vertical, parent), m_start(std::move(start)), m_finished(std::move(finished)),
      m_engine(std::move(engine))
{
    setObjectName(QStringLiteral("BrowserSplitController"));
    setHandleWidth(1);
    setMinimumSize(800, 600);

    // The script gets a raw pointer to the context that m_start holds. m_start is declared before
    // m_script and so is destroyed after it; keep that order in the class.
    m_script = std::make_unique<ExitConditionScript>(m_start.context.get());
    installLogFunction();

    m_browserController = new BrowserController(*m_engine, this);
    m_browserController->setDelegate(this);
    m_webView = new webview::WebEngineView(m_engine.get());
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->setMinimumSize(200, 200);
    m_consoleController = new BrowserConsoleController;
    addWidget(m_webView);
    addWidget(makeBar());
    addWidget(m_consoleController);
    // Only the console gives way entirely.
    setCollapsible(0, false);
    setCollapsible(1, false);
    setCollapsible(2, true);
    setStretchFactor(0, 1);
    setStretchFactor(2, 0);
    // Restored only after the three panes are in place, since saved sizes are matched to panes by
    // index. With nothing saved yet the array is empty, restoreState() returns false and the
    // default sizes stand.
    restoreState(QSettings().value(splitStateKey).toByteArray());
    connect(this, &QSplitter::splitterMoved, this,
            [this] { QSettings().setValue(splitStateKey, saveState()); });
}

// Child widgets are otherwise deleted by the base class destructor, which runs after this class's
// members are gone. The view and the controller would then outlive m_engine, so they are deleted
// by hand while it still exists.
BrowserSplitController::~BrowserSplitController()
{
    // Both refer to the engine, which goes with this object's members.
    delete m_webView;
    delete m_browserController;
}

// The returned window has no parent, so the caller owns it, and null has to be expected. On
// failure `finished` runs before this returns, so whatever it uses must be ready when create() is
// called.
BrowserSplitController *BrowserSplitController::create(const SessionStart &start, Finished finished)
{
    const webview::WebEngineOptions options =
        BrowserController::engineOptions(start.request.get(), *GlobalSettings::shared().options());
    QString error;
    std::unique_ptr<webview::WebEngine> engine = webview::createWebEngine(options, &error);
    if (!engine) {
        NodeResult result;
        result.status = TriggerStatus::Error;
        result.errors.append(NodeIssue::wrappedError(std::runtime_error(
            (QStringLiteral("The browser session cannot open. ") + error).toStdString())));
        finished(std::move(result));
        return nullptr;
    }
    return new BrowserSplitController(start, std::move(engine), std::move(finished));
}

QWidget *BrowserSplitController::makeBar()
{
    const SessionControlBar controls =
        SessionControlBar::make(QStringLiteral("Show or hide the console"));
    m_expandButton = controls.expandButton;
    connect(m_expandButton, &QToolButton::clicked, this,
            &BrowserSplitController::collapseOrExpandConsole);
    m_exitButton = controls.exitButton;
    connect(m_exitButton, &QPushButton::clicked, this, &BrowserSplitController::finish);

    QLabel *notice =
        SessionControlBar::makeStatusLabel(QStringLiteral("Waiting for exit condition"), 13);
    notice->setObjectName(QStringLiteral("waitingLabel"));

    m_loadingIndicator = new QProgressBar;
    m_loadingIndicator->setObjectName(QStringLiteral("loadingIndicator"));
    // No range: the bar shows activity, not progress.
    m_loadingIndicator->setRange(0, 0);
    m_loadingIndicator->setTextVisible(false);
    m_loadingIndicator->setFixedSize(48, 12);
    m_loadingIndicator->hide();

    m_backButton = borderlessButton(QStringLiteral("◀"), QStringLiteral("backButton"));
    connect(m_backButton, &QPushButton::clicked, this, &BrowserSplitController::navBack);
    m_forwardButton = borderlessButton(QStringLiteral("▶"), QStringLiteral("forwardButton"));
    connect(m_forwardButton, &QPushButton::clicked, this, &BrowserSplitController::navForward);

    QHBoxLayout *layout = controls.layout;
    layout->addWidget(notice);
    layout->addStretch(1);
    layout->addWidget(m_loadingIndicator);
    layout->addWidget(m_backButton);
    layout->addWidget(m_forwardButton);
    controls.finish();

    // In the window that holds the session, whichever of its parts has the focus.
    auto *exit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    exit->setContext(Qt::WindowShortcut);
    connect(exit, &QShortcut::activated, this, &BrowserSplitController::finish);
    return controls.bar;
}

// The lambda uses m_consoleController, which the constructor creates only after this call. That
// works because the script is not evaluated until startSession().
void BrowserSplitController::installLogFunction()
{
    JsContext &context = m_script->context();
    // The context goes with this window, so the function never outlives it.
    JsValue log = context.makeFunction(
        QStringLiteral("log"), [this](JsContext &context, const std::vector<JsValue> &arguments) {
            // Only the first argument is written: log("a", "b") gives a. Strings go out as they
            // are and other values as JSON, so log({n: 1}) gives {"n":1}. A circular object makes
            // stringify throw, and the text is then undefined.
            const JsValue value = arguments.empty() ? context.makeUndefined() : arguments.front();
            if (value.isString()) {
                appendLog(value.toString());
            } else {
                const JsValue stringify =
                    context.global(QStringLiteral("JSON")).property(QStringLiteral("stringify"));
                const auto text =
                    stringify.isFunction() ? stringify.call({value}) : JsResult<JsValue>(JsValue());
                appendLog(text && text->isValid() ? text->toString()
                                                  : QStringLiteral("undefined\n"));
            }
            return JsResult<JsValue>(context.makeUndefined());
        });
    m_script->setConsoleLog(log);
    context.setGlobal(QStringLiteral("out"), log);
}

void BrowserSplitController::appendLog(const QString &text)
{
    if (m_ended)
        return;
    // The script gets addresses whole and may log them: the console and the node's Log still
    // never show their passwords.
    const QString shown = withMaskedPasswords(text);
    m_log.append(shown);
    m_consoleController->append(shown);
}

void BrowserSplitController::appendScriptError(const JsError &error)
{
    m_consoleController->appendError(withMaskedPasswords(ExitConditionScript::errorText(error)));
}

void BrowserSplitController::showEvent(QShowEvent *event)
{
    QSplitter::showEvent(event);
    startSession();
}

void BrowserSplitController::startSession()
{
    if (std::exchange(m_started, true))
        return;
    // m_started is already set, so no second attempt follows. The window stays open with the
    // message, and finish() can still end the session, with an empty address if the request is
    // missing.
    if (!m_start.request || !m_start.project) {
        m_consoleController->appendError(QStringLiteral("* Error: The run handed no request"));
        return;
    }
    // The run already refused a script that fails to evaluate; what it throws now is its own.
    const auto evaluated = m_script->evaluate(m_start.exitCondition);
    if (!evaluated && evaluated.error().terminated)
        appendScriptError(evaluated.error());
    // A session that ended while the script was being evaluated must not load a page.
    if (m_ended)
        return;
    m_browserController->loadBrowserRequest(m_start.request, m_start.project);
}

void BrowserSplitController::setCurrentResponse(const BrowserResponse &response)
{
    if (!m_ended)
        m_currentResponse = response;
}

// Asks the script whether this event ends the session. Missing values still fill their places, so
// the argument order holds: no method or body becomes an empty string, no status becomes -1.
void BrowserSplitController::browserDidRecord(const BrowserResponse &response)
{
    if (m_ended)
        return;
    // Keyed by name, so when two cookies share one the later wins: sid=a for one path followed by
    // sid=b for another reaches the script as sid=b alone.
    QMap<QString, QString> cookies;
    for (const Cookie &cookie : response.cookies)
        cookies.insert(cookie.name, cookie.value);

    JsContext &context = m_script->context();
    const auto object = [&context](const QMap<QString, QString> &map) {
        JsValue value = context.makeObject();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            value.setProperty(it.key(), context.makeString(it.value()));
        return value;
    };
    // The address as the page has it, password included, so a script can compare it; what the
    // script logs is masked on its way to the console.
    const auto done = m_script->callExit({
        context.makeString(response.method.value_or(QString())),
        context.makeString(response.location.toString()),
        context.makeNumber(response.statusCode.value_or(-1)),
        context.makeString(response.body.value_or(QString())),
        object(response.headers),
        object(cookies),
    });
    if (!done) {
        // A script that throws says no; one that runs out of time is stopped and says so.
        if (done.error().terminated)
            appendScriptError(done.error());
        return;
    }
    if (done.value())
        end(response);
}

void BrowserSplitController::browserDidFail(const QString &message)
{
    if (!m_ended)
        m_consoleController->appendError(message);
}

// end() hides the indicator itself; the guard keeps a late report from showing it again.
void BrowserSplitController::setLoading(bool loading)
{
    if (!m_ended)
        m_loadingIndicator->setVisible(loading);
}

void BrowserSplitController::finish()
{
    if (m_ended)
        return;
    const QList<BrowserResponse> &responses = m_browserController->responses();
    // The search runs from the newest event back: after body A, body B and then a request, body B
    // is chosen.
    const auto body = std::find_if(responses.crbegin(), responses.crend(), [](const auto &event) {
        return event.type == BrowserResponseType::body;
    });
    BrowserResponse response;
    if (body != responses.crend()) {
        response = *body;
    } else if (m_currentResponse) {
        response = *m_currentResponse;
    } else {
        // Nothing was recorded yet: the session still ends, with the address it was to load.
        response.location = m_start.request ? m_start.request->url() : QUrl();
        response.type = BrowserResponseType::request;
    }
    response.cookies = m_browserController->receivedCookies();
    response.log = m_log.text();
    end(std::move(response));
}

void BrowserSplitController::end(BrowserResponse response)
{
    // The flag is set before stop(), so whatever the controller reports while stopping is dropped
    // by the delegate methods, and a second call returns at once.
    if (std::exchange(m_ended, true))
        return;
    m_browserController->stop();
    m_loadingIndicator->hide();
    const auto node = std::dynamic_pointer_cast<BrowserNode>(m_start.node);
    // A node of another kind or a missing project leaves the default result, which is still
    // delivered, so the callback is not left waiting.
    NodeResult result;
    if (node && m_start.project)
        result = node->deferredResult(response, *m_start.project);
    // The callback is moved out of the member before it runs, so it is called once at most and
    // what it captured is released afterwards. Nothing below it touches this object; keep it the
    // last step.
    if (m_finished)
        std::exchange(m_finished, nullptr)(std::move(result));
}

void BrowserSplitController::navBack()
{
    if (!m_ended && m_engine->canGoBack())
        m_engine->goBack();
}

void BrowserSplitController::navForward()
{
    if (!m_ended && m_engine->canGoForward())
        m_engine->goForward();
}

void BrowserSplitController::collapseOrExpandConsole()
{
    // isHidden() tells whether the console itself was hidden. isVisible() is also false while the
    // window is not shown, and the toggle would then show a console that was never hidden.
    m_consoleController->setVisible(m_consoleController->isHidden());
}

} // namespace ulvo
