#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stop_token>
#include <thread>

namespace ulvo::test {

// A figure of this process's memory from /proc/self/status in KiB: "VmRSS" now, "VmHWM" its peak.
inline qint64 memoryKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').front().toLongLong();
    }
    return -1;
}

// Makes the peak resident size start again from the current one.
inline bool resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Ends the process should its resident memory grow by more than `limitKiB` while this lives, so
// work that grows without bound fails the suite instead of taking the machine with it.
class MemoryCeiling
{
public:
    explicit MemoryCeiling(qint64 limitKiB)
        : m_watch([start = memoryKiB("VmRSS"), limitKiB](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  if (memoryKiB("VmRSS") - start > limitKiB) {
                      std::fprintf(stderr, "Resident memory grew by more than %lld KiB\n",
                                   static_cast<long long>(limitKiB));
                      std::_Exit(3);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {}

private:
    std::jthread m_watch;
};

} // namespace ulvo::test
