#include "picker/PickerSelectItem.h"

#include "graph/NodeFactory.h"
#include "search/Fuse.h"

#include <algorithm>
#include <vector>

namespace ulvo {

namespace {

const QString defaultSnippetText = QStringLiteral("File Snippet");

// How well an entry that passed the filter matches the query: lower is better. Among entries
// whose words start with the query, the earlier word wins; the fuzzy score only ranks the
// fuzzy matches.
struct MatchRank
{
    enum Tier { sameTitle, titlePrefix, wordPrefix, fuzzy };

    Tier tier = fuzzy;
    qsizetype word = 0;
    double score = 0;

    bool operator<(const MatchRank &other) const
    {
        if (tier != other.tier)
            return tier < other.tier;
        return word != other.word ? word < other.word : score < other.score;
    }
};

MatchRank rankOf(const PickerSelectItem &item, const QString &query, double score)
{
    if (item.title.compare(query, Qt::CaseInsensitive) == 0)
        return {MatchRank::sameTitle};
    if (item.title.startsWith(query, Qt::CaseInsensitive))
        return {MatchRank::titlePrefix};
    const QString text = item.title + QLatin1Char(' ') + item.keywords;
    const QList<QStringView> words = QStringView(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (words[i].startsWith(query, Qt::CaseInsensitive))
            return {MatchRank::wordPrefix, i};
    }
    return {MatchRank::fuzzy, 0, score};
}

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
                                          const QString &query, int *bestMatch)
{
    if (bestMatch)
        *bestMatch = -1;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return items;
    // Close to the start of the text, with few typing errors; the whole text at once.
    const Fuse fuse(10, 200, 0.2, 32, false, false);
    const std::optional<Fuse::Pattern> pattern = fuse.makePattern(trimmed);
    struct Kept
    {
        MatchRank rank;
        qsizetype order;
    };
    std::vector<Kept> kept;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PickerSelectItem &item = items[i];
        const std::optional<Fuse::Match> match =
            fuse.search(pattern, item.title + QLatin1Char(' ') + item.keywords);
        if (match && !match->ranges.isEmpty())
            kept.push_back({rankOf(item, trimmed, match->score), i});
    }
    // The fuzzy score alone cannot rank: it prefers a match ten characters in, so a kind that
    // merely names the query among its keywords would beat the kind of that name.
    std::stable_sort(kept.begin(), kept.end(), [&items](const Kept &a, const Kept &b) {
        const bool aNode = items[a.order].isNode();
        const bool bNode = items[b.order].isNode();
        if (aNode != bNode)
            return aNode;
        return a.rank < b.rank;
    });
    QList<PickerSelectItem> filtered;
    filtered.reserve(qsizetype(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i) {
        filtered.append(items[kept[i].order]);
        if (bestMatch && (*bestMatch < 0 || kept[i].rank < kept[size_t(*bestMatch)].rank))
            *bestMatch = int(i);
    }
    return filtered;
}

} // namespace ulvo
