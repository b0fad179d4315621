#include "graph/Project.h"

#include "base/NanoID.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QUuid>

#include <deque>

namespace ulvo {

namespace {

QString newUuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString nodeIdOf(const Port &port)
{
    const std::shared_ptr<Node> node = port.node();
    return node ? node->id() : QString();
}

// Equal links (same source and target port ids) count once. Once their nodes have positions,
// a link's identity packs into one integer: the node position and the port's type and direction
// on each side. Cheaper to hash than the identifiers' text, and equal exactly when they are.
quint64 linkKey(int fromNode, const Port &from, int toNode, const Port &to)
{
    const auto code = [](int node, const Port &port) {
        return quint64(node) * 128 + quint64(rawValue(port.portType())) * 3 +
               quint64(rawValue(port.direction()));
    };
    return code(fromNode, from) << 32 | code(toNode, to);
}

// Feeds values into one 64-bit state. Seeded once per launch, so signatures compare only within
// one run of the application (they are never stored).
class SignatureHasher
{
public:
    void combine(quint64 value)
    {
        m_state ^= value + 0x9e3779b97f4a7c15ULL + (m_state << 6) + (m_state >> 2);
    }
    void combine(const QString &text) { combine(quint64(qHash(text, seed()))); }
    void combine(const QByteArray &bytes) { combine(quint64(qHash(bytes, seed()))); }
    qint64 finish() const { return qint64(m_state); }

    static size_t seed()
    {
        static const size_t launchSeed = size_t(QRandomGenerator::system()->generate64());
        return launchSeed;
    }

private:
    quint64 m_state = seed();
};

} // namespace

Project::Project()
    : m_id(newUuidText()), m_transientId(newUuidText()), m_options(std::make_shared<OptionHolder>())
{
    m_configurations.append(std::make_shared<Configuration>(
        generateShortId(), QStringLiteral("Default"), true, QvCollection{}));
    m_options->setStoreEncrypted(true);
    m_options->setValue("0", QStringLiteral("project.options.storeEncrypted"));
    m_options->setValue("1", QStringLiteral("project.options.secureValuesStoreEncrypted"));
    m_options->setValue("100", QStringLiteral("project.options.zoomLevel"));
    m_options->setValue("", QStringLiteral("project.options.description"));
}

QString Project::id() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_id;
}

void Project::setId(const QString &id)
{
    std::lock_guard lock(m_fieldsMutex);
    m_id = id;
}

QUrl Project::filename() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_filename;
}

void Project::setFilename(const QUrl &filename)
{
    std::lock_guard lock(m_fieldsMutex);
    m_filename = filename;
}

bool Project::selected() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_selected;
}

void Project::setSelected(bool selected)
{
    std::lock_guard lock(m_fieldsMutex);
    m_selected = selected;
}

QList<std::shared_ptr<Configuration>> Project::configurations() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_configurations;
}

void Project::setConfigurations(const QList<std::shared_ptr<Configuration>> &configurations)
{
    std::lock_guard lock(m_fieldsMutex);
    m_configurations = configurations;
}

std::shared_ptr<OptionHolder> Project::options() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_options;
}

void Project::setOptions(std::shared_ptr<OptionHolder> options)
{
    std::lock_guard lock(m_fieldsMutex);
    m_options = std::move(options);
}

Project::KeptRecords Project::keptRecords() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_keptRecords;
}

void Project::setKeptRecords(KeptRecords records)
{
    std::lock_guard lock(m_fieldsMutex);
    m_keptRecords = std::move(records);
}

QList<std::shared_ptr<Node>> Project::nodes() const
{
    std::lock_guard lock(m_nodesMutex);
    return m_nodes;
}

bool Project::insert(std::shared_ptr<Node> node)
{
    std::lock_guard lock(m_nodesMutex);
    for (const auto &existing : m_nodes) {
        if (existing->id() == node->id())
            return false;
    }
    m_nodes.append(std::move(node));
    return true;
}

std::shared_ptr<Node> Project::node(const QString &id) const
{
    std::lock_guard lock(m_nodesMutex);
    for (const auto &node : m_nodes) {
        if (node->id() == id)
            return node;
    }
    return nullptr;
}

void Project::setNodes(const QList<std::shared_ptr<Node>> &nodes)
{
    // The node list is a set under id equality: the first node of an id wins.
    QList<std::shared_ptr<Node>> distinct;
    QSet<QString> ids;
    for (const auto &node : nodes) {
        if (!ids.contains(node->id())) {
            ids.insert(node->id());
            distinct.append(node);
        }
    }
    std::lock_guard lock(m_nodesMutex);
    m_nodes = std::move(distinct);
}

