// A Browser session run to its result on a loopback page (tests/nodes/live/ui/browser's
// browser_pages.py): the session window is made, shown, loads /done and ends when the exit
// condition sees its text. The first session of the process starts the toolkit and the web
// engine's helper processes; the second finds the toolkit running (goals under Xvfb: first 1.5 s,
// second 0.5 s). Resident memory, this process and its helper processes together, is read before
// the second session, while it is open and after its window is gone (goal: back within 20 MB of
// before). Needs an X11 display: scripts/bench --display.
#include "ScriptServer.h"
#include "graph/Project.h"
#include "nodes/live/BrowserNode.h"
#include "nodes/live/ui/BrowserSplitController.h"
#include "records/ClientOptions.h"
#include "records/UlvoRequest.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <unistd.h>

#include <map>
#include <memory>
#include <optional>

namespace {

using namespace ulvo;

struct PageServer : ScriptServer
{
    PageServer() : ScriptServer(QStringLiteral(ULVO_LIVE_TEST_DIR "/ui/browser/browser_pages.py"))
    {}
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    }
};

// Resident bytes of a process, from /proc/<pid>/statm.
qint64 residentBytes(const QString &pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// This process and every process below it (the engine's helpers; the page server is left out).
struct Resident
{
    qint64 bytes = 0;
    int processes = 0;
};

Resident residentOfTree(qint64 excluded)
{
    std::multimap<qint64, qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The parent is the second field after the command's closing parenthesis.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.emplace(fields.at(1).toLongLong(), pid);
    }
    Resident total;
    QList<qint64> pending{qint64(getpid())};
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeLast();
        if (pid == excluded)
            continue;
        total.bytes += residentBytes(QString::number(pid));
        ++total.processes;
        const auto [from, to] = children.equal_range(pid);
        for (auto it = from; it != to; ++it)
            pending.append(it->second);
    }
    return total;
}

constexpr double megabyte = 1024.0 * 1024.0;

// One session to its result: seconds, or nothing when it failed. `during` gets the resident
// memory while the window is still open.
std::optional<double> runToResult(const QUrl &url, Resident *during, qint64 excluded)
{
    SessionStart start;
    start.node = Node::make<BrowserNode>();
    start.project = std::make_shared<Project>();
    start.exitCondition =
        QStringLiteral("function exit(m, u, s, body) { return body.indexOf('finished') >= 0; }");
    auto request = std::make_shared<UlvoRequest>(url, QvHttpMethod::Get, nullptr, QList<Header>{});
    request->properties()->setBool(false, ClientOptions::sendCookies);
    request->properties()->setBool(false, ClientOptions::storeCookies);
    start.request = request;

    bool done = false;
    QElapsedTimer timer;
    timer.start();
    BrowserSplitController *window =
        BrowserSplitController::create(start, [&](const NodeResult &) { done = true; });
    if (!window)
        return std::nullopt;
    window->resize(900, 700);
    window->show();
    const bool finished = QTest::qWaitFor([&] { return done; }, 30000);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (during)
        *during = residentOfTree(excluded);
    delete window;
    if (!finished)
        return std::nullopt;
    return seconds;
}

void BM_BrowserRunToResult(benchmark::State &state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("Web pages need an X11 display: run scripts/bench --display");
        return;
    }
    PageServer server;
    if (server.port <= 0) {
        state.SkipWithError("The page server did not start");
        return;
    }
    const qint64 excluded = server.process.processId();
    const Resident beforeFirst = residentOfTree(excluded);
    for (auto _ : state) {
        const auto first = runToResult(server.url(QStringLiteral("/done")), nullptr, excluded);
        // The helper processes of the first engine go once its window is gone.
        const bool firstGone = QTest::qWaitFor(
            [&] { return residentOfTree(excluded).processes <= beforeFirst.processes; }, 10000);
        const Resident before = residentOfTree(excluded);
        Resident during;
        const auto second = runToResult(server.url(QStringLiteral("/done")), &during, excluded);
        const bool secondGone = QTest::qWaitFor(
            [&] { return residentOfTree(excluded).processes <= before.processes; }, 10000);
        const Resident after = residentOfTree(excluded);
        if (!first || !second) {
            state.SkipWithError("A session did not reach its result");
            return;
        }
        state.SetIterationTime(*second);
        state.counters["first_s"] = *first;
        state.counters["second_s"] = *second;
        state.counters["rss_start_MB"] = beforeFirst.bytes / megabyte;
        state.counters["rss_before_MB"] = before.bytes / megabyte;
        state.counters["rss_during_MB"] = during.bytes / megabyte;
        state.counters["rss_after_MB"] = after.bytes / megabyte;
        // 1 when every helper process of the sessions had ended before memory was read.
        state.counters["helpers_gone"] = firstGone && secondGone ? 1 : 0;
    }
}
// One iteration: only the process's first session is a first session.
BENCHMARK(BM_BrowserRunToResult)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
