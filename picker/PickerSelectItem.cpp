#include "picker/PickerSelectItem.h"

#include "graph/NodeFactory.h"
#include "search/Fuse.h"

#include <algorithm>

namespace ulvo {

namespace {

const QString defaultSnippetText = QStringLiteral("File Snippet");

} // namespace

PickerSelectItem PickerSelectItem::forNode(NodeType type)
{
    const NodePickerEntry entry = nodeTypePickerEntry(type);
    PickerSelectItem item;
    item.kind = Kind::node;
    item.title = nodeTypeName(type);
    item.doc = entry.description;
    item.keywords = entry.keywords;
    item.nodeType = type;
    return item;
}

PickerSelectItem PickerSelectItem::forSnippet(const PickerSnippet &snippet)
{
    PickerSelectItem item;
    item.kind = Kind::snippet;
    item.title = snippet.name.isEmpty() ? defaultSnippetText : snippet.name;
    item.doc = snippet.description.value_or(defaultSnippetText);
    item.keywords = snippet.keywords;
    item.snippet = snippet;
    return item;
}

QList<PickerSelectItem> buildPickerItems(const QList<PickerSnippet> &snippets)
{
    QList<NodeType> kinds;
    // Only kinds this build can make: picking one that no family registered would add nothing.
    for (NodeType type : allNodeTypes()) {
        if (type != NodeType::Undefined && NodeFactory::isRegistered(type))
            kinds.append(type);
    }
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](NodeType a, NodeType b) { return nodeTypeName(a) < nodeTypeName(b); });
    QList<PickerSelectItem> items;
    items.reserve(kinds.size() + snippets.size());
    for (NodeType type : kinds)
        items.append(PickerSelectItem::forNode(type));
    for (const PickerSnippet &snippet : snippets)
        items.append(PickerSelectItem::forSnippet(snippet));
    return items;
}

QList<PickerSelectItem> filterPickerItems(const QList<PickerSelectItem> &items,
                                          const QString &query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return items;
    // Close to the start of the text, with few typing errors; the whole text at once.
    const Fuse fuse(10, 200, 0.2, 32, false, false);
    const std::optional<Fuse::Pattern> pattern = fuse.makePattern(trimmed);
    QList<PickerSelectItem> kept;
    for (const PickerSelectItem &item : items) {
        const std::optional<Fuse::Match> match =
            fuse.search(pattern, item.title + QLatin1Char(' ') + item.keywords);
        if (match && !match->ranges.isEmpty())
            kept.append(item);
    }
    return kept;
}

} // namespace ulvo
