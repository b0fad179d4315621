// The JSON formatter on a generated 10 MB document, against `jq .` and `python3 -m json.tool`
// run as whole processes on the same file: time per run and peak resident memory. Our formatter
// runs in a forked child too when its memory is measured, so every figure is one process's peak.
#include "json-formatter/UlvoJSONFormatter.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// About 10 MB of API-like JSON: records with strings (escapes and non-ASCII included),
// numbers, literals, nested objects and arrays.
const QByteArray &document()
{
    static const QByteArray text = [] {
        QByteArray out = "{\"generated\":true,\"items\":[";
        int i = 0;
        while (out.size() < 10 * 1024 * 1024) {
            if (i > 0)
                out += ',';
            const QByteArray n = QByteArray::number(i);
            out += "{\"id\":" + n + ",\"name\":\"item \\\"" + n +
                   "\\\" caf\xC3\xA9 \\u00e9\",\"price\":" + QByteArray::number(i * 1.25, 'f', 2) +
                   ",\"ratio\":-1.5e-3,\"active\":" + (i % 2 ? "true" : "false") +
                   ",\"tags\":[\"a\",\"b\\/c\",\"d\"],\"owner\":{\"id\":\"u" + n +
                   "\",\"email\":null,\"roles\":[1,2,3]},\"empty\":{},\"none\":[]}";
            ++i;
        }
        out += "]}";
        return out;
    }();
    return text;
}

const QString &documentPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("document.json"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(document()) != document().size())
            std::abort();
        return file;
    }();
    return path;
}

QByteArray readDocument()
{
    QFile file(documentPath());
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

struct ProcessRun
{
    double seconds;
    double peakMegabytes;
};

double megabytes(const rusage &usage)
{
    return double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in kilobytes
}

// Runs a program with its output thrown away; nothing when it cannot be started or fails.
std::optional<ProcessRun> runProcess(std::vector<std::string> arguments)
{
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return ProcessRun{seconds, megabytes(usage)};
}

// The peak of a forked child that runs `work`, less that of a child that does nothing (both
// start with this process's pages). Free heap memory is handed back first: a child writing into
// pages it shares with this process would not grow at all.
template <typename Work> double childPeakMegabytes(Work work)
{
    malloc_trim(0);
    const auto peak = [](auto body) {
        const pid_t pid = fork();
        if (pid == 0) {
            body();
            _exit(0);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        return megabytes(usage);
    };
    return peak(work) - peak([] {});
}

void formatOnce()
{
    const QByteArray input = readDocument();
    const auto result = ulvo::UlvoJSONFormatter().format(QByteArrayView(input));
    if (!result.ok())
        std::abort();
    benchmark::DoNotOptimize(result.value().constData());
}

} // namespace

static void BM_JsonFormatter10MB(benchmark::State &state)
{
    documentPath();
    double ours = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        formatOnce();
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    ours /= double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * document().size());
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["ours_peak_MB"] = childPeakMegabytes(formatOnce);
    state.counters["input_MB"] = double(document().size()) / (1024.0 * 1024.0);

    const std::string path = documentPath().toStdString();
    const std::pair<const char *, std::vector<std::string>> tools[] = {
        {"jq", {"jq", ".", path}},
        {"python", {"python3", "-m", "json.tool", path}},
    };
    for (const auto &[name, command] : tools) {
        double best = 0;
        double peak = 0;
        for (int run = 0; run < 3; ++run) {
            const auto result = runProcess(command);
            if (!result) {
                state.SkipWithError((std::string(name) + " did not run").c_str());
                return;
            }
            best = run == 0 ? result->seconds : std::min(best, result->seconds);
            peak = std::max(peak, result->peakMegabytes);
        }
        state.counters[std::string(name) + "_ms"] = best * 1e3;
        state.counters[std::string(name) + "_peak_MB"] = peak;
        state.counters["ratio_vs_" + std::string(name)] = ours / best;
    }
}
BENCHMARK(BM_JsonFormatter10MB)->Unit(benchmark::kMillisecond)->Iterations(5);
