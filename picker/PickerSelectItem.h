#pragma once

#include "graph/NodeType.h"

#include <QList>
#include <QString>

#include <optional>

namespace ulvo {

// A saved snippet as the picker lists it, filled from the snippet store. `description` is none
// when the snippet has no description of its own (the picker then shows "File Snippet").
struct PickerSnippet
{
    QString name;
    std::optional<QString> description;
    QString keywords;
    // The snippet's file; a drag or a pick names it and the canvas checks it lies among the
    // snippet files before reading it.
    QString path;
};

// One entry of the picker: a node kind or a snippet. `title` and `keywords` are what the filter
// matches; `doc` is the entry's short description.
struct PickerSelectItem
{
    enum class Kind { node, snippet };

    Kind kind = Kind::node;
    QString title;
    QString doc;
    QString keywords;
    NodeType nodeType = NodeType::Undefined;
    PickerSnippet snippet;

    bool isNode() const { return kind == Kind::node; }
    static PickerSelectItem forNode(NodeType type);
    static PickerSelectItem forSnippet(const PickerSnippet &snippet);
};

// Every kind but Undefined, sorted by lower-case name, then the snippets in the order given.
QList<PickerSelectItem> buildPickerItems(const QList<PickerSnippet> &snippets);

// The entries whose title and keywords match `query` fuzzily, best match first within the node
// kinds and within the snippets (kinds still before snippets). A title that is the query, then
// one that starts with it, then a title or keyword word that starts with it beat a fuzzy match;
// equals keep their list order. `bestMatch`, when given, is set to the position of the best
// match of all, or -1 when nothing matches or the query is empty. A query of white space only
// keeps every entry in list order.
QList<PickerSelectItem> filterPickerItems(const QList<PickerSelectItem> &items,
                                          const QString &query, int *bestMatch = nullptr);

} // namespace ulvo
