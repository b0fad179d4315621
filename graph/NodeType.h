#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ulvo {

// The node kinds. Documents store a node's kind as this raw value (1 to 22 in kind order, 100 for
// Undefined); the lower-case `nodeTypeName()` is a separate text that titles the kind.
enum class NodeType : int {
    Request = 1,
    Auth = 2,
    Collection = 3,
    GraphQL = 4,
    Print = 5,
    Document = 6,
    File = 7,
    Encoder = 8,
    Generator = 9,
    Form = 10,
    Regex = 11,
    Browser = 12,
    Script = 13,
    Hash = 14,
    Client = 15,
    Signer = 16,
    Label = 17,
    Path = 18,
    Tidy = 19,
    WebSocket = 20,
    Query = 21,
    Task = 22,
    Undefined = 100,
};

// What the node picker shows under a kind and matches a search against.
struct NodePickerEntry
{
    QString description;
    QString keywords;
};

// The kind stored under `raw`, or none for any integer that is not a raw value of a kind.
std::optional<NodeType> nodeTypeFromRawValue(int raw);
inline int rawValue(NodeType type)
{
    return static_cast<int>(type);
}

// Every kind in table order, Undefined last.
const QList<NodeType> &allNodeTypes();

// The lower-case name ("request", "out" for Print, "undefined").
QString nodeTypeName(NodeType type);
// The case name as written in the enumeration ("Request", "Print", "Undefined"): the text form
// of a kind wherever one is printed.
QString nodeTypeCaseName(NodeType type);
NodePickerEntry nodeTypePickerEntry(NodeType type);

} // namespace ulvo
