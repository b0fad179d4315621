#pragma once

#include <QThreadPool>

#include <utility>

namespace ulvo {

// The threads that render what the Output pane prints, ask the highlighter service for its
// colours and free big texts once they are in. Not Qt's global pool: Qt's painting splits big
// fills and image conversions over that pool and waits on the main thread for the pieces, so a
// rendering or a highlight request that takes seconds there held up every paint of the window for
// as long, wherever the pool had no thread to spare (one, in a process on one core). Lives until
// the process ends; the application object waits for its work as it goes, since what a worker
// hands back goes through that object.
QThreadPool &outputWorkers();

// Gives `value` back to the C library on a worker. What a worker made lies in that worker's heap,
// and the free that empties the heap's top unmaps every emptied heap below it at once: a hundred
// milliseconds and more after a big rendering, which the main thread must not wait for.
template <typename T> void freeOnOutputWorker(T &&value)
{
    outputWorkers().start([kept = std::forward<T>(value)] {});
}

} // namespace ulvo
