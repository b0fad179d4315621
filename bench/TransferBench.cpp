#include "base/AppSupport.h"
#include "graph/Project.h"
#include "records/GlobalSettings.h"
#include "records/UlvoRequest.h"
#include "tests/support/TestNginx.h"
#include "transfer/CurlRunner.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

using namespace ulvo;

namespace {

constexpr int transferCount = 500;

// One nginx for every transfer benchmark: far faster than either client, so the clients are
// what is measured.
test::TestNginx &nginx()
{
    static test::TestNginx server;
    static const bool filled = server.addFile(QStringLiteral("small.txt"), "hello, small body\n") &&
                               server.addSparseFile(QStringLiteral("big.bin"), 500LL * 1000 * 1000);
    (void)filled;
    return server;
}

// The same as the transfer engine asks for: no cookies, so neither side reads or writes a file.
std::shared_ptr<UlvoRequest> smallRequest()
{
    auto request = std::make_shared<UlvoRequest>(nginx().url(QStringLiteral("/small.txt")),
                                                 QvHttpMethod::Get, nullptr, QList<Header>());
    request->properties()->setBool(false, QStringLiteral("runner.options.sendCookies"));
    request->properties()->setBool(false, QStringLiteral("runner.options.storeCookies"));
    return request;
}

} // namespace

// 500 sequential GETs of a small body through the Client node's engine (body files included).
static void BM_Transfer500SmallGets(benchmark::State &state)
{
    if (!nginx().isRunning()) {
        state.SkipWithError(nginx().errors().toStdString().c_str());
        return;
    }
    Project project;
    const auto settings = makeDefaultGlobalOptions();
    double newConnections = 0;
    for (auto _ : state) {
        for (int i = 0; i < transferCount; ++i) {
            auto request = smallRequest();
            CurlRunner runner;
            const QvCurlResponse response = runner.curlPerform(*request, project, *settings);
            if (response.error || response.code != 200) {
                state.SkipWithError("transfer failed");
                return;
            }
            // libcurl says so in its log when a transfer reuses a connection.
            if (!response.verbose.contains(QStringLiteral("Re-using existing connection")))
                newConnections += 1;
        }
        state.PauseTiming();
        AppSupport::clearTemporaryDirectory(project.id());
        state.ResumeTiming();
    }
    state.counters["per_transfer_us"] =
        benchmark::Counter(double(transferCount) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::OneK::kIs1000);
    state.counters["new_connections"] = newConnections / double(state.iterations());
}
// Both on the wall clock: curl works in a process of its own, where this thread's CPU time
// does not see it.
BENCHMARK(BM_Transfer500SmallGets)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same 500 GETs by one curl process given all the URLs.
static void BM_Curl500SmallGets(benchmark::State &state)
{
    if (!nginx().isRunning()) {
        state.SkipWithError(nginx().errors().toStdString().c_str());
        return;
    }
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("urls.txt"));
    {
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        const QByteArray url = nginx().url(QStringLiteral("/small.txt")).toEncoded();
        for (int i = 0; i < transferCount; ++i)
            file.write("url = \"" + url + "\"\noutput = \"/dev/null\"\n");
    }
    double newConnections = 0;
    for (auto _ : state) {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("--silent"), QStringLiteral("-K"), config, QStringLiteral("-w"),
                    QStringLiteral("%{num_connects}\\n")});
        if (!curl.waitForFinished(120000) || curl.exitCode() != 0) {
            state.SkipWithError("curl failed");
            return;
        }
        for (const QByteArray &line : curl.readAllStandardOutput().split('\n'))
            newConnections += line.toDouble();
    }
    state.counters["per_transfer_us"] =
        benchmark::Counter(double(transferCount) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::OneK::kIs1000);
    state.counters["new_connections"] = newConnections / double(state.iterations());
}
BENCHMARK(BM_Curl500SmallGets)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// One 500 MB body streamed to disk; the peak resident memory of this process stays small. Each
// download benchmark fetches the body once before it measures, so neither pays for nginx reading
// the file into the page cache for the first time.
static void BM_Transfer500MBDownload(benchmark::State &state)
{
    if (!nginx().isRunning()) {
        state.SkipWithError(nginx().errors().toStdString().c_str());
        return;
    }
    Project project;
    const auto settings = makeDefaultGlobalOptions();
    const auto download = [&] {
        auto request = std::make_shared<UlvoRequest>(nginx().url(QStringLiteral("/big.bin")),
                                                     QvHttpMethod::Get, nullptr, QList<Header>());
        request->properties()->setBool(false, QStringLiteral("runner.options.storeCookies"));
        CurlRunner runner;
        const QvCurlResponse response = runner.curlPerform(*request, project, *settings);
        return !response.error &&
               QFileInfo(response.output.toLocalFile()).size() == 500LL * 1000 * 1000;
    };
    const bool warm = download();
    AppSupport::clearTemporaryDirectory(project.id());
    for (auto _ : state) {
        if (!warm || !download()) {
            state.SkipWithError("download failed");
            return;
        }
        state.PauseTiming();
        AppSupport::clearTemporaryDirectory(project.id());
        state.ResumeTiming();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.SetBytesProcessed(state.iterations() * 500LL * 1000 * 1000);
}
BENCHMARK(BM_Transfer500MBDownload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same body fetched by one curl process into a file beside ours.
static void BM_Curl500MBDownload(benchmark::State &state)
{
    if (!nginx().isRunning()) {
        state.SkipWithError(nginx().errors().toStdString().c_str());
        return;
    }
    // On the file system of the transfer's body files.
    QTemporaryDir dir(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                          .filePath(QStringLiteral("curl-XXXXXX")));
    const QString output = dir.filePath(QStringLiteral("big.bin"));
    const auto download = [&] {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("--silent"), QStringLiteral("--output"), output,
                    nginx().url(QStringLiteral("/big.bin")).toString()});
        const bool done = curl.waitForFinished(600000) && curl.exitCode() == 0 &&
                          QFileInfo(output).size() == 500LL * 1000 * 1000;
        return done;
    };
    const bool warm = download();
    QFile::remove(output);
    for (auto _ : state) {
        if (!warm || !download()) {
            state.SkipWithError("curl failed");
            return;
        }
        state.PauseTiming();
        QFile::remove(output);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * 500LL * 1000 * 1000);
}
// Both downloads on the wall clock: curl works in a process of its own.
BENCHMARK(BM_Curl500MBDownload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
