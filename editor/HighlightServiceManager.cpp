/*
 * Keeps one replaceable connection to the highlighter process and relays requests to it. Methods
 * copy the pointer under the mutex and talk to the service with the lock released, so a slow
 * request does not hold up a replacement. Results arrive through callbacks that write into locals
 * of the calling method.
 */
#include "editor/HighlightServiceManager.h"

#include "editor/HighlightServiceConnection.h"

#include <QCoreApplication>
#include <QDir>

namespace ulvo {

HighlightServiceManager &HighlightServiceManager::shared()
{
    static HighlightServiceManager instance(defaultExecutable());
    return instance;
}

QString HighlightServiceManager::defaultExecutable()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("ulvo-highlighter"));
}

HighlightServiceManager::HighlightServiceManager(QString executable)
    : m_executable(std::move(executable))
{
    connect();
}

std::shared_ptr<HighlightServiceProtocol> HighlightServiceManager::service() const
{
    std::lock_guard guard(m_mutex);
    return m_service;
}

void HighlightServiceManager::connect()
{
    // Failures reach each caller as a reply that never runs; there is nothing to report here.
    auto fresh = std::make_shared<HighlightServiceConnection>(m_executable);
    // Declared outside the locked scope so that the last reference to the former connection, and
    // any teardown that follows, goes after the mutex is free.
    std::shared_ptr<HighlightServiceProtocol> old;
    {
        std::lock_guard guard(m_mutex);
        old = std::exchange(m_service, std::move(fresh));
    }
}

bool HighlightServiceManager::isBusy() const
{
    std::shared_ptr<HighlightServiceProtocol> proxy = service();
    bool busy = false;
    // The callback writes to a local, so it has to run before this call returns; when it never
    // runs, busy stays false.
    if (proxy)
        proxy->runningOperations([&busy](qint64 count) { busy = count > 0; });
    return busy;
}

void HighlightServiceManager::restart()
{
    // Other callers may still hold the proxy, so dropping the pointer alone would not end the
    // process.
    if (std::shared_ptr<HighlightServiceProtocol> proxy = service())
        proxy->terminate();
    connect();
}

bool HighlightServiceManager::restartIfBusy()
{
    if (!isBusy())
        return false;
    restart();
    return true;
}

std::optional<HighlightTokens> HighlightServiceManager::highlight(const QString &text,
                                                                  const QString &language) const
{
    std::shared_ptr<HighlightServiceProtocol> proxy = service();
    std::optional<HighlightTokens> result;
    if (proxy)
        proxy->highlight(text, language,
                         [&result](HighlightTokens tokens) { result = std::move(tokens); });
    return result;
}

} // namespace ulvo
