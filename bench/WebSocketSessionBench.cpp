// A WebSocket session against a loopback echo: the exit condition sends 10,000 messages with
// socket.send (throttle 0) and ends the session at the last echo. The same run times a Python
// websockets client doing the same against the same server (goal: at most twice its time), and a
// 10 ms heartbeat on the main thread measures how late it gets (goal: under 50 ms).
#include "ScriptServer.h"
#include "nodes/live/WebSocketSession.h"
#include "records/DocumentPayload.h"
#include "records/UlvoRequest.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace {

constexpr int messageCount = 10000;

const QString script = QStringLiteral("function exit(m, f) {\n"
                                      "  if (f) return true;\n"
                                      "  if (m === 'start') { for (var i = 1; i <= %1; i++) "
                                      "socket.send('' + i, 0); return false; }\n"
                                      "  return m === '%1';\n"
                                      "}")
                           .arg(messageCount);

struct EchoServer : ulvo::ScriptServer
{
    EchoServer() : ScriptServer(QStringLiteral(ULVO_LIVE_TEST_DIR "/ws_test_server.py")) {}
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/echo").arg(port); }
};

// Seconds the Python client takes, or a negative number when it failed.
double pythonClientSeconds(const QString &url)
{
    QProcess client;
    client.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(ULVO_BENCH_DIR "/ws_echo_client.py"), url, QString::number(messageCount)});
    if (!client.waitForFinished(600000) || client.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = client.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

void BM_WebSocketSessionEchoes10k(benchmark::State &state)
{
    EchoServer server;
    if (server.port == 0) {
        state.SkipWithError("the echo server did not start");
        return;
    }
    double sessionSeconds = 0;
    double longestLateness = 0;
    int runs = 0;
    for (auto _ : state) {
        ulvo::WebSocketSession session(script, nullptr);
        QEventLoop loop;
        QElapsedTimer clock;
        bool ended = false;
        QObject::connect(&session, &ulvo::WebSocketSession::finished, [&] {
            ended = true;
            loop.quit();
        });
        qint64 last = 0;
        QTimer heartbeat;
        heartbeat.setInterval(10);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestLateness = std::max(longestLateness, double(now - last - 10));
            last = now;
        });
        ulvo::UlvoRequest request(
            QUrl(server.url()), ulvo::QvHttpMethod::Get,
            std::make_shared<ulvo::DocumentPayload>(ulvo::Document(
                ulvo::DocumentLang::Text, QStringLiteral("start"), ulvo::StringEncoding::utf8)),
            {});
        ulvo::WebSocketSession::Settings settings;
        settings.throttleSeconds = 0;
        clock.start();
        heartbeat.start();
        session.open(request, settings);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
        if (!ended) {
            state.SkipWithError("the session did not end");
            return;
        }
        sessionSeconds += clock.elapsed() / 1000.0;
        ++runs;
    }
    const double python = pythonClientSeconds(server.url());
    const double session = sessionSeconds / std::max(runs, 1);
    state.counters["session_s"] = session;
    state.counters["python_client_s"] = python;
    state.counters["ratio_to_python"] = python > 0 ? session / python : -1;
    state.counters["heartbeat_late_ms"] = longestLateness;
}

BENCHMARK(BM_WebSocketSessionEchoes10k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