QList<std::shared_ptr<Link>> Project::links() const
{
    std::lock_guard lock(m_linksMutex);
    return m_links;
}

void Project::appendLink(std::shared_ptr<Link> link)
{
    std::lock_guard lock(m_linksMutex);
    m_links.append(std::move(link));
}

void Project::setLinks(const QList<std::shared_ptr<Link>> &links)
{
    std::lock_guard lock(m_linksMutex);
    m_links = links;
}

Result<void, ProjectError> Project::add(const std::shared_ptr<Link> &link,
                                        const QList<std::shared_ptr<Link>> &against,
                                        bool checkCycle) const
{
    // The port limit comes first, so a duplicate into a full single input reports the limit.
    const int maxConnections = link->to()->maxConnections();
    if (maxConnections < links(*link->to()).size() + 1)
        return ProjectError::maxConnectionsReached(maxConnections);

    for (const auto &existing : against) {
        if (*existing == *link)
            return ProjectError(ProjectError::Kind::LinkExists);
    }

    if (checkCycle) {
        QList<std::shared_ptr<Link>> candidate = against;
        candidate.append(link);
        if (auto order = topologicalOrder(candidate, nodes()); !order)
            return order.error();
    }
    return {};
}

void Project::remove(const Node &node)
{
    {
        std::lock_guard lock(m_linksMutex);
        m_links.removeIf([&](const std::shared_ptr<Link> &link) {
            return nodeIdOf(*link->from()) == node.id() || nodeIdOf(*link->to()) == node.id();
        });
    }
    std::lock_guard lock(m_nodesMutex);
    m_nodes.removeIf(
        [&](const std::shared_ptr<Node> &member) { return member->id() == node.id(); });
}

void Project::remove(const Link &link)
{
    std::lock_guard lock(m_linksMutex);
    m_links.removeIf([&](const std::shared_ptr<Link> &member) { return *member == link; });
}

QList<std::shared_ptr<Node>> Project::runnableNodes(QList<std::shared_ptr<Link>> &links) const
{
    const QList<std::shared_ptr<Node>> members = nodes();
    const int memberCount = int(members.size());
    QHash<QString, int> index;
    index.reserve(memberCount);
    std::vector<char> enabled(static_cast<size_t>(memberCount), false);
    for (int i = 0; i < memberCount; ++i) {
        index.insert(members[i]->id(), i);
        enabled[i] = members[i]->enabled();
    }
    // Link ends outside the project get positions after the members; they never run themselves.
    auto indexOf = [&](const Node &node) {
        const auto it = index.constFind(node.id());
        if (it != index.constEnd())
            return *it;
        const int position = int(index.size());
        index.insert(node.id(), position);
        return position;
    };

    std::vector<char> runnable(size_t(memberCount), false);
    QSet<quint64> seen;
    const QList<std::shared_ptr<Link>> all = this->links();
    seen.reserve(all.size());
    QList<std::shared_ptr<Link>> runnableLinks;
    for (const auto &link : all) {
        const std::shared_ptr<Node> from = link->from()->node();
        const std::shared_ptr<Node> to = link->to()->node();
        if (!from || !to)
            continue;
        const int fromIndex = indexOf(*from);
        const int toIndex = indexOf(*to);
        const quint64 key = linkKey(fromIndex, *link->from(), toIndex, *link->to());
        if (seen.contains(key))
            continue;
        seen.insert(key);

        const bool fromMember = fromIndex < memberCount;
        const bool toMember = toIndex < memberCount;
        if (!fromMember && !toMember)
            continue;
        const bool fromEnabled = fromMember ? enabled[fromIndex] : from->enabled();
        const bool toEnabled = toMember ? enabled[toIndex] : to->enabled();
        if (!fromEnabled || !toEnabled)
            continue;
        if (fromMember)
            runnable[fromIndex] = true;
        if (toMember)
            runnable[toIndex] = true;
        runnableLinks.append(link);
    }

    links = runnableLinks;
    QList<std::shared_ptr<Node>> result;
    for (int i = 0; i < memberCount; ++i) {
        if (runnable[i])
            result.append(members[i]);
    }
    return result;
}

