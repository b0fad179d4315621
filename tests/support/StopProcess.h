#pragma once

#include <QProcess>

#include <csignal>
#include <sys/types.h>

namespace ulvo::test {

// Stops a server a test started, by its process id: SIGTERM, then SIGKILL if it lingers.
inline void stopProcess(QProcess *process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process->processId()), SIGTERM);
    if (!process->waitForFinished(5000)) {
        ::kill(pid_t(process->processId()), SIGKILL);
        process->waitForFinished(5000);
    }
}

} // namespace ulvo::test
