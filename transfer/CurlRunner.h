#pragma once

#include "transfer/QvCurlResponse.h"

#include <atomic>

namespace ulvo {

class OptionHolder;
class Project;
class UlvoRequest;

// Performs one transfer of a composed request, synchronously, on the calling thread (the
// runner's), and returns what came back. Options are set in a fixed order from the request's
// client options and the application settings; the body streams into a new private file in the
// project's temporary folder; libcurl's log is kept, bounded, with secret header values masked.
//
//     CurlRunner runner;                       // one per transfer, never reused
//     QvCurlResponse response = runner.curlPerform(*request, project);
//     ... from another thread: runner.cancel();   // the transfer ends with code 42
//
// A failure of libcurl comes back in the response's `error`, with the facts libcurl's text leaves
// out (the host and port and the proxy, or the URL it could not use). What fails before libcurl is
// called (no handle, no body file, a body file that cannot be read, an option libcurl refuses,
// named in the error) is thrown as a QvCurlError and nothing is sent. Transfers speak http and
// https only, across redirects too; headers marked secure follow a redirect only to the same
// scheme, host and port (or from https to https when credentials may follow redirects).
// Transfers on one thread reuse each other's connections (curlShareForThisThread) and one libcurl
// handle (CurlEasyLease).
class CurlRunner
{
public:
    // The verbose log is cut at this size; the timings and command line are appended whole.
    static constexpr qsizetype verboseLogLimit = 16384;
    // What libcurl reads from the connection at a time (its default is 16 KiB): large bodies
    // arrive in fewer, larger writes, as the curl tool receives them.
    static constexpr long receiveBufferSize = 100 * 1024;

    CurlRunner() = default;
    CurlRunner(const CurlRunner &) = delete;
    CurlRunner &operator=(const CurlRunner &) = delete;

    // Under the current application settings.
    QvCurlResponse curlPerform(UlvoRequest &request, const Project &project);
    QvCurlResponse curlPerform(UlvoRequest &request, const Project &project,
                               const OptionHolder &settings);

    // Any thread. A cancel before the transfer starts stops it at its first progress callback.
    void cancel() { m_isCanceled.store(true, std::memory_order_relaxed); }
    bool isCanceled() const { return m_isCanceled.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_isCanceled = false;
};

} // namespace ulvo