Result<QList<std::shared_ptr<Node>>, ProjectError>
Project::topologicalOrder(const QList<std::shared_ptr<Link>> &links,
                          const QList<std::shared_ptr<Node>> &nodes)
{
    // Nodes by id, given nodes first; link ends join the index as they appear.
    QHash<QString, int> index;
    QList<std::shared_ptr<Node>> byIndex;
    index.reserve(nodes.size());
    auto indexOf = [&](const std::shared_ptr<Node> &node) {
        auto it = index.constFind(node->id());
        if (it != index.constEnd())
            return *it;
        index.insert(node->id(), int(byIndex.size()));
        byIndex.append(node);
        return int(byIndex.size() - 1);
    };
    QList<int> given;
    given.reserve(nodes.size());
    for (const auto &node : nodes)
        given.append(indexOf(node));

    struct Edge
    {
        int from;
        int to;
    };
    std::vector<Edge> edges;
    edges.reserve(size_t(links.size()));
    QSet<quint64> seen;
    seen.reserve(links.size());
    for (const auto &link : links) {
        const std::shared_ptr<Node> from = link->from()->node();
        const std::shared_ptr<Node> to = link->to()->node();
        if (!from || !to)
            continue;
        const Edge edge{indexOf(from), indexOf(to)};
        const quint64 key = linkKey(edge.from, *link->from(), edge.to, *link->to());
        if (seen.contains(key))
            continue;
        seen.insert(key);
        edges.push_back(edge);
    }

    const int count = int(byIndex.size());
    std::vector<int> inDegree(count, 0);
    std::vector<std::vector<int>> outgoing(count);
    for (const Edge &edge : edges) {
        ++inDegree[edge.to];
        outgoing[edge.from].push_back(edge.to);
    }

    // Only the given nodes start; a node reached over a link joins even if it was not given.
    std::deque<int> ready;
    std::vector<bool> queued(count, false);
    for (int i : given) {
        if (inDegree[i] == 0 && !queued[i]) {
            queued[i] = true;
            ready.push_back(i);
        }
    }

    QList<std::shared_ptr<Node>> order;
    order.reserve(count);
    size_t removed = 0;
    while (!ready.empty()) {
        const int n = ready.front();
        ready.pop_front();
        order.append(byIndex[n]);
        for (int m : outgoing[n]) {
            ++removed;
            if (--inDegree[m] == 0 && !queued[m]) {
                queued[m] = true;
                ready.push_back(m);
            }
        }
    }

    if (removed != edges.size())
        return ProjectError(ProjectError::Kind::CircularDependency);
    return order;
}

QList<Message> Project::messages(const Node &node, PortDirection direction) const
{
    QList<Message> result;
    for (const auto &port : node.ports()) {
        if (port->direction() != direction)
            continue;
        if (std::optional<Message> message = m_messageBus.firstMessage(*port))
            result.append(*message);
    }
    return result;
}

QList<std::shared_ptr<Node>> Project::links(const Port &port) const
{
    QList<std::shared_ptr<Node>> sources;
    for (const auto &link : links()) {
        if (link->to().get() == &port)
            sources.append(link->from()->node());
    }
    return sources;
}

qint64 Project::computeSignature() const
{
    SignatureHasher hasher;

    for (const auto &configuration : configurations()) {
        const QvCollection variables = configuration->variables();
        hasher.combine(quint64(variables.elements.size()));
        for (const auto &variable : variables.elements) {
            const QString key = variable->key();
            const QString value = variable->value();
            hasher.combine(key);
            hasher.combine(value);
            hasher.combine(key + QLatin1Char('[') +
                           variable->keyAlias().value_or(QStringLiteral("no alias")) +
                           QStringLiteral("]:") + value);
        }
    }

    // Option and node order do not matter: their hashes are combined commutatively.
    quint64 optionValues = 0;
    if (const auto holder = options()) {
        const QMap<QString, QByteArray> values = holder->holder();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            optionValues += quint64(qHashMulti(SignatureHasher::seed(), it.key(), it.value()));
    }
    hasher.combine(optionValues);

    const QList<std::shared_ptr<Link>> currentLinks = links();
    hasher.combine(quint64(currentLinks.size()));
    for (const auto &link : currentLinks) {
        hasher.combine(link->from()->id());
        hasher.combine(link->to()->id());
    }

    quint64 nodeIds = 0;
    for (const auto &node : nodes())
        nodeIds += quint64(qHash(node->id(), SignatureHasher::seed()));
    hasher.combine(nodeIds);
    return hasher.finish();
}

} // namespace ulvo
