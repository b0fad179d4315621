// Start-up of a document window: from nothing to the window's first paint, for an untitled
// project and for a project file of 1,000 nodes (read, decoded and shown), and the resident
// memory once that project's window is open and idle. These run in the benchmark's process, which
// links every library; what the program itself maps and costs before its first window is measured
// on `ulvo` started as a process: time from exec to the first paint of its untitled window (goal
// 200 ms), and the resident memory of that window once idle (goal 65 MB).
#include "app/MainWindowController.h"
#include "documents/ProjectFileEntry.h"
#include "documents/UlvoDocumentFormat.h"
#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/NodeFactory.h"
#include "graph/Project.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace {

using namespace ulvo;

class BenchStepNode : public Node
{
public:
    explicit BenchStepNode(Token token) : Node(token)
    {
        addPort(PortType::Input, {PortMessageType::Document}, PortDirection::input, 64);
        addPort(PortType::Output, {PortMessageType::Document}, PortDirection::output, 64);
    }
    NodeType nodeType() const override { return NodeType::Hash; }
};

QByteArray thousandNodeDocument()
{
    NodeFactory::registerKind(NodeType::Hash, [] { return Node::make<BenchStepNode>(); });
    Project project;
    std::shared_ptr<Node> previous;
    for (int i = 0; i < 1000; ++i) {
        auto node = NodeFactory::makeNode(NodeType::Hash);
        node->setCanvasOrigin(QPointF(40 + (i % 40) * 180, 40 + (i / 40) * 90));
        project.insert(node);
        if (previous && i % 10 != 0) {
            if (auto link = Link::make(previous->ports().at(1), node->ports().at(0)))
                project.appendLink(link.value());
        }
        previous = node;
    }
    auto container = UlvoDocumentFormat::makeContainer(project, false);
    return UlvoDocumentFormat::encodeProject(container.value(), std::nullopt).value();
}

// Waits for the first paint of the window.
class FirstPaint : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

std::unique_ptr<MainWindowController> showAndPaint(std::shared_ptr<Project> project,
                                                   QUndoStack &undoStack)
{
    auto window = std::make_unique<MainWindowController>(std::move(project), &undoStack);
    FirstPaint paint;
    window->installEventFilter(&paint);
    window->show();
    while (!paint.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    window->removeEventFilter(&paint);
    return window;
}

std::shared_ptr<Project> decode(const QByteArray &bytes)
{
    auto container = UlvoDocumentFormat::decodeContainer(bytes, std::nullopt);
    return makeProject(*container.value().data);
}

double residentMegabytes(const QString &process = QStringLiteral("self"))
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(process));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const auto fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_UntitledWindowFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        QUndoStack undoStack;
        auto window = showAndPaint(std::make_shared<Project>(), undoStack);
        benchmark::DoNotOptimize(window.get());
    }
}
BENCHMARK(BM_UntitledWindowFirstPaint)->Unit(benchmark::kMillisecond);

void BM_ThousandNodeProjectFirstPaint(benchmark::State &state)
{
    const QByteArray bytes = thousandNodeDocument();
    double resident = 0;
    for (auto _ : state) {
        QUndoStack undoStack;
        auto window = showAndPaint(decode(bytes), undoStack);
        state.PauseTiming();
        QApplication::processEvents();
        resident = residentMegabytes();
        state.ResumeTiming();
    }
    state.counters["idle_resident_MB"] = resident;
}
BENCHMARK(BM_ThousandNodeProjectFirstPaint)->Unit(benchmark::kMillisecond);

// The shared libraries a process has mapped, by path.
QSet<QString> mappedLibraries(qint64 pid)
{
    QSet<QString> libraries;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return libraries;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            libraries.insert(QString::fromUtf8(line.mid(slash)));
    }
    return libraries;
}

// The build's program, or the one ULVO_BENCH_PROGRAM names (to compare two builds).
QString programToStart()
{
    const QString named = qEnvironmentVariable("ULVO_BENCH_PROGRAM");
    return named.isEmpty() ? QStringLiteral(ULVO_PROGRAM) : named;
}

// `ulvo` as a user starts it, on the offscreen platform with private folders (so no running
// instance takes the start over and no recovered document opens: each start is a first launch,
// with the welcome page), timed from exec to the line it writes at its first window's first paint;
// that line also gives the processor time the program used until then. Once that window is idle
// (its resident size has not grown for half a second), the process's resident size and libraries
// are read and it is killed.
void BM_ProgramStartToFirstWindow(benchmark::State &state)
{
    double resident = 0;
    double processorMs = 0;
    qsizetype libraries = 0;
    bool webEngineMapped = false;
    for (auto _ : state) {
        QTemporaryDir scratch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *folder : {"home", "data", "config", "cache", "runtime"})
            QDir(scratch.path()).mkpath(QLatin1String(folder));
        QFile::setPermissions(scratch.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("HOME"), scratch.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           scratch.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           scratch.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                           scratch.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           scratch.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ULVO_REPORT_FIRST_WINDOW"), QStringLiteral("1"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.setReadChannel(QProcess::StandardError);
        QElapsedTimer clock;
        clock.start();
        program.start(programToStart(), {});
        QByteArray output;
        while (!output.contains("ulvo: first window shown") && program.waitForReadyRead(10000))
            output += program.readAllStandardError();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (!output.contains("ulvo: first window shown")) {
            state.SkipWithError("ulvo showed no window");
            program.kill();
            program.waitForFinished();
            break;
        }
        state.SetIterationTime(seconds);
        static const QRegularExpression processorTime(QStringLiteral("processor time (\\d+) ms"));
        processorMs = processorTime.match(QString::fromUtf8(output)).captured(1).toDouble();

        const QString pid = QString::number(program.processId());
        double last = residentMegabytes(pid);
        for (int stable = 0, waited = 0; stable < 5 && waited < 100; ++waited) {
            QThread::msleep(100);
            const double now = residentMegabytes(pid);
            stable = now > last + 0.05 ? 0 : stable + 1;
            last = std::max(last, now);
        }
        resident = residentMegabytes(pid);
        const QSet<QString> mapped = mappedLibraries(program.processId());
        libraries = mapped.size();
        webEngineMapped = std::any_of(mapped.begin(), mapped.end(), [](const QString &path) {
            return path.contains(QLatin1String("libwebkit2gtk"));
        });
        program.kill();
        program.waitForFinished();
    }
    state.counters["idle_resident_MB"] = resident;
    state.counters["processor_ms"] = processorMs;
    state.counters["libraries"] = double(libraries);
    state.counters["web_engine_mapped"] = webEngineMapped ? 1 : 0;
}
BENCHMARK(BM_ProgramStartToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
