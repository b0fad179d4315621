#pragma once

#include "highlighter-service/shared/HighlightServiceProtocol.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace ulvo {

// The application's one owner of the connection to the highlighter service. Editors and the
// output viewer take `service()` (their own strong reference, so a restart during a call does not
// pull the proxy from under them) and call it from worker threads; start-up, the output viewer and
// managed editors ask `isBusy()` and restart a busy service.
class HighlightServiceManager
{
public:
    // The process-wide instance, made on first use from any thread; it looks for the service
    // executable beside the application's own.
    static HighlightServiceManager &shared();

    explicit HighlightServiceManager(QString executable);

    std::shared_ptr<HighlightServiceProtocol> service() const;

    // Replaces the connection with a new one; the old one is dropped, and with it its process
    // once no caller uses it any more. The new process starts with the next message.
    void connect();

    // Whether the service reports requests waiting or running; false when it cannot answer.
    bool isBusy() const;
    // Ends the service (when one is connected) and connects anew.
    void restart();
    // Restarts only when `isBusy()`; returns whether it did.
    bool restartIfBusy();

    // One highlight through `service()`: the tokens, clipped to the text, or nothing when the
    // service failed.
    std::optional<HighlightTokens> highlight(const QString &text, const QString &language) const;

    static QString defaultExecutable();

private:
    const QString m_executable;
    mutable std::mutex m_mutex;
    std::shared_ptr<HighlightServiceProtocol> m_service;
};

} // namespace ulvo
