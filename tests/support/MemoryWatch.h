#pragma once

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stop_token>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace ulvo::test {

// How much more memory the script engine's own allocations take in this build than in the
// application: under AddressSanitizer they go through its allocator, where an empty array in an
// array took 186 bytes, not 113.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr double kEngineAllocationGrowth = 1.7;
#else
inline constexpr double kEngineAllocationGrowth = 1.0;
#endif

// A figure of this process's memory from /proc/self/status in KiB: "VmRSS" now, "VmHWM" its peak.
// Read into a buffer on the stack: MemoryCeiling samples every 2 ms, and under AddressSanitizer
// the allocations of each read would pile up in its quarantine of freed memory (a hundred
// megabytes over a test of half a minute) and raise the very figures measured.
inline qint64 memoryKiB(std::string_view field)
{
    char text[8192];
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::size_t size = 0;
    while (size < sizeof text) {
        const ssize_t count = ::read(fd, text + size, sizeof text - size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        size += std::size_t(count);
    }
    ::close(fd);
    const std::string_view status(text, size);
    for (std::size_t at = 0; at < status.size();) {
        const std::size_t end = std::min(status.find('\n', at), status.size());
        std::string_view line = status.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(field) || line.substr(field.size(), 1) != ":")
            continue;
        line.remove_prefix(field.size() + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        qint64 kib = 0;
        for (; !line.empty() && line.front() >= '0' && line.front() <= '9'; line.remove_prefix(1))
            kib = kib * 10 + (line.front() - '0');
        return kib;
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
