#include "documents/DefaultSecretValueCipher.h"
#include "documents/DocumentCipher.h"
#include "documents/DocumentSecrets.h"
#include "documents/UlvoDocumentFormat.h"
#include "graph/NodeFactory.h"
#include "platform/keychain/InMemoryKeychain.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <chrono>

// Opening and saving a generated project of 1,000 nodes, 2,000 links and 100 secure values with
// the in-memory keychain, plain (each secure value sealed on its own: one key derivation each)
// and fully encrypted (secure values plain inside the body: one derivation for the whole file).
// The counters report the derivations a pass needs and the share of the time they take.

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

// Installs the in-memory keychain and the value cipher, with the project's secret in place.
struct Environment
{
    explicit Environment(const QString &projectId)
    {
        Keychain::install(std::make_shared<InMemoryKeychain>());
        SecureValueCipher::install(std::make_shared<DefaultSecretValueCipher>());
        (void)storeDocumentSecret(kSecret, projectId);
    }
    ~Environment()
    {
        SecureValueCipher::install(nullptr);
        Keychain::install(nullptr);
    }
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

void report(benchmark::State &state, int derivations, double secondsPerPass)
{
    const double kdf = derivationMilliseconds();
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

} // namespace

static void BM_DocumentSave(benchmark::State &state)
{
    const bool encrypted = state.range(0) != 0;
    auto project = generatedProject(encrypted);
    Environment environment(project->id());
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(savedFile(*project, encrypted));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, encrypted ? 1 : kSecureValues, seconds / double(state.iterations()));
}
BENCHMARK(BM_DocumentSave)->ArgName("encrypted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_DocumentOpen(benchmark::State &state)
{
    const bool encrypted = state.range(0) != 0;
    auto project = generatedProject(encrypted);
    Environment environment(project->id());
    const QByteArray file = savedFile(*project, encrypted);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto container = UlvoDocumentFormat::decodeContainer(file, std::nullopt);
        benchmark::DoNotOptimize(makeProject(*container.value().data));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, encrypted ? 1 : kSecureValues, seconds / double(state.iterations()));
}
BENCHMARK(BM_DocumentOpen)->ArgName("encrypted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
