#pragma once

#include "graph/NodeResult.h"
#include "graph/RunSession.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace ulvo {

// A session window's controller, as the document window's container sees it.
class DeferrableController
{
public:
    virtual ~DeferrableController() = default;
    // The window or sheet content. The container shows it and owns it from then on: it is
    // deleted with the session window, before the controller, which must not touch it after.
    virtual QWidget *widget() = 0;
    // Ends the session (Stop, its window closed): the controller reports its result through the
    // callback it was made with, and it does so exactly once however often this is called.
    virtual void endSession() = 0;
};

// The families of live nodes register how their session windows are made; the shell looks them
// up when a run pauses for one. Main thread only.
class SessionWindows
{
public:
    // `finished` hands the session's result back to the waiting run.
    using Finished = std::function<void(NodeResult)>;
    using Factory = std::function<std::unique_ptr<DeferrableController>(const SessionStart &,
                                                                        Finished finished)>;

    static void registerFactory(bool isWebSocket, Factory factory);
    // Nothing when no family offers that kind of session.
    static std::unique_ptr<DeferrableController> make(const SessionStart &start, Finished finished);
};

} // namespace ulvo
