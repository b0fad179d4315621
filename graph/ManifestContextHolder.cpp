/*
 * Builds the tree of entries that a node's template tokens are looked up in, and answers questions
 * about it. makeContext walks the links into the Aux port and hangs one object per link under the
 * root, filled through entries() for a collection or entry() for a document, and adds the selected
 * configuration's entry last. secretValues walks the same links and the same configuration, so a
 * new source of values in one needs its counterpart in the other. unresolvedVariables works on a
 * finished tree and a text. Nothing is kept between calls.
 */
#include "graph/ManifestContextHolder.h"

#include "graph/Node.h"
#include "graph/NodeError.h"
#include "graph/Project.h"
#include "records/CollectionPayload.h"
#include "records/ContextVariableProcessor.h"
#include "records/DocumentPayload.h"
#include "records/VariableTokenizer.h"

namespace ulvo {

namespace {

UlvoCtx::ManifestEntry container(UlvoCtx::LeafType type, const QString &key)
{
    UlvoCtx::ManifestEntry entry;
    entry.type = type;
    entry.key = key;
    entry.caseSensitive = false;
    return entry;
}

// The entry a token's path names, "items[0]" reaching the element keyed "[0]", and only when
// the entry has a text to put in place of the token.
bool resolves(QString path, const UlvoCtx::ManifestEntry &context)
{
    // Gives an index a path segment of its own: "data.items[0]" becomes "data.items.[0]". The path
    // is taken by value, so the caller's token keeps its spelling for the message.
    path.replace(QLatin1Char('['), QLatin1String(".["));
    const UlvoCtx::ManifestEntry *entry = ContextVariableProcessor::lookup(path, context);
    return entry && ContextVariableProcessor::stringValue(*entry);
}

} // namespace

std::shared_ptr<Port> ManifestContextHolder::auxPort(const Node &node)
{
    for (const auto &port : node.ports()) {
        if (port->direction() == PortDirection::input && port->portType() == PortType::Aux)
            return port;
    }
    // Null can be passed on: makeContext and secretValues then skip the links and use the
    // configuration alone.
    return nullptr;
}

std::vector<UlvoCtx::ManifestEntry>
ManifestContextHolder::entries(const QList<QvCollectionElementPtr> &rows)
{
    std::vector<UlvoCtx::ManifestEntry> result;
    for (const QvCollectionElementPtr &row : rows) {
        const QString key = row->key();
        // Only the test trims; a key such as " a " is stored with its spaces. A row with a blank
        // key is dropped even when it has an alias.
        if (key.trimmed().isEmpty())
            continue;
        // Rows that share a name are all kept, in row order.
        result.push_back(UlvoCtx::ManifestEntry::stringLeaf(
            row->value(), row->keyAlias().value_or(key), row->descr()));
    }
    return result;
}

UlvoCtx::ManifestEntry ManifestContextHolder::entry(const Document &document, const QString &key)
{
    UlvoCtx::ManifestEntry leaf = UlvoCtx::ManifestEntry::stringLeaf(document.body, key);
    // The key here is a port title, which is matched ignoring case, unlike the row names that
    // entries() produces.
    leaf.caseSensitive = false;
    if (document.language != DocumentLang::JSON)
        return leaf;

    UlvoCtx::ManifestEntry result = container(UlvoCtx::LeafType::object, key);
    // The raw text stays on the object beside its children, so it is there on the early returns
    // below too.
    result.value = leaf.value;
    // Only an object or an array at the top counts as a JSON document here.
    const auto parsed = parseJson(document.body.toUtf8());
    // A body such as 42 may parse but has no members, so it ends as an object without children,
    // like a body that does not parse.
    if (!parsed || !(parsed->is_object() || parsed->is_array()))
        return result;
    UlvoCtx::ManifestEntry processed;
    if (!JSONToManifest::process(*parsed, processed))
        return result;
    // Only the type and the children are taken over; key, raw text and case rule stay those set
    // above. The type has to follow the parsed value because an array body would otherwise be left
    // marked as an object.
    result.type = processed.type;
    result.children = std::move(processed.children);
    return result;
}

UlvoCtx::ManifestEntry ManifestContextHolder::makeContext(const Node &node, const Project &project,
                                                          const std::shared_ptr<Port> &aux)
{
    UlvoCtx::ManifestEntry context;
    context.type = UlvoCtx::LeafType::root;
    context.key = node.id();
    context.caseSensitive = true;

    if (aux) {
        for (const auto &link : project.links()) {
            if (link->to() != aux)
                continue;
            const std::shared_ptr<Port> &source = link->from();
            const std::shared_ptr<Node> sourceNode = source->node();
            // One entry per link, not per node: two linked ports of one node give two siblings
            // with the same key. The key is empty when the source port no longer has a node.
            UlvoCtx::ManifestEntry nodeEntry =
                container(UlvoCtx::LeafType::object, sourceNode ? sourceNode->id() : QString());
            // Only the first message the source posted on that port counts.
            if (const auto message = project.messageBus().firstMessage(*source)) {
                const QString title = portTypeTitle(source->portType());
                if (const auto *collection =
                        dynamic_cast<const CollectionPayload *>(message->payload.get())) {
                    UlvoCtx::ManifestEntry portEntry = container(UlvoCtx::LeafType::object, title);
                    portEntry.children = entries(collection->data().elements);
                    nodeEntry.children.push_back(std::move(portEntry));
                } else if (const auto *document =
                               dynamic_cast<const DocumentPayload *>(message->payload.get())) {
                    nodeEntry.children.push_back(entry(document->data(), title));
                }
            }
            // Added even when the source has posted nothing or its payload is of another type; the
            // node's entry then has no children.
            context.children.push_back(std::move(nodeEntry));
        }
    }

    for (const auto &configuration : project.configurations()) {
        // The first selected configuration wins; secretValues stops at the same one.
        if (configuration->selected()) {
            context.children.push_back(configuration->makeVariableContext());
            break;
        }
    }
    return context;
}

QStringList ManifestContextHolder::secretValues(const Project &project,
                                                const std::shared_ptr<Port> &aux)
{
    QStringList secrets;
    const auto addSecure = [&secrets](const QList<QvCollectionElementPtr> &rows) {
        for (const QvCollectionElementPtr &row : rows) {
            // Empty values are left out because an empty string matches at every position of a
            // text and cannot be masked.
            if (row->hasFlag(OptionFlag::secure) && !row->value().isEmpty())
                secrets.append(row->value());
        }
    };
    if (aux) {
        for (const auto &link : project.links()) {
            if (link->to() != aux)
                continue;
            const auto message = project.messageBus().firstMessage(*link->from());
            // A missing message is turned into a null pointer, for which dynamic_cast gives null,
            // so it is skipped just like a payload that is no collection.
            if (const auto *collection = dynamic_cast<const CollectionPayload *>(
                    message ? message->payload.get() : nullptr))
                addSecure(collection->data().elements);
        }
    }
    for (const auto &configuration : project.configurations()) {
        if (configuration->selected()) {
            addSecure(configuration->variables().elements);
            break;
        }
    }
    return secrets;
}

QStringList ManifestContextHolder::unresolvedVariables(const QString &text,
                                                       const UlvoCtx::ManifestEntry &context)
{
    QStringList paths;
    QStringList issues;
    for (const Ulvo::Variable &token : Ulvo::VariableTokenizer().tokens(text)) {
        // Only failed paths are remembered, so each is reported once: with neither name known,
        // "{{a}} {{b}} {{a}}" gives two issues, a then b.
        if (paths.contains(token.path) || resolves(token.path, context))
            continue;
        paths.append(token.path);
        QString issue = NodeIssue::templateVariableNotFound(token.path).localizedDescription();
        // Configuration variables are reached through "env" only, which is easily left out.
        const QString inEnv = QStringLiteral("env.") + token.path;
        // For the token "host" with a configuration variable host, "env.host" resolves and the
        // issue ends with "(the configuration's variable is {{env.host}})".
        if (resolves(inEnv, context))
            issue += QStringLiteral(" (the configuration's variable is {{") + inEnv +
                     QStringLiteral("}})");
        issues.append(issue);
    }
    return issues;
}

} // namespace ulvo
