#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

namespace ulvo {

// Runs `work` (a call of the document key store, which blocks on the keychain and on key
// generation) on the global thread pool, then `done` with its result on `context`'s thread.
// When `context` is destroyed first, `done` is never called; the work itself runs to its end.
template <typename Work, typename Done> void keyStoreCall(QObject *context, Work work, Done done)
{
    using Value = std::invoke_result_t<Work>;
    // QFuture keeps its results by copy and needs a default value; the pointer gives both.
    using Shared = std::shared_ptr<Value>;
    auto promise = std::make_shared<QPromise<Shared>>();
    QFuture<Shared> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(std::make_shared<Value>(work()));
        promise->finish();
    });
    // The watcher is the context's child: once the context is gone, nothing calls back into it,
    // however late the work finishes.
    auto *watcher = new QFutureWatcher<Shared>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, done = std::move(done)] {
                         done(*watcher->result());
                         watcher->deleteLater();
                     });
    watcher->setFuture(future);
}

} // namespace ulvo
