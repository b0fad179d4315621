#include "graph/Project.h"

#include "base/NanoID.h"
#include "graph/GraphUtil.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QUuid>

#include <bit>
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
// a link's identity packs into one integer: the node position and the port's code on each side.
// Cheaper to hash than the identifiers' text, and equal exactly when they are.
quint64 linkKey(int fromNode, quint64 fromPort, int toNode, quint64 toPort)
{
    return (quint64(fromNode) * 128 + fromPort) << 32 | (quint64(toNode) * 128 + toPort);
}

// Open addressing over one flat array of small slots: finding a key mostly costs one visit to
// memory, where QHash's spans cost two, and the table stays small enough to keep in the caches
// for longer. Keys are addresses or link keys, neither of which is ever all ones.
template <typename Value> class FlatTable
{
public:
    explicit FlatTable(qsizetype expected) { reserve(size_t(std::max<qsizetype>(expected, 8))); }

    // The value under `key`, inserted as `value` unless present; and whether it was inserted.
    std::pair<Value *, bool> insert(quint64 key, const Value &value)
    {
        if (3 * (m_count + 1) > 2 * m_slots.size())
            reserve(2 * m_count);
        Slot &slot = slotOf(key);
        if (slot.key == key)
            return {&slot.value, false};
        slot = {key, value};
        ++m_count;
        return {&slot.value, true};
    }
    const Value *find(quint64 key) const
    {
        const Slot &slot = const_cast<FlatTable *>(this)->slotOf(key);
        return slot.key == key ? &slot.value : nullptr;
    }

private:
    static constexpr quint64 empty = ~quint64(0);
    struct Slot
    {
        quint64 key = empty;
        [[no_unique_address]] Value value{};
    };

    // Room for `count` keys at most two thirds full, keeping what is there.
    void reserve(size_t count)
    {
        size_t size = 16;
        while (2 * size < 3 * count)
            size *= 2;
        std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
        m_shift = 64 - std::countr_zero(size);
        for (const Slot &slot : old) {
            if (slot.key != empty)
                slotOf(slot.key) = slot;
        }
    }
    size_t home(quint64 key) const { return size_t((key * 0x9e3779b97f4a7c15ULL) >> m_shift); }
    // The key's slot, or the empty one where it would go.
    Slot &slotOf(quint64 key)
    {
        Q_ASSERT(key != empty);
        const size_t mask = m_slots.size() - 1;
        size_t i = home(key);
        while (m_slots[i].key != key && m_slots[i].key != empty)
            i = (i + 1) & mask;
        return m_slots[i];
    }

    std::vector<Slot> m_slots;
    int m_shift = 60;
    size_t m_count = 0;
};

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
    if (!m_filename.isEmpty() && m_filename != filename && !m_formerFilenames.contains(m_filename))
        m_formerFilenames.append(m_filename);
    m_filename = filename;
}

QList<QUrl> Project::formerFilenames() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_formerFilenames;
}

QStringList Project::formerTransientIds() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_formerTransientIds;
}

