/*
 * Emits the shared notifications and checks on which thread, and when, an observer receives them.
 * Both deliveries wait in the observer's event queue, so each test runs the event loop by hand
 * before it looks at the result.
 */
#include "graph/Notifications.h"
#include "graph/Project.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

using namespace ulvo;

// The one notification posted off the main thread must reach a main-thread observer there, and
// only once the main thread runs its events.
TEST(NotificationsTest, CookieJarUpdatedFromAWorkerArrivesOnTheMainThread)
{
    QObject observer;
    QThread *seenOn = nullptr;
    int calls = 0;
    QObject::connect(&Notifications::shared(), &Notifications::cookieJarUpdated, &observer, [&] {
        seenOn = QThread::currentThread();
        ++calls;
    });
    QThread *worker = QThread::create([] { emit Notifications::shared().cookieJarUpdated(); });
    worker->start();
    // Waiting for the worker to end makes the zero count below meaningful: the signal has been
    // emitted by then, and only its queued delivery is outstanding.
    worker->wait();
    delete worker;
    EXPECT_EQ(calls, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenOn, QCoreApplication::instance()->thread());
}

TEST(NotificationsTest, ProjectUpdatedCarriesTheProjectAcrossAQueuedConnection)
{
    QObject observer;
    std::shared_ptr<Project> seen;
    QObject::connect(
        &Notifications::shared(), &Notifications::projectUpdated, &observer,
        [&](std::shared_ptr<Project> project) { seen = std::move(project); }, Qt::QueuedConnection);
    // A queued connection copies its arguments into an event, so Qt must know the shared pointer
    // as a meta type or the slot would not run.
    auto project = std::make_shared<Project>();
    emit Notifications::shared().projectUpdated(project);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, project);
}
