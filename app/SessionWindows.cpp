/*
 * Keeps one factory for each kind of session, WebSocket or not, and calls the matching one to make
 * a controller.
 */
#include "app/SessionWindows.h"

#include <QHash>

namespace ulvo {

namespace {
QHash<bool, SessionWindows::Factory> &factories()
{
    static QHash<bool, SessionWindows::Factory> registered;
    return registered;
}
} // namespace

void SessionWindows::registerFactory(bool isWebSocket, Factory factory)
{
    // A second registration for the same kind replaces the first.
    factories().insert(isWebSocket, std::move(factory));
}

std::unique_ptr<DeferrableController> SessionWindows::make(const SessionStart &start,
                                                           Finished finished)
{
    // An unregistered kind gives an empty function here, never an exception.
    const auto factory = factories().value(start.isWebSocket);
    if (!factory)
        return nullptr;
    return factory(start, std::move(finished));
}

} // namespace ulvo