void Project::addFormerTransientId(const QString &id)
{
    std::lock_guard lock(m_fieldsMutex);
    if (id != m_transientId && !m_formerTransientIds.contains(id))
        m_formerTransientIds.append(id);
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

namespace {

// The part of a project that runs, over an index that holds the project's nodes first.
struct RunnablePart
{
    std::vector<int> nodes;       // positions of the members that run, in member order
    std::vector<int> links;       // distinct links among enabled nodes, as places in the list
    std::vector<LinkEnds> ends;   // their ends, in the same order
    std::vector<QPointF> origins; // of every indexed node
};

RunnablePart runnablePart(NodeIndex &index, const NodeList &members, const LinkList &all)
{
    // The project keeps its nodes' ids distinct.
    index.addDistinct(members);
    const int memberCount = index.size();
    // A node's ports refer back to it, so the ends of a link between members are found by the
    // ports' addresses alone, without visiting the ports or their nodes in link order.
    struct PortEntry
    {
        int node;
        quint32 code;
    };
    FlatTable<PortEntry> memberPorts(2 * memberCount);
    const auto address = [](const Port *port) { return quint64(quintptr(port)); };
    // Everything read of a member is read in one pass, in the order the nodes were made in, which
    // on a large project is far quicker than visiting each of them several times.
    RunnablePart part;
    part.origins.reserve(size_t(memberCount));
    std::vector<char> enabled(size_t(memberCount), false);
    for (int i = 0; i < memberCount; ++i) {
        const Node &member = *index.node(i);
        enabled[size_t(i)] = member.enabled();
        part.origins.push_back(GraphUtil::position(member));
        for (const Node::PortTag &tag : member.portTags())
            memberPorts.insert(address(tag.port), {i, tag.code});
    }
    // Then each link in one pass: its ends, whether an equal link came before, whether it runs.
    // A node outside the project has its switch read here. Node -1: a port that has lost its node.
    struct End
    {
        int node = -1;
        quint32 code = 0;
        bool outsiderEnabled = false;
    };
    const auto endOf = [&](const Port *port) -> End {
        if (const PortEntry *entry = memberPorts.find(address(port)))
            return {entry->node, entry->code, false};
        if (const std::shared_ptr<Node> node = port->node()) {
            // Link ends outside the project get positions after the members; they never run
            // themselves.
            return {index.add(node), Node::portCode(*port), node->enabled()};
        }
        return {};
    };
    std::vector<char> runnable(size_t(memberCount), false);
    struct Nothing
    {
    };
    FlatTable<Nothing> seen(all.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Link &link = *all[i];
        const End from = endOf(link.from().get());
        const End to = endOf(link.to().get());
        if (from.node < 0 || to.node < 0)
            continue;
        if (!seen.insert(linkKey(from.node, from.code, to.node, to.code), {}).second)
            continue;
        const LinkEnds ends{from.node, to.node};

        const bool fromMember = ends.from < memberCount;
        const bool toMember = ends.to < memberCount;
        if (!fromMember && !toMember)
            continue;
        const bool fromEnabled = fromMember ? enabled[size_t(ends.from)] : from.outsiderEnabled;
        const bool toEnabled = toMember ? enabled[size_t(ends.to)] : to.outsiderEnabled;
        if (!fromEnabled || !toEnabled)
            continue;
        if (fromMember)
            runnable[size_t(ends.from)] = true;
        if (toMember)
            runnable[size_t(ends.to)] = true;
        part.links.push_back(int(i));
        part.ends.push_back(ends);
    }
    for (int i = 0; i < memberCount; ++i) {
        if (runnable[size_t(i)])
            part.nodes.push_back(i);
    }
    for (int i = memberCount; i < index.size(); ++i)
        part.origins.push_back(GraphUtil::position(*index.node(i)));
    return part;
}

// Kahn's order over distinct links: only the given nodes start, and a node reached over a link
// joins even if it was not given.
Result<std::vector<int>, ProjectError>
orderTopologically(int nodeCount, const std::vector<int> &given, const std::vector<LinkEnds> &edges)
{
    std::vector<int> inDegree(size_t(nodeCount), 0);
    std::vector<int> outStart(size_t(nodeCount) + 1, 0);
    for (const LinkEnds &edge : edges) {
        ++inDegree[size_t(edge.to)];
        ++outStart[size_t(edge.from) + 1];
    }
    for (size_t n = 0; n < size_t(nodeCount); ++n)
        outStart[n + 1] += outStart[n];
    std::vector<int> outgoing(edges.size());
    std::vector<int> fill(outStart.begin(), outStart.end() - 1);
    for (const LinkEnds &edge : edges)
        outgoing[size_t(fill[size_t(edge.from)]++)] = edge.to;

    std::deque<int> ready;
    std::vector<char> queued(size_t(nodeCount), false);
    for (int i : given) {
        if (inDegree[size_t(i)] == 0 && !queued[size_t(i)]) {
            queued[size_t(i)] = true;
            ready.push_back(i);
        }
    }

    std::vector<int> order;
    order.reserve(size_t(nodeCount));
    size_t removed = 0;
    while (!ready.empty()) {
        const int n = ready.front();
        ready.pop_front();
        order.push_back(n);
        for (int i = outStart[size_t(n)]; i < outStart[size_t(n) + 1]; ++i) {
            const int m = outgoing[size_t(i)];
            ++removed;
            if (--inDegree[size_t(m)] == 0 && !queued[size_t(m)]) {
                queued[size_t(m)] = true;
                ready.push_back(m);
            }
        }
    }

    if (removed != edges.size())
        return ProjectError(ProjectError::Kind::CircularDependency);
    return order;
}

} // namespace

QList<std::shared_ptr<Node>> Project::runnableNodes(QList<std::shared_ptr<Link>> &links) const
{
    const NodeList members = nodes();
    const LinkList all = this->links();
    NodeIndex index(members.size() + all.size());
    const RunnablePart part = runnablePart(index, members, all);
    links.clear();
    links.reserve(qsizetype(part.links.size()));
    for (int link : part.links)
        links.append(all[link]);
    return index.nodes(part.nodes);
}

Result<QList<std::shared_ptr<Node>>, ProjectError>
Project::topologicalOrder(const QList<std::shared_ptr<Link>> &links,
                          const QList<std::shared_ptr<Node>> &nodes)
{
    // Nodes by position, given nodes first; link ends join the index as they appear.
    NodeIndex index(nodes.size() + links.size());
    std::vector<int> given;
    given.reserve(size_t(nodes.size()));
    for (const auto &node : nodes)
        given.push_back(index.add(node));

    std::vector<LinkEnds> edges;
    edges.reserve(size_t(links.size()));
    QSet<quint64> seen;
    seen.reserve(links.size());
    for (const auto &link : links) {
        const std::shared_ptr<Node> from = link->from()->node();
        const std::shared_ptr<Node> to = link->to()->node();
        if (!from || !to)
            continue;
        const LinkEnds edge{index.add(from), index.add(to)};
        const quint64 key =
            linkKey(edge.from, Node::portCode(*link->from()), edge.to, Node::portCode(*link->to()));
        if (seen.contains(key))
            continue;
        seen.insert(key);
        edges.push_back(edge);
    }

    auto order = orderTopologically(index.size(), given, edges);
    if (!order)
        return order.error();
    return index.nodes(order.value());
}

Result<QList<QList<std::shared_ptr<Node>>>, ProjectError> Project::executionSequence() const
{
    // One index serves the whole computation: each node is looked up by its id once.
    const NodeList members = nodes();
    const LinkList all = links();
    NodeIndex index(members.size() + all.size());
    const RunnablePart part = runnablePart(index, members, all);

    // The groups come in the order of their first node in topologicalOrder(), which begins with
    // every source among the runnable members in member order: a group's first node is its first
    // such source. So the groups start from those sources, and what the full order would refuse is
    // found from the groups themselves. topologicalOrder() seeds only the given nodes, so a link
    // that leaves a node outside the project which nothing enters fails it; any cycle leaves
    // nodes out of the ordered groups, either inside a group that has a source or as a group
    // without one that is never started.
    enum : char { linked = 1, entered = 2 };
    std::vector<char> state(size_t(index.size()), 0);
    for (const LinkEnds &ends : part.ends) {
        state[size_t(ends.from)] |= linked;
        state[size_t(ends.to)] |= linked | entered;
    }
    const int memberCount = int(members.size());
    size_t linkedCount = part.nodes.size();
    for (int i = memberCount; i < index.size(); ++i) {
        if (state[size_t(i)] == linked)
            return ProjectError(ProjectError::Kind::CircularDependency);
        if (state[size_t(i)])
            ++linkedCount;
    }
    std::vector<int> sources;
    for (int i : part.nodes) {
        if (!(state[size_t(i)] & entered))
            sources.push_back(i);
    }

    const QList<std::vector<int>> groups =
        GraphUtil::executionSequence(part.origins, sources, part.ends);
    size_t orderedCount = 0;
    for (const std::vector<int> &group : groups)
        orderedCount += group.size();
    if (orderedCount != linkedCount)
        return ProjectError(ProjectError::Kind::CircularDependency);
    return index.groups(groups);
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
