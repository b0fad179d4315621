#pragma once

#include "NodeTestSupport.h"
#include "tests/support/HelperProcesses.h"
#include "tests/support/QtTry.h"

#include "graph/ProjectRunner.h"

#include <csignal>

namespace ulvo::test {

// Runs `project` until its helper program `name` is seen working, stops the run, and expects it
// to end within a second with "Stopped by user" and the helper gone: long before any of the
// helper's limits would have ended it.
inline void expectStopEndsTheHelper(const std::shared_ptr<Project> &project, const QByteArray &name)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto runner = std::make_shared<ProjectRunner>(project, delegate);
    ASSERT_TRUE(runner->start());
    pid_t helper = 0;
    QTRY_VERIFY((helper = busyChild(name)) != 0 || !runner->isRunning());
    ASSERT_NE(helper, 0) << "the run ended before its helper was seen working";
    runner->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!runner->isRunning(), 1000);
    runner->wait();
    EXPECT_EQ(delegate->issues, QStringList{"Stopped by user"});
    EXPECT_EQ(delegate->levels, QList<ErrorLevel>{ErrorLevel::Stop});
    EXPECT_NE(::kill(helper, 0), 0) << "the helper is gone";
}

} // namespace ulvo::test
