#include "documents/DefaultSecretValueCipher.h"
#include "documents/DocumentCipher.h"
#include "documents/DocumentSecrets.h"
#include "documents/UlvoDocumentFormat.h"
#include "graph/NodeFactory.h"
#include "platform/keychain/InMemoryKeychain.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

// Opening and saving a generated project of 1,000 nodes, 2,000 links and 100 secure values with
// the in-memory keychain, plain (each secure value sealed on its own: one key derivation each
// time one is sealed or opened) and fully encrypted (secure values plain inside the body: one
// derivation for the whole file). Saving measures a project opened from its file whose values
// are untouched, as after opening a document; BM_DocumentOpenAndRead also reads every secure
// value, the cost opening defers to the first use. The counters report the derivations a pass
// made and the share of the time they take.

namespace {

using namespace ulvo;

class BenchStep : public Node
{
public:
    explicit BenchStep(Token token) : Node(token)
    {
        addPort(PortType::Input, {PortMessageType::Document}, PortDirection::input, 64);
        addPort(PortType::Output, {PortMessageType::Document}, PortDirection::output, 64);
        addProperty(std::make_shared<StringProperty>(
            PropertyKey{QStringLiteral("hashnode.property")}, QStringLiteral("sha256")));
    }
    NodeType nodeType() const override { return NodeType::Hash; }
};

const QString kSecret = QStringLiteral("Ab3#xY9!kL0@pQ7%zR2^");
constexpr int kSecureValues = 100;

std::shared_ptr<Project> generatedProject(bool fullyEncrypted)
{
    NodeFactory::registerKind(NodeType::Hash, [] { return Node::make<BenchStep>(); });
    auto project = std::make_shared<Project>();
    project->options()->setBool(fullyEncrypted, QStringLiteral("project.options.storeEncrypted"));
    QRandomGenerator random(42);
    QList<std::shared_ptr<Node>> nodes;
    for (int i = 0; i < 1000; ++i) {
        auto node = Node::make<BenchStep>();
        node->setCanvasOrigin(QPointF(random.bounded(4000), random.bounded(4000)));
        nodes.append(node);
    }
    project->setNodes(nodes);
    QList<std::shared_ptr<Link>> links;
    while (links.size() < 2000) {
        const int from = random.bounded(999);
        const int to = from + 1 + random.bounded(999 - from);
        links.append(Link::make(nodes[from]->ports()[1], nodes[to]->ports()[0]).value());
    }
    project->setLinks(links);
    QvCollection variables;
    for (int i = 0; i < kSecureValues; ++i) {
        auto row = std::make_shared<QvCollectionElement>(
            QStringLiteral("secret%1").arg(i), QStringLiteral("value %1").arg(i), QString());
        row->setFlags({OptionFlag::secure, OptionFlag::enabled});
        variables.elements.append(row);
    }
    project->configurations().first()->setVariables(variables);
    return project;
}

// The application's value cipher, counting the values it seals and opens.
class CountingCipher final : public SecureValueCipher
{
public:
    CodingResult<QByteArray> seal(const QByteArray &plain) override
    {
        ++derivations;
        return m_cipher.seal(plain);
    }
    CodingResult<QByteArray> open(const QByteArray &sealed) override
    {
        ++derivations;
        return m_cipher.open(sealed);
    }

    std::atomic<int> derivations = 0;

private:
    DefaultSecretValueCipher m_cipher;
};

// Installs the in-memory keychain and the value cipher, with the project's secret in place.
struct Environment
{
    explicit Environment(const QString &projectId)
    {
        Keychain::install(std::make_shared<InMemoryKeychain>());
        SecureValueCipher::install(cipher);
        (void)storeDocumentSecret(kSecret, projectId);
    }
    ~Environment()
    {
        SecureValueCipher::install(nullptr);
        Keychain::install(nullptr);
    }

    std::shared_ptr<CountingCipher> cipher = std::make_shared<CountingCipher>();
};

// Milliseconds of one key derivation, the median of a few.
double derivationMilliseconds()
{
    std::vector<double> times;
    for (int i = 0; i < 9; ++i) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(deriveKey(kSecret, QByteArray(8, 's')));
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(benchmark::State &state, const Environment &environment, double secondsPerPass)
{
    const double kdf = derivationMilliseconds();
    // The project body's own derivation, when it is encrypted, is not a value's.
    const double derivations =
        double(environment.cipher->derivations) / double(state.iterations()) +
        (state.range(0) != 0 ? 1 : 0);
    state.counters["derivations"] = derivations;
    state.counters["kdf_ms"] = kdf;
    state.counters["kdf_share"] = derivations * kdf / (secondsPerPass * 1000.0);
}

QByteArray savedFile(Project &project, bool encrypt)
{
    auto container = UlvoDocumentFormat::makeContainer(project, encrypt);
    auto file = UlvoDocumentFormat::encodeProject(container.value(), std::nullopt);
    return file.value();
}

std::shared_ptr<Project> openedProject(const QByteArray &file)
{
    auto container = UlvoDocumentFormat::decodeContainer(file, std::nullopt);
    return makeProject(*container.value().data);
}

} // namespace

static void BM_DocumentSave(benchmark::State &state)
{
    const bool encrypted = state.range(0) != 0;
    auto generated = generatedProject(encrypted);
    Environment environment(generated->id());
    auto project = openedProject(savedFile(*generated, encrypted));
    environment.cipher->derivations = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(savedFile(*project, encrypted));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, environment, seconds / double(state.iterations()));
}
BENCHMARK(BM_DocumentSave)->ArgName("encrypted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void openBenchmark(benchmark::State &state, bool readValues)
{
    const bool encrypted = state.range(0) != 0;
    auto project = generatedProject(encrypted);
    Environment environment(project->id());
    const QByteArray file = savedFile(*project, encrypted);
    environment.cipher->derivations = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto opened = openedProject(file);
        if (readValues) {
            for (const auto &row : opened->configurations().first()->variables().elements)
                benchmark::DoNotOptimize(row->value());
        }
        benchmark::DoNotOptimize(opened);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, environment, seconds / double(state.iterations()));
}

static void BM_DocumentOpen(benchmark::State &state)
{
    openBenchmark(state, false);
}
BENCHMARK(BM_DocumentOpen)->ArgName("encrypted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_DocumentOpenAndRead(benchmark::State &state)
{
    openBenchmark(state, true);
}
BENCHMARK(BM_DocumentOpenAndRead)
    ->ArgName("encrypted")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
