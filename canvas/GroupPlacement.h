#pragma once

#include <QList>

#include <algorithm>
#include <memory>
#include <utility>

namespace ulvo {

class Link;
class Node;

// Items taken out of a project's node or link list with the positions they held, in ascending
// order, so that undo puts them back exactly where they were.
template <typename T> using Placed = QList<std::pair<qsizetype, std::shared_ptr<T>>>;

struct GroupPlacement
{
    Placed<Node> nodes;
    Placed<Link> links;
};

// The list with the placed items back at their former positions (at the end when the list has
// since become shorter).
template <typename T>
QList<std::shared_ptr<T>> withPlaced(QList<std::shared_ptr<T>> list, const Placed<T> &placed)
{
    for (const auto &[index, item] : placed)
        list.insert(std::min(index, list.size()), item);
    return list;
}

} // namespace ulvo
