// ulvo-highlighter: the highlighter service process. The application starts it with one end of a
// socket pair as a file descriptor named on the command line; there is no listening path.
//   ulvo-highlighter --socket-fd <fd>

#include "highlighter-service/HighlightService.h"
#include "highlighter-service/HighlightServiceListener.h"
#include "platform/js/JsContext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    int fd = -1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--socket-fd") == 0)
            fd = std::atoi(argv[i + 1]);
    }
    if (fd < 0) {
        std::fputs("usage: ulvo-highlighter --socket-fd <fd>\n", stderr);
        return 2;
    }

    // The collector marks in parallel with as many threads as the machine has cores, and a
    // collection of a context's young objects then spends most of its time waking and waiting
    // for them: 3-4 ms against about 1 with two threads, which still collect the largest texts'
    // heaps as fast as eight (see bench/highlighter-journal.md).
    ulvo::JsContext::limitMarkingThreads(2);
    // Requests come in bursts, a few milliseconds apart while someone types, and the engine's
    // allocator returned what one request freed before the next: each then took a page fault
    // for every page its copies of the text and its new objects wrote (see
    // bench/highlighter-journal.md). The memory goes back to the system once the requests pause.
    ulvo::JsContext::keepFreedMemory();
    ulvo::HighlightService service;
    service.whenIdle(std::chrono::seconds(1), ulvo::JsContext::releaseFreedMemory);
    ulvo::HighlightServiceListener listener(ulvo::FrameSocket(fd), service);
    QString reason;
    const auto outcome = listener.run(&reason);
    if (outcome != ulvo::HighlightServiceListener::Outcome::PeerClosed)
        std::fprintf(stderr, "ulvo-highlighter: closing the connection: %s\n", qPrintable(reason));
    // Nobody is left to answer: requests still running are abandoned rather than waited for.
    std::fflush(stdout);
    ::_exit(outcome == ulvo::HighlightServiceListener::Outcome::PeerClosed ? 0 : 1);
}
