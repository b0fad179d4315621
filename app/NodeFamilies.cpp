#include "app/NodeFamilies.h"

#include "app/SessionWindows.h"

#include "nodes/data/DataNodeKinds.h"
#include "nodes/data/ui/DataPanels.h"
#include "nodes/live/LiveNodeKinds.h"
#include "nodes/live/ui/BrowserSplitController.h"
#include "nodes/live/ui/LivePanels.h"
#include "nodes/live/ui/WebSocketSplitController.h"
#include "nodes/request/RequestNodeKinds.h"
#include "nodes/request/ui/RequestPanels.h"
#include "nodes/transform/TransformNodeKinds.h"
#include "nodes/transform/ui/TransformPanels.h"
#include "transfer/ClientNode.h"
#include "transfer/ui/TransferPanels.h"

#include <QPointer>

namespace ulvo {

namespace {

// A WebSocket session window as the container ends it. The container owns the window once it
// shows it; this only asks it to finish while it exists.
class WebSocketSessionWindow final : public DeferrableController
{
public:
    explicit WebSocketSessionWindow(WebSocketSplitController *window) : m_window(window) {}
    ~WebSocketSessionWindow() override
    {
        // Never shown: nobody else owns it.
        if (m_window && !m_window->parent())
            delete m_window;
    }
    QWidget *widget() override { return m_window; }
    void endSession() override
    {
        if (m_window)
            m_window->finishSession();
    }

private:
    QPointer<WebSocketSplitController> m_window;
};

// A Browser session window as the container ends it; owned like the WebSocket one.
class BrowserSessionWindow final : public DeferrableController
{
public:
    explicit BrowserSessionWindow(BrowserSplitController *window) : m_window(window) {}
    ~BrowserSessionWindow() override
    {
        if (m_window && !m_window->parent())
            delete m_window;
    }
    QWidget *widget() override { return m_window; }
    void endSession() override
    {
        if (m_window)
            m_window->finish();
    }

private:
    QPointer<BrowserSplitController> m_window;
};

} // namespace

void registerNodeFamilies()
{
    registerTransformNodeKinds();
    registerTransformPanels();
    registerDataNodeKinds();
    registerDataPanels();
    registerRequestNodeKinds();
    registerRequestPanels();
    ClientNode::registerKind();
    registerTransferPanels();
    registerLiveNodeKinds();
    registerLivePanels();
    SessionWindows::registerFactory(
        true, [](const SessionStart &start, SessionWindows::Finished finished) {
            return std::make_unique<WebSocketSessionWindow>(
                new WebSocketSplitController(start, std::move(finished)));
        });
    // Without a display no window opens: the node's result then says why.
    SessionWindows::registerFactory(
        false,
        [](const SessionStart &start,
           SessionWindows::Finished finished) -> std::unique_ptr<DeferrableController> {
            auto *window = BrowserSplitController::create(start, std::move(finished));
            if (!window)
                return nullptr;
            return std::make_unique<BrowserSessionWindow>(window);
        });
}

} // namespace ulvo
