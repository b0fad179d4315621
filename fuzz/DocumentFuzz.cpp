// libFuzzer entry point over the project document reader: header, container (current and older
// forms), encrypted bodies and older encrypted blocks, the project entry and the restoring of a
// project from it, with the in-memory keychain holding the secret of the seed corpus's project.
// Besides the sanitizers' reports it checks that a project read from any input can be saved and
// read back.
#include "documents/DefaultSecretValueCipher.h"
#include "documents/DocumentSecrets.h"
#include "documents/UlvoDocumentFormat.h"
#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/NodeFactory.h"
#include "platform/keychain/InMemoryKeychain.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The project of the seed corpus and its secret (fuzz/corpus/document).
const char kProjectId[] = "0F8FAD5B-D9CB-469F-A165-70867728950E";
const char kSecret[] = "fuzz-secret";

// One registered kind with ports and a property, so links and properties are restored; the
// other kinds stay unregistered and exercise the kept records.
class StepNode : public ulvo::Node
{
public:
    explicit StepNode(Token token) : Node(token)
    {
        using namespace ulvo;
        addPort(PortType::Input, {PortMessageType::Document}, PortDirection::input, 2);
        addPort(PortType::Output, {PortMessageType::Document}, PortDirection::output, 64);
        addProperty(std::make_shared<StringProperty>(
            PropertyKey{QStringLiteral("hashnode.property")}, QString()));
    }
    ulvo::NodeType nodeType() const override { return ulvo::NodeType::Hash; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    using namespace ulvo;
    Keychain::install(std::make_shared<InMemoryKeychain>());
    SecureValueCipher::install(std::make_shared<DefaultSecretValueCipher>());
    if (!storeDocumentSecret(QString::fromLatin1(kSecret), QString::fromLatin1(kProjectId)))
        std::abort();
    NodeFactory::registerKind(NodeType::Hash, [] { return Node::make<StepNode>(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ulvo;
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    auto read = UlvoDocumentFormat::decodeContainer(file, std::nullopt);
    if (!read) {
        if (documentErrorMessage(read.error()).isEmpty())
            std::abort();
        return 0;
    }
    if (!read.value().data)
        std::abort();
    const std::shared_ptr<Project> project = makeProject(*read.value().data);

    // What was read saves and reads back, unless saving is refused for a reason of its own (a
    // kept record with secure values in the clear going into a plain file, a secure value that
    // did not open and would now have to be written in the clear).
    const bool encrypt = read.value().encrypted;
    auto container = UlvoDocumentFormat::makeContainer(*project, encrypt);
    if (!container)
        return 0;
    auto saved = UlvoDocumentFormat::encodeProject(container.value(), QString::fromLatin1(kSecret));
    if (!saved)
        return 0;
    auto back = UlvoDocumentFormat::decodeContainer(saved.value(), QString::fromLatin1(kSecret));
    if (!back || !back.value().data)
        std::abort();
    const std::shared_ptr<Project> again = makeProject(*back.value().data);
    if (again->nodes().size() != project->nodes().size() ||
        again->links().size() != project->links().size() ||
        again->keptRecords().nodeEntries != project->keptRecords().nodeEntries)
        std::abort();
    return 0;
}
