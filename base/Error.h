#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace ulvo {

// Base of the errors a node's run may throw. Throwing is confined to the runner's thread: the
// runner catches every error a node throws and turns it into one reported issue, so nothing
// thrown here ever reaches the event loop or another thread.
class Error : public std::exception
{
public:
    // The text shown to the user for this error.
    virtual QString localizedDescription() const = 0;
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// How severe a reported issue is. Only Stop, the highest level, ends a run; the other levels
// change how the issue is shown.
enum class ErrorLevel { Warning, Error, Fatal, Info, Stop };

} // namespace ulvo
