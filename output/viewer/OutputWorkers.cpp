#include "output/viewer/OutputWorkers.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace ulvo {

QThreadPool &outputWorkers()
{
    // Never destroyed: a pool going with the static objects would join threads after the
    // application object is gone.
    static QThreadPool *const workers = [] {
        auto *pool = new QThreadPool;
        qAddPostRoutine([] { outputWorkers().waitForDone(); });
        return pool;
    }();
    return *workers;
}

} // namespace ulvo
